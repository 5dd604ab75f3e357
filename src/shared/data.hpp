// Typed readers of the game's data files, driven by declarations.
//
// A record type declares its fields once:
//
//     struct Drop { std::string item; float chance = 1.0f; std::uint32_t min = 1, max = 1; };
//     inline const auto& ron_record(const Drop*) {
//         static const data::Record<Drop> r{"Drop", {data::req<&Drop::item>("item"),
//                                                    data::opt<&Drop::chance>("chance"), ...}};
//         return r;
//     }
//
// `req` fields must be present; `opt` fields keep the value the struct was built with when absent
// (so defaults live in the struct's member initialisers, and std::optional members stay empty).
// An enumeration without payloads declares its variant names with `ron_enum`. Everything else
// (numbers, strings, lists, maps, options, tuples) is read by type. `parse<T>(text)` is the file
// entry: the whole value or the first reading error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/geometry.hpp"
#include "shared/ron.hpp"

namespace shared {

// (item key, count)
using ItemAmount = std::pair<std::string, std::uint32_t>;

// Hashes text keys so that, with std::equal_to<>, a map keyed by std::string is searched by a
// std::string_view without building a string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace shared

namespace shared::data {

using ron::Reader;

// Reads one value of T. Specialise, or declare `ron_record` / `ron_enum` for the type.
template <class T, class = void>
struct Codec;

template <class T>
void read_into(Reader& r, T& out) {
    Codec<T>::read(r, out);
}

template <class T>
T read_value(Reader& r) {
    T v{};
    Codec<T>::read(r, v);
    return v;
}

// ---- records ------------------------------------------------------------------------------

template <class T>
struct Field {
    std::string_view name;
    void (*read)(Reader&, T&);
    bool required;
};

template <class M>
struct member_of;
template <class C, class M>
struct member_of<M C::*> {
    using owner = C;
    using type = M;
};

// A field that must be given.
template <auto Member>
constexpr Field<typename member_of<decltype(Member)>::owner> req(std::string_view name) {
    using Owner = typename member_of<decltype(Member)>::owner;
    using M = typename member_of<decltype(Member)>::type;
    return {name, [](Reader& r, Owner& o) { Codec<M>::read(r, o.*Member); }, true};
}

// A field that keeps the record's initial value (its default, or an empty optional) when absent.
template <auto Member>
constexpr Field<typename member_of<decltype(Member)>::owner> opt(std::string_view name) {
    using Owner = typename member_of<decltype(Member)>::owner;
    using M = typename member_of<decltype(Member)>::type;
    return {name, [](Reader& r, Owner& o) { Codec<M>::read(r, o.*Member); }, false};
}

// A field read by a reader of its own (a shape its type alone does not tell).
template <auto Member, auto ReadFn>
constexpr Field<typename member_of<decltype(Member)>::owner> with(std::string_view name, bool required) {
    using Owner = typename member_of<decltype(Member)>::owner;
    return {name, [](Reader& r, Owner& o) { ReadFn(r, o.*Member); }, required};
}

template <class T>
struct Record {
    std::string_view name;
    std::vector<Field<T>> fields;
};

namespace detail {
// The type-erased part of the record rule, shared by every record.
struct ErasedField {
    std::string_view name;
    bool required;
};
using ReadFieldFn = void (*)(Reader&, void* fields, std::size_t index, void* obj);
void read_fields(Reader& r, std::string_view record_name, std::span<const ErasedField> names,
                 ReadFieldFn read, const void* fields, void* obj, char close);
void read_record(Reader& r, std::string_view record_name, std::span<const ErasedField> names,
                 ReadFieldFn read, const void* fields, void* obj);

template <class T>
const std::vector<ErasedField>& erased(const Record<T>& rec) {
    // One erased table per record declaration; records are static, so this is built once.
    static const std::vector<ErasedField> names = [&] {
        std::vector<ErasedField> v;
        for (const auto& f : rec.fields) v.push_back({f.name, f.required});
        return v;
    }();
    return names;
}

template <class T>
void read_field(Reader& r, void* fields, std::size_t index, void* obj) {
    static_cast<const Field<T>*>(fields)[index].read(r, *static_cast<T*>(obj));
}
}  // namespace detail

template <class T>
concept HasRecord = requires { ron_record(static_cast<const T*>(nullptr)); };

// The whole record frame: optional name, parentheses, fields.
template <class T>
void read_record(Reader& r, const Record<T>& rec, T& out) {
    detail::read_record(r, rec.name, detail::erased(rec), &detail::read_field<T>,
                        rec.fields.data(), &out);
}

// Only the fields, up to (not taking) `close`; for a variant's named fields after its "(",
// where errors name the variant.
template <class T>
void read_record_fields(Reader& r, std::string_view name, const Record<T>& rec, T& out,
                        char close = ')') {
    detail::read_fields(r, name, detail::erased(rec), &detail::read_field<T>, rec.fields.data(),
                        &out, close);
}

template <class T>
struct Codec<T, std::enable_if_t<HasRecord<T>>> {
    static void read(Reader& r, T& out) {
        read_record(r, ron_record(static_cast<const T*>(nullptr)), out);
    }
};

// ---- enumerations --------------------------------------------------------------------------

struct EnumInfo {
    std::string_view name;
    std::span<const std::string_view> variants;
};

template <class E>
concept HasEnum = std::is_enum_v<E> && requires { ron_enum(static_cast<const E*>(nullptr)); };

// Reads a variant name (its own unit of the budget) and returns its index, or fails with the
// unknown-variant error naming the enumeration and its variants.
std::size_t read_variant(Reader& r, const EnumInfo& info);
// The unknown-variant error text.
std::string unknown_variant(std::string_view found, const EnumInfo& info);

template <class E>
struct Codec<E, std::enable_if_t<HasEnum<E>>> {
    static void read(Reader& r, E& out) {
        Reader::Nest nest(r);
        out = static_cast<E>(read_variant(r, ron_enum(static_cast<const E*>(nullptr))));
    }
};

// Variant names of an enum, for messages and for writing.
template <class E>
std::string_view variant_name(E e) {
    const EnumInfo& info = ron_enum(static_cast<const E*>(nullptr));
    auto i = static_cast<std::size_t>(e);
    return i < info.variants.size() ? info.variants[i] : std::string_view{"?"};
}

// ---- scalars -------------------------------------------------------------------------------

template <>
struct Codec<bool> {
    static void read(Reader& r, bool& out) { out = r.boolean(); }
};
template <>
struct Codec<std::string> {
    static void read(Reader& r, std::string& out) { out = r.string(); }
};
template <>
struct Codec<float> {
    static void read(Reader& r, float& out) { out = r.f32(); }
};
template <>
struct Codec<double> {
    static void read(Reader& r, double& out) { out = r.f64(); }
};

template <class I>
constexpr ron::IntKind int_kind() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return s ? ron::IntKind::I8 : ron::IntKind::U8;
        case 2: return s ? ron::IntKind::I16 : ron::IntKind::U16;
        case 4: return s ? ron::IntKind::I32 : ron::IntKind::U32;
        default: return s ? ron::IntKind::I64 : ron::IntKind::U64;
    }
}

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static void read(Reader& r, I& out) {
        if constexpr (std::is_signed_v<I>)
            out = static_cast<I>(r.signed_int(int_kind<I>()));
        else
            out = static_cast<I>(r.unsigned_int(int_kind<I>()));
    }
};

