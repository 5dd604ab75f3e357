/*
 * Holds the reading rules that do not depend on a field's C++ type: the frame of records and named
 * tuples, variant names and the end of the text. Templates in the header pass in type-erased field
 * tables and call back for the values. An opener that finds the unwrapped flag set shares the
 * parentheses of an enclosing Some(...), and its closer must then leave the ")" in place. Errors
 * leave through Reader::fail, which does not return, and parse turns them into a result.
 */
#include "shared/data.hpp"

#include <bitset>

namespace shared::data {

namespace {
std::string tick(std::string_view name) { return ron::quote_ident(name); }
}  // namespace

namespace detail {

// Accepts fields in any order by looking each key up in the declared names, and stops in front of
// `close`, which the caller handles. Absent optional fields are not touched, so obj must already
// hold their defaults.
void read_fields(Reader& r, std::string_view record_name, std::span<const ErasedField> names,
                 ReadFieldFn read, const void* fields, void* obj, char close) {
    // One bit per declared field, so a record can have up to 256.
    std::bitset<256> seen;
    bool comma = true;
    while (r.more(close, comma)) {
        std::size_t key_start;
        std::string_view key;
        {
            // This Nest ends with the block, so the key and the value nest side by side, not one
            // inside the other.
            Reader::Nest nest(r);
            key = r.ident();
            key_start = r.token_start();
        }
        // An index equal to names.size() marks a key the record does not declare.
        std::size_t index = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].name == key) {
                index = i;
                break;
            }
        }
        if (index < names.size()) {
            if (seen[index])
                r.fail_span(key_start, r.pos(),
                            "Unexpected duplicate field named " + tick(key) + " in " + tick(record_name));
            seen[index] = true;
        }
        r.expect(':', "Expected colon");
        {
            Reader::Nest nest(r);
            if (index < names.size())
                read(r, const_cast<void*>(fields), index, obj);
            else
                r.skip_value();  // a field this record does not have
        }
        comma = r.eat_comma();
    }
    // Checks in declaration order and stops at the first gap: a Recipe giving only `output` is
    // reported as missing `station`, not `inputs`.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!seen[i] && names[i].required)
            r.fail("Unexpected missing field named " + tick(names[i].name) + " in " + tick(record_name));
    }
}

void read_record(Reader& r, std::string_view record_name, std::span<const ErasedField> names,
                 ReadFieldFn read, const void* fields, void* obj) {
    if (r.take_unwrapped()) {
        // The payload of Some(...) under unwrapped variant newtypes: the parentheses are Some's.
        Reader::Nest nest(r);
        read_fields(r, record_name, names, read, fields, obj, ')');
        return;
    }
    // The flag was found unset above, so open_named_tuple reads a real "(" and the matching ")" is
    // taken below.
    bool unused = false;
    open_named_tuple(r, record_name, unused);
    Reader::Nest nest(r);
    read_fields(r, record_name, names, read, fields, obj, ')');
    r.expect(')', "Expected closing `)`");
}

void open_named_tuple(Reader& r, std::string_view name, bool& unwrapped) {
    unwrapped = r.take_unwrapped();
    if (unwrapped) return;
    r.skip_ws();
    if (r.at_ident()) {
        std::string_view found = r.ident();
        if (found != name) r.fail("Expected struct " + tick(name) + " but found " + tick(found));
    } else if (r.has(ron::kExplicitStructNames)) {
        r.begin_token();
        r.fail("Expected the explicit struct name " + tick(name) + ", but none was found");
    }
    r.expect('(', "Expected opening `(` for struct " + tick(name));
}

// In the unwrapped case the ")" is only looked at, because the optional's reader still expects to
// take it after this returns.
void close_named_tuple(Reader& r, bool unwrapped) {
    if (!unwrapped)
        r.expect(')', "Expected closing `)`");
    else if (r.peek() != ')') {
        r.begin_token();
        r.fail("Expected closing `)`");
    }
}

// Without this check, parse would accept a complete value followed by stray text.
void finish(Reader& r) {
    if (!r.at_end()) {
        r.begin_token();
        r.fail("Non-whitespace trailing characters");
    }
}

}  // namespace detail

// Needs at least one variant, since the first is read directly. With three or more, the loop stops
// before the last one, which gets the ", or".
std::string unknown_variant(std::string_view found, const EnumInfo& info) {
    std::string msg = "Unexpected variant named " + tick(found) + " in enum " + tick(info.name) + ", ";
    const auto& v = info.variants;
    if (v.size() == 1) {
        msg += "expected " + tick(v[0]) + " instead";
    } else if (v.size() == 2) {
        msg += "expected either " + tick(v[0]) + " or " + tick(v[1]) + " instead";
    } else {
        msg += "expected one of " + tick(v[0]);
        for (std::size_t i = 1; i + 1 < v.size(); ++i) msg += ", " + tick(v[i]);
        msg += ", or " + tick(v.back()) + " instead";
    }
    return msg;
}

// The match is exact, including case, and the index is only meaningful if the variants are listed
// in enumerator order, as the enum codec casts it.
std::size_t read_variant(Reader& r, const EnumInfo& info) {
    Reader::Nest nest(r);
    std::string_view name = r.ident();
    for (std::size_t i = 0; i < info.variants.size(); ++i)
        if (info.variants[i] == name) return i;
    r.fail(unknown_variant(name, info));
}

void Codec<Vec2>::read(Reader& r, Vec2& out) {
    bool unwrapped = false;
    detail::open_named_tuple(r, "Vec2", unwrapped);
    Reader::Nest nest(r);
    // Too few numbers fail here; a third one fails in close_named_tuple, which finds it where ")"
    // should be.
    detail::read_tuple_elements(r, "a sequence of 2 f32 values", out.x, out.y);
    detail::close_named_tuple(r, unwrapped);
}

void Codec<TileRect>::read(Reader& r, TileRect& out) {
    bool unwrapped = false;
    detail::open_named_tuple(r, "TileRect", unwrapped);
    Reader::Nest nest(r);
    // The order in the text is x0, y0, x1, y1, so (1, 2, 5, 6) gives x1 = 5 and y1 = 6.
    detail::read_tuple_elements(r, "tuple struct TileRect with 4 elements", out.x0, out.y0, out.x1, out.y1);
    detail::close_named_tuple(r, unwrapped);
}

}  // namespace shared::data
