/*
 * Turns the account service's JSON replies into records and builds the JSON text of the requests.
 * A reply is parsed into a value tree, then overloaded `read` functions walk down it: containers
 * and records call the reader of each part, and a fault picks up the index or key of each level on
 * its way back up. Records are described by small constexpr field tables, which `read_record`
 * applies to objects and arrays alike. In the other direction the `*_body` functions only list
 * keys and values, and `write_body` fixes their order and layout. No state is kept between calls.
 */
#include "client/login/login_records.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "patchkit/json_reader.hpp"

namespace client::login {
namespace {

using patchkit::json_reader::describe;
using patchkit::json_reader::Fault;
using patchkit::json_reader::nest;
using patchkit::json_reader::Outcome;
using patchkit::json_reader::Value;
using Kind = Value::Kind;

// Looks at the written text, not the value: "1.0" and "1e3" count as fractions, while a long run
// of digits that the parser stored as a float does not.
bool written_with_fraction(const Value& v) {
    return v.kind == Kind::Float && v.text.find_first_of(".eE") != std::string::npos;
}

// `hi` must not be negative, as it is cast to unsigned for the comparison, and `lo` must not be
// above zero, as the unsigned branch never checks it. Both callers pass the full range of a signed
// type. With the 32-bit range, 3000000000 exceeds 2147483647 and gives a range fault; `out` is
// written only on success.
Outcome read_integer(const Value& v, std::int64_t lo, std::int64_t hi, std::string_view what, std::int64_t& out) {
    const std::string expected = "expected " + std::string(what);
    if (v.kind == Kind::Unsigned) {
        if (v.unsigned_value > static_cast<std::uint64_t>(hi)) {
            return Fault{"", std::to_string(v.unsigned_value) + " is out of range, " + expected};
        }
        out = static_cast<std::int64_t>(v.unsigned_value);
        return std::nullopt;
    }
    // Only the lower bound matters here, since a negative number is below any `hi` allowed above.
    if (v.kind == Kind::Negative) {
        if (v.negative_value < lo) return Fault{"", std::to_string(v.negative_value) + " is out of range, " + expected};
        out = v.negative_value;
        return std::nullopt;
    }
    if (v.kind == Kind::Float) {
        // Integers too long for 64 bits arrive as floats; the written text tells them apart.
        if (written_with_fraction(v)) return Fault{"", v.text + " is not a plain integer, " + expected};
        // For example 99999999999999999999, which is above the unsigned 64-bit maximum and has
        // neither point nor exponent.
        return Fault{"", v.text + " is out of range, " + expected};
    }
    return Fault{"", expected + ", found " + describe(v)};
}

Outcome read(const Value& v, std::int64_t& out) {
    return read_integer(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                        "a signed 64-bit integer", out);
}
Outcome read(const Value& v, std::int32_t& out) {
    std::int64_t wide = 0;
    if (auto f = read_integer(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                              "a signed 32-bit integer", wide)) {
        return f;
    }
    // The range was checked on the 64-bit value, so this cast cannot change it.
    out = static_cast<std::int32_t>(wide);
    return std::nullopt;
}
Outcome read(const Value& v, std::string& out) {
    if (v.kind != Kind::String) return Fault{"", "expected a string, found " + describe(v)};
    out = v.text;
    return std::nullopt;
}
Outcome read(const Value& v, bool& out) {
    if (v.kind != Kind::Bool) return Fault{"", "expected a boolean, found " + describe(v)};
    out = v.boolean;
    return std::nullopt;
}
// Records nest inside the containers below.
Outcome read(const Value& v, CharacterSummary& out);
// These declarations must stand before the templates: argument-dependent lookup does not search
// the unnamed namespace, so a template body finds only the overloads declared above it. A new
// record held in a list or an optional needs a line here too.
Outcome read(const Value& v, GuestLogin& out);

// An explicit null clears the value. An absent key never reaches this function and leaves the
// record's default, so for an optional that starts empty both end as none.
template <class T>
Outcome read(const Value& v, std::optional<T>& out) {
    if (v.kind == Kind::Null) {
        out.reset();
        return std::nullopt;
    }
    T inner{};
    if (auto f = read(v, inner)) return f;
    out = std::move(inner);
    return std::nullopt;
}
// Stops at the first bad item and puts its index in front of the inner path, so a fault in the
// second item starts at [1]. `out` then still holds the items before it; `read_reply` drops such a
// half-filled record.
template <class T>
Outcome read(const Value& v, std::vector<T>& out) {
    if (v.kind != Kind::Array) return Fault{"", "expected a list, found " + describe(v)};
    out.clear();
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        T item{};
        if (auto f = read(v.items[i], item)) {
            f->where = nest("[" + std::to_string(i) + "]", f->where);
            return f;
        }
        out.push_back(std::move(item));
    }
    return std::nullopt;
}

// One field of a record: its key, whether it must be present, and how to read it.
template <class R>
struct Field {
    // Compared exactly with an object's keys. For a record written as an array the name serves
    // only in messages, and the position in the table decides.
    std::string_view name;
    bool required;
    // A plain function pointer, so that fields of different types fit in one constexpr array.
    Outcome (*read)(const Value&, R&);
};

template <auto M>
struct Member;
// Takes the record and field type out of the member pointer, so that `read` picks its overload
// from the field's declared type.
template <class R, class T, T R::*M>
struct Member<M> {
    static Outcome read_into(const Value& v, R& r) { return read(v, r.*M); }
};
template <auto M, class R>
constexpr Field<R> req(std::string_view name) {
    return {name, true, &Member<M>::read_into};
}
template <auto M, class R>
constexpr Field<R> opt(std::string_view name) {
    return {name, false, &Member<M>::read_into};
}

// The order of `fields` is part of the format: for CharacterSummary,
// {"level":3,"id":7,"name":"Ann"} and [7,"Ann",3] give the same record, so reordering a table
// changes what arrays mean. On a fault `out` may be partly filled.
template <class R, std::size_t N>
Outcome read_record(const Value& v, std::string_view record, const std::array<Field<R>, N>& fields, R& out) {
    const std::string in = " in struct " + std::string(record);
    // Used for faults inside a field's value. Faults of the record itself leave `where` empty, and
    // the enclosing record or list fills in the place.
    auto wrap = [](std::string_view key, Fault f) {
        f.where = nest(key, f.where);
        return f;
    };
    if (v.kind == Kind::Object) {
        std::array<bool, N> seen{};
        for (std::size_t m = 0; m < v.items.size(); ++m) {
            std::size_t i = 0;
            while (i < N && fields[i].name != v.keys[m]) ++i;
            if (i == N) continue;  // unknown keys are skipped with their values
            // Tested before the value is read, so a second value never overwrites the first. Only
            // known keys are tracked; a repeated unknown key is skipped both times.
            if (seen[i]) return Fault{"", "duplicate field `" + v.keys[m] + "`" + in};
            seen[i] = true;
            if (auto f = fields[i].read(v.items[m], out)) return wrap(v.keys[m], std::move(*f));
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && fields[i].required) return Fault{"", "missing field `" + std::string(fields[i].name) + "`" + in};
        }
        return std::nullopt;
    }
    if (v.kind == Kind::Array) {
        // Unlike an unknown key, a surplus value has no name to skip it by, so it is a fault.
        if (v.items.size() > N) {
            return Fault{"", "expected struct " + std::string(record) + " with at most " + std::to_string(N) +
                                 " values, found " + std::to_string(v.items.size())};
        }
        for (std::size_t i = 0; i < N; ++i) {
            // Only fields at the end can be left out of an array. A PlayReply without a character
            // id therefore needs a null in front, as in [null,"Ann","abc"], where `server` is the
            // one omitted.
            if (i >= v.items.size()) {
                if (fields[i].required) return Fault{"", "missing field `" + std::string(fields[i].name) + "`" + in};
                continue;
            }
            if (auto f = fields[i].read(v.items[i], out)) return wrap(fields[i].name, std::move(*f));
        }
        return std::nullopt;
    }
    return Fault{"", "invalid type: " + describe(v) + ", expected struct " + std::string(record)};
}