// ---- containers ----------------------------------------------------------------------------

template <class T>
struct Codec<std::vector<T>> {
    static void read(Reader& r, std::vector<T>& out) {
        r.expect('[', "Expected opening `[`");
        Reader::Nest nest(r);
        out.clear();
        bool comma = true;
        while (r.more(']', comma)) {
            Reader::Nest element(r);
            Codec<T>::read(r, out.emplace_back());
            comma = r.eat_comma();
        }
        r.expect(']', "Expected closing `]`");
    }
};

template <class Map>
void read_map(Reader& r, Map& out) {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    r.expect('{', "Expected opening `{`");
    Reader::Nest nest(r);
    out.clear();
    bool comma = true;
    while (r.more('}', comma)) {
        K key{};
        {
            Reader::Nest k(r);
            Codec<K>::read(r, key);
        }
        r.expect(':', "Expected colon");
        V value{};
        {
            Reader::Nest v(r);
            Codec<V>::read(r, value);
        }
        out.insert_or_assign(std::move(key), std::move(value));  // a repeated key: later wins
        comma = r.eat_comma();
    }
    r.expect('}', "Expected closing `}`");
}

template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> {
    static void read(Reader& r, std::map<K, V, C, A>& out) { read_map(r, out); }
};
template <class K, class V, class H, class E, class A>
struct Codec<std::unordered_map<K, V, H, E, A>> {
    static void read(Reader& r, std::unordered_map<K, V, H, E, A>& out) { read_map(r, out); }
};

