// Strict JSON records: one document parsed into a tree that keeps every member (duplicates too),
// then read by per-record field tables. A record is an object or an array of its field values in
// declaration order; integers must be plain and in range; unknown keys are skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace patchkit::json_reader {

struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    std::string text;          // a string's value, or a Float's text as written
    std::vector<Value> items;  // an array's elements, or an object's member values
    std::vector<std::string> keys;  // an object's keys, one per item, in document order
};

// Deeper documents are refused, so a hostile one cannot exhaust the stack.
inline constexpr std::size_t kMaxDepth = 128;

// One JSON value, followed by nothing but spaces, tabs, carriage returns and line feeds.
base::Result<Value> parse(std::string_view text);

// Where a reading failed ("files[2].size") and why.
struct Fault {
    std::string where;
    std::string what;
    std::string text() const { return where.empty() ? what : where + ": " + what; }
};
using Outcome = std::optional<Fault>;  // nothing on success

// A short description of a value for error texts: null, true, 12, 1.5, a string, an array ...
std::string describe(const Value& v);

Outcome read_value(const Value& v, std::uint32_t& out);
Outcome read_value(const Value& v, std::uint64_t& out);
Outcome read_value(const Value& v, std::string& out);

// A record's fields: name and reader, in declaration order.
template <class R>
struct Field {
    std::string_view name;
    Outcome (*read)(const Value&, R&);
};

// Specialised per record type with `static constexpr std::array list` of its fields.
template <class R>
struct Fields;

template <class R>
    requires requires { Fields<R>::list; }
Outcome read_value(const Value& v, R& out);

template <class T>
Outcome read_value(const Value& v, std::vector<T>& out);

// Builds a Field that reads into the member M.
template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
};

template <auto M>
Outcome read_member(const Value& v, typename MemberOf<decltype(M)>::Record& r) {
    return read_value(v, r.*M);
}

template <auto M>
constexpr Field<typename MemberOf<decltype(M)>::Record> field(std::string_view name) {
    return {name, &read_member<M>};
}

// "size" + "" -> "size"; "files" + "[2].size" -> "files[2].size"; "[2]" + "size" -> "[2].size".
std::string nest(std::string_view outer, std::string_view inner);

template <class R, std::size_t N>
Outcome read_record(const Value& v, const std::array<Field<R>, N>& fields, R& out) {
    auto wrap = [](std::string_view name, Fault f) {
        f.where = nest(name, f.where);
        return f;
    };
    if (v.kind == Value::Kind::Object) {
        std::array<bool, N> seen{};
        for (std::size_t m = 0; m < v.items.size(); ++m) {
            const std::string& key = v.keys[m];
            const Value& value = v.items[m];
            std::size_t i = 0;
            while (i < N && fields[i].name != key) ++i;
            if (i == N) continue;
            if (seen[i]) return Fault{"", "duplicate field `" + key + "`"};
            seen[i] = true;
            if (auto f = fields[i].read(value, out)) return wrap(key, std::move(*f));
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i]) return Fault{"", "missing field `" + std::string(fields[i].name) + "`"};
        }
        return std::nullopt;
    }
    if (v.kind == Value::Kind::Array) {
        if (v.items.size() != N) {
            return Fault{"", "expected an array of " + std::to_string(N) + " values, found " +
                                 std::to_string(v.items.size())};
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (auto f = fields[i].read(v.items[i], out)) return wrap(fields[i].name, std::move(*f));
        }
        return std::nullopt;
    }
    return Fault{"", "expected an object or an array, found " + describe(v)};
}

template <class R>
    requires requires { Fields<R>::list; }
Outcome read_value(const Value& v, R& out) {
    return read_record(v, Fields<R>::list, out);
}

template <class T>
Outcome read_value(const Value& v, std::vector<T>& out) {
    if (v.kind != Value::Kind::Array) return Fault{"", "expected an array, found " + describe(v)};
    out.clear();
    out.reserve(v.items.size());
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        T item{};
        if (auto f = read_value(v.items[i], item)) {
            f->where = nest("[" + std::to_string(i) + "]", f->where);
            return f;
        }
        out.push_back(std::move(item));
    }
    return std::nullopt;
}

// Parses text and reads it as one record R.
template <class R>
base::Result<R> read_document(std::string_view text) {
    auto tree = parse(text);
    if (!tree) return std::move(tree).take_error();
    R out{};
    if (auto f = read_value(*tree, out)) return base::error(f->text());
    return out;
}

}  // namespace patchkit::json_reader