Outcome read(const Value& v, CharacterSummary& out) {
    static constexpr std::array fields{req<&CharacterSummary::id, CharacterSummary>("id"),
                                       req<&CharacterSummary::name, CharacterSummary>("name"),
                                       req<&CharacterSummary::level, CharacterSummary>("level")};
    return read_record(v, "CharacterSummary", fields, out);
}

Outcome read(const Value& v, GuestLogin& out) {
    static constexpr std::array fields{req<&GuestLogin::username, GuestLogin>("username"),
                                       req<&GuestLogin::password, GuestLogin>("password")};
    return read_record(v, "GuestLogin", fields, out);
}

Outcome read(const Value& v, SessionReply& out) {
    // The two optional keys treat null differently: `guest` reads it as none, while `is_guest` is
    // a plain bool, so it may be absent but a null is a fault.
    static constexpr std::array fields{req<&SessionReply::session, SessionReply>("session"),
                                       req<&SessionReply::characters, SessionReply>("characters"),
                                       opt<&SessionReply::is_guest, SessionReply>("is_guest"),
                                       opt<&SessionReply::guest, SessionReply>("guest")};
    return read_record(v, "SessionReply", fields, out);
}

Outcome read(const Value& v, PlayReply& out) {
    // `name` and `token` are the required keys, and `perform_request` relies on them to tell a
    // play reply from a session reply.
    static constexpr std::array fields{opt<&PlayReply::character_id, PlayReply>("character_id"),
                                       req<&PlayReply::name, PlayReply>("name"),
                                       req<&PlayReply::token, PlayReply>("token"),
                                       opt<&PlayReply::server, PlayReply>("server")};
    return read_record(v, "PlayReply", fields, out);
}