// Whether a value of T opens its own parentheses, so that `Some(` may share them.
template <class T>
struct shares_parens : std::bool_constant<HasRecord<T>> {};

template <class T>
struct Codec<std::optional<T>> {
    static void read(Reader& r, std::optional<T>& out) {
        r.skip_ws();
        r.begin_token();
        if (r.at_ident()) {
            auto m = r.mark();
            std::string_view word = r.ident();
            if (word == "None") {
                out.reset();
                return;
            }
            if (word == "Some") {
                if (!r.eat('(')) r.fail("Expected option");
                Reader::Nest nest(r);
                if (r.has(ron::kUnwrapVariantNewtypes) && shares_parens<T>::value) r.set_unwrapped(true);
                Codec<T>::read(r, out.emplace());
                r.set_unwrapped(false);
                r.eat_comma();
                r.expect(')', "Expected closing `)`");
                return;
            }
            r.reset(m);
        }
        if (!r.has(ron::kImplicitSome)) r.fail("Expected option");
        Codec<T>::read(r, out.emplace());
    }
};

// ---- tuples --------------------------------------------------------------------------------

namespace detail {
// Reads the elements of a tuple between its parentheses (which the caller handles).
// `expected` names the tuple for the too-few-elements error.
template <class... Ts>
void read_tuple_elements(Reader& r, std::string_view expected, Ts&... elements) {
    constexpr std::size_t n = sizeof...(Ts);
    std::size_t got = 0;
    bool comma = true;
    auto one = [&](auto& element) {
        if (!r.more(')', comma)) {
            r.fail("Expected " + std::string(expected) + " but found " + ron::count_text(got) + " instead");
        }
        {
            Reader::Nest nest(r);
            Codec<std::remove_reference_t<decltype(element)>>::read(r, element);
        }
        ++got;
        comma = r.eat_comma();
    };
    (one(elements), ...);
    (void)n;
}

// A tuple without a name: "(", the elements, ")". An identifier before "(" is refused.
template <class... Ts>
void read_plain_tuple(Reader& r, Ts&... elements) {
    bool unwrapped = r.take_unwrapped();
    if (!unwrapped) r.expect('(', "Expected opening `(`");
    Reader::Nest nest(r);
    static const std::string expected = "a tuple of size " + std::to_string(sizeof...(Ts));
    read_tuple_elements(r, expected, elements...);
    if (!unwrapped) r.expect(')', "Expected closing `)`");
    else if (r.peek() != ')') r.fail("Expected closing `)`");
}

// A tuple that may carry its name: Vec2(1, 2) or (1, 2).
void open_named_tuple(Reader& r, std::string_view name, bool& unwrapped);
void close_named_tuple(Reader& r, bool unwrapped);
}  // namespace detail

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static void read(Reader& r, std::pair<A, B>& out) { detail::read_plain_tuple(r, out.first, out.second); }
};
template <class... Ts>
struct Codec<std::tuple<Ts...>> {
    static void read(Reader& r, std::tuple<Ts...>& out) {
        std::apply([&](auto&... e) { detail::read_plain_tuple(r, e...); }, out);
    }
};
template <class A, class B>
struct shares_parens<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct shares_parens<std::tuple<Ts...>> : std::true_type {};

template <>
struct Codec<Vec2> {
    static void read(Reader& r, Vec2& out);
};
template <>
struct Codec<TileRect> {
    static void read(Reader& r, TileRect& out);
};
template <>
struct shares_parens<Vec2> : std::true_type {};
template <>
struct shares_parens<TileRect> : std::true_type {};

// ---- file entry ----------------------------------------------------------------------------

namespace detail {
void finish(Reader& r);  // only whitespace and comments may follow the top value
ron::Error no_reader_error();
}  // namespace detail

// Reads a whole data file's text as one T.
template <class T>
ron::Parsed<T> parse(std::string_view text, std::uint32_t budget = ron::kDefaultBudget) {
    try {
        Reader r(text, budget);
        T value{};
        Codec<T>::read(r, value);
        detail::finish(r);
        return value;
    } catch (const ron::Failure& f) {
        return f.error;
    }
}

}  // namespace shared::data
