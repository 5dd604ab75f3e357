/*
 * Parses JSON text into a Value tree and reads single values out of it with strict type and range
 * checks. The parser calls TreeBuilder's methods in document order: scalars go through add,
 * containers through open and close, and a stack of pointers tells which container receives the
 * next value. parse then hands out either the root or an error text. The read_value functions here
 * return a Fault with an empty place, which the record and list readers fill in with nest as the
 * failure travels outwards.
 */
#include "patchkit/json_reader.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace patchkit::json_reader {

namespace {

using json = nlohmann::json;

// Builds the tree from parser events. The library's own tree would drop a duplicated key, which
// a record must refuse, and would lose how a number was written.
class TreeBuilder {
public:
    Value root;
    // Stays empty when a handler refuses without giving a reason, as binary does; parse then
    // supplies a general text.
    std::string error;

    bool null() { return add(Value{}); }
    bool boolean(bool b) {
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = b;
        return add(std::move(v));
    }
    bool number_integer(json::number_integer_t n) {
        // Only a number written with '-' arrives here, -0 included.
        Value v;
        v.kind = Value::Kind::Negative;
        v.negative_value = n;
        return add(std::move(v));
    }
    bool number_unsigned(json::number_unsigned_t n) {
        Value v;
        v.kind = Value::Kind::Unsigned;
        v.unsigned_value = n;
        return add(std::move(v));
    }
    // The converted number is ignored and the text kept, because read_unsigned needs it to tell
    // 1.5 from an integer of too many digits.
    bool number_float(json::number_float_t, const json::string_t& written) {
        Value v;
        v.kind = Value::Kind::Float;
        v.text = written;
        return add(std::move(v));
    }
    bool string(json::string_t& s) {
        Value v;
        v.kind = Value::Kind::String;
        v.text = std::move(s);
        return add(std::move(v));
    }
    bool binary(json::binary_t&) { return false; }  // not produced by JSON text
    bool start_object(std::size_t) { return open(Value::Kind::Object); }
    // Held until the member's value arrives. A nested container is placed when it opens, so this
    // key is used up before the keys inside it overwrite it.
    bool key(json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::Kind::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // "[json.exception.parse_error.101] parse error at line 1, column 4: ..." -> from "parse error".
        std::string_view what = ex.what();
        // Returning false from a handler ends the parse, so a text set by open is not replaced by
        // one from here.
        if (auto cut = what.find("] "); cut != std::string_view::npos) what.remove_prefix(cut + 2);
        error = std::string(what);
        return false;
    }

private:
    // Containers still open, innermost last. Only the innermost one grows, so these pointers
    // into the tree stay valid.
    std::vector<Value*> open_;
    std::string key_;

    // Stores a value in the innermost open container, or as the root when none is open, and
    // returns its address there so that open can push it. In an object the key goes in together
    // with the value, which keeps keys and items the same length even when a key occurs twice.
    Value* place(Value v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Value& parent = *open_.back();
        if (parent.kind == Value::Kind::Object) parent.keys.push_back(std::move(key_));
        parent.items.push_back(std::move(v));
        return &parent.items.back();
    }
    bool add(Value v) {
        place(std::move(v));
        return true;
    }
    bool open(Value::Kind kind) {
        // Checked before anything is stored: with 128 containers open, the 129th is refused.
        if (open_.size() >= kMaxDepth) {
            error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        Value v;
        v.kind = kind;
        open_.push_back(place(std::move(v)));
        return true;
    }
    bool close() {
        // The parent may now grow and move its items, which is harmless since no pointer to the
        // closed container is left on the stack.
        open_.pop_back();
        return true;
    }
};

bool has_fraction_or_exponent(std::string_view written) {
    return written.find_first_of(".eE") != std::string_view::npos;
}

// Writes to out only on success. Each refusal names both the value found and what was expected.
Outcome read_unsigned(const Value& v, std::uint64_t max, std::string_view what, std::uint64_t& out) {
    const std::string expected = "expected " + std::string(what);
    switch (v.kind) {
        case Value::Kind::Unsigned:
            // For a 32-bit field, 4294967296 is refused here, while 4294967295 passes.
            if (v.unsigned_value > max) return Fault{"", std::to_string(v.unsigned_value) + " is out of range, " + expected};
            out = v.unsigned_value;
            return std::nullopt;
        case Value::Kind::Negative:
            return Fault{"", describe(v) + " is negative, " + expected};
        case Value::Kind::Float:
            // An integer too long for 64 bits also arrives as a float; its text tells them apart.
            if (has_fraction_or_exponent(v.text)) return Fault{"", v.text + " is not a plain integer, " + expected};
            // The fraction test has to come first: -1.5 is reported as no plain integer, and only
            // an overlong whole number such as -99999999999999999999 gets here.
            if (!v.text.empty() && v.text[0] == '-') return Fault{"", v.text + " is negative, " + expected};
            return Fault{"", v.text + " is out of range, " + expected};
        default:
            return Fault{"", expected + ", found " + describe(v)};
    }
}

}  // namespace

base::Result<Value> parse(std::string_view text) {
    TreeBuilder builder;
    // The last two arguments make the parser refuse text after the value and refuse comments.
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false);
    if (!ok) {
        if (builder.error.empty()) builder.error = "malformed JSON";
        return base::error(std::move(builder.error));
    }
    return std::move(builder.root);
}

std::string describe(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return v.boolean ? "true" : "false";
        case Value::Kind::Unsigned: return std::to_string(v.unsigned_value);
        // A Negative of zero was written as -0; converting the number would lose the sign and give
        // the message "0 is negative".
        case Value::Kind::Negative: return v.negative_value == 0 ? "-0" : std::to_string(v.negative_value);
        case Value::Kind::Float: return v.text;
        case Value::Kind::String: return "a string";
        case Value::Kind::Array: return "an array";
        case Value::Kind::Object: return "an object";
    }
    return "a value";
}

Outcome read_value(const Value& v, std::uint32_t& out) {
    std::uint64_t wide = 0;
    if (auto f = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit integer", wide)) return f;
    // Lossless, since read_unsigned has already held the value to the 32-bit maximum.
    out = static_cast<std::uint32_t>(wide);
    return std::nullopt;
}

Outcome read_value(const Value& v, std::uint64_t& out) {
    return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit integer", out);
}

Outcome read_value(const Value& v, std::string& out) {
    // Nothing is converted: null, numbers and booleans are refused, and out keeps its former
    // value.
    if (v.kind != Value::Kind::String) return Fault{"", "expected a string, found " + describe(v)};
    out = v.text;
    return std::nullopt;
}

std::string nest(std::string_view outer, std::string_view inner) {
    std::string out(outer);
    // An empty inner place means the fault lies at outer itself, so no separator is added.
    if (inner.empty()) return out;
    if (inner.front() != '[') out += '.';
    out += inner;
    return out;
}

}  // namespace patchkit::json_reader