// A syntax error and a fault in the record come back as the same kind of error; the caller gets
// either a complete record or a text.
template <class R>
base::Result<R> read_reply(std::string_view text) {
    auto tree = patchkit::json_reader::parse(text);
    if (!tree) return std::move(tree).take_error();
    R out{};
    if (auto f = read(*tree, out)) return base::error(f->text());
    return out;
}

}  // namespace

base::Result<SessionReply> read_session_reply(std::string_view text) { return read_reply<SessionReply>(text); }
base::Result<PlayReply> read_play_reply(std::string_view text) { return read_reply<PlayReply>(text); }

// Looks at one key and ignores the rest, so it also works on replies that the strict record
// readers would refuse.
std::optional<std::string> reply_string(std::string_view text, std::string_view key) {
    auto tree = patchkit::json_reader::parse(text);
    if (!tree || tree->kind != Kind::Object) return std::nullopt;
    // With a repeated key the last one counts, as in a map built from the object.
    for (std::size_t i = tree->items.size(); i-- > 0;) {
        if (tree->keys[i] != key) continue;
        // The last occurrence decides even when it is no string: {"url":"a","url":5} gives none,
        // not "a".
        if (tree->items[i].kind != Kind::String) return std::nullopt;
        return tree->items[i].text;
    }
    return std::nullopt;
}

std::string json_string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative, pass the test below 0x20
        // and index `kHex` out of bounds. As unsigned it reaches the last branch and is copied as
        // it is.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// Takes a copy, so sorting leaves the caller's object alone. A play body comes out as
// character_id, client, files, session, whatever order it was listed in. Equal keys are not
// merged; both are written, in their given order.
std::string write_body(BodyObject object) {
    if (object.empty()) return "{}";
    std::stable_sort(object.begin(), object.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "{\n";
    for (std::size_t i = 0; i < object.size(); ++i) {
        out += "  ";
        out += json_string(object[i].first);
        out += ": ";
        if (const auto* s = std::get_if<std::string>(&object[i].second)) {
            out += json_string(*s);
        } else {
            // BodyValue has just two alternatives, so what is not a string is an integer and this
            // get cannot throw.
            out += std::to_string(std::get<std::int64_t>(object[i].second));
        }
        if (i + 1 < object.size()) out += ',';
        out += '\n';
    }
    out += '}';
    return out;
}

BodyObject login_body(std::string_view username, std::string_view password) {
    return {{"username", std::string(username)}, {"password", std::string(password)}};
}
BodyObject character_body(std::string_view session, std::string_view name) {
    return {{"session", std::string(session)}, {"name", std::string(name)}};
}
BodyObject play_body(std::string_view session, std::int64_t character_id, std::string_view files) {
    return {{"session", std::string(session)},
            {"character_id", character_id},
            {"client", std::string(kClientVersion)},
            {"files", std::string(files)}};
}
BodyObject claim_body(std::string_view session, std::string_view username, std::string_view password) {
    return {{"username", std::string(username)}, {"password", std::string(password)}, {"session", std::string(session)}};
}
BodyObject session_body(std::string_view session) { return {{"session", std::string(session)}}; }

}  // namespace client::login
