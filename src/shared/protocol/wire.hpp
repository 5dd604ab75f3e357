// The compact binary encoding every protocol message and replicated component travels in.
//
// Values are written field after field with nothing between them: u8/i8 as one raw byte, wider
// unsigned integers and every length or count as little-endian base-128 varints (shortest form),
// i64 zig-zag mapped, f32/f64 as little-endian IEEE bits, bool and option tags as one byte 0/1,
// an enumeration as its variant index (u32 varint) then the variant's payload, a text as its byte
// length and UTF-8 bytes, a list as its count and elements, a fixed array as its elements alone.
//
// A type takes part by declaring where its fields are, next to it:
//
//     struct Health {
//         float hp = 0, max = 0;
//         friend constexpr auto wire_fields(const Health*) { return std::tuple{&Health::hp, &Health::max}; }
//     };
//     enum class Rank : std::uint8_t { Leader, Member };
//     constexpr std::uint32_t wire_enum_size(const Rank*) { return 2; }
//
// Empty structs (markers, unit variants) write nothing. A payload-carrying enumeration is a
// struct holding a std::variant of structs nested in it. The first of those has no default
// member initialisers: the variant must find it default-constructible before the enclosing
// struct is complete. The variant value-initialises it, so it still starts at zero. Entry points: `encode`, `decode`, `decode_in_place`, `discard`,
// and `encode_mapped` / `decode_mapped` for messages that name entities.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "shared/geometry.hpp"

namespace shared::wire {

// Decoder failures; the values are the codes the peers log and compare.
enum class Error : std::uint8_t {
    None = 0,
    Truncated = 4,  // the input ends before the value does
    Varint = 5,     // a varint's last byte does not fit the width
    Bool = 6,       // a bool byte other than 0 or 1
    Utf8 = 8,       // a text that is not valid UTF-8
    OptionTag = 9,  // an option tag other than 0 or 1
    Rejected = 14,  // enumeration index out of range, or an entity with a null index
};
std::string_view describe(Error e);

// The base of a message or variant that carries no fields: it travels as its presence alone
// (nothing, or its variant index), and any two are equal. `Self` keeps two such types from
// comparing equal to each other.
template <class Self>
struct NoFields {
    bool operator==(const NoFields&) const = default;
};

// The engine's 64-bit entity identifier as it stands: the low half holds the index XOR
// 0xFFFFFFFF (so a live entity never has 0 there), the high half the generation.
struct Entity {
    std::uint64_t bits = 0;

    static constexpr Entity from_index(std::uint32_t index, std::uint32_t generation) {
        return {std::uint64_t{generation} << 32 | (index ^ 0xFFFFFFFFu)};
    }
    constexpr std::uint32_t index() const { return static_cast<std::uint32_t>(bits) ^ 0xFFFFFFFFu; }
    constexpr std::uint32_t generation() const { return static_cast<std::uint32_t>(bits >> 32); }
    bool operator==(const Entity&) const = default;
};

// An IPv4 or IPv6 address with its port (flow information and scope id are not sent).
struct SocketAddr {
    struct V4 {
        std::array<std::uint8_t, 4> ip;
        std::uint16_t port;
        bool operator==(const V4&) const = default;
        friend constexpr auto wire_fields(const V4*) { return std::tuple{&V4::ip, &V4::port}; }
    };
    struct V6 {
        std::array<std::uint8_t, 16> ip{};
        std::uint16_t port = 0;
        bool operator==(const V6&) const = default;
        friend constexpr auto wire_fields(const V6*) { return std::tuple{&V6::ip, &V6::port}; }
    };
    std::variant<V4, V6> value;
    bool operator==(const SocketAddr&) const = default;
    friend constexpr auto wire_fields(const SocketAddr*) { return std::tuple{&SocketAddr::value}; }
};

using base::valid_utf8;

// Appends to a growable buffer; never fails.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void byte(std::uint8_t b) { out_.push_back(b); }
    void raw(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    void varint(std::uint64_t v) {
        if (v < 0x80) return byte(static_cast<std::uint8_t>(v));  // counts, indices, small numbers
        std::uint8_t buf[10];
        std::size_t n = 0;
        for (; v >= 0x80; v >>= 7) buf[n++] = static_cast<std::uint8_t>(v | 0x80);
        buf[n++] = static_cast<std::uint8_t>(v);
        raw(buf, n);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads from the front of a byte span. The first failure sticks: later reads give zeros and do
// not move, so a decoder reads straight through and the caller checks once at the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : begin_(in.data()), p_(in.data()), end_(in.data() + in.size()) {}

    bool failed() const { return error_ != Error::None; }
    Error error() const { return error_; }
    std::size_t used() const { return static_cast<std::size_t>(p_ - begin_); }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

    void fail(Error e) {
        if (error_ == Error::None) error_ = e;
        p_ = end_;
    }
    std::uint8_t byte() {
        if (p_ == end_) {
            fail(Error::Truncated);
            return 0;
        }
        return *p_++;
    }
    const std::uint8_t* take(std::size_t n) {
        if (left() < n) {
            fail(Error::Truncated);
            return nullptr;
        }
        const std::uint8_t* q = p_;
        p_ += n;
        return q;
    }
    // A varint of at most `MaxBytes` bytes whose last permitted byte is at most `LastMax`.
    // Over-long but in-range forms are accepted.
    template <int MaxBytes, std::uint8_t LastMax>
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int i = 0; i < MaxBytes; ++i) {
            if (p_ == end_) {
                fail(Error::Truncated);
                return 0;
            }
            std::uint8_t b = *p_++;
            if (i == MaxBytes - 1 && b > LastMax) {
                fail(Error::Varint);
                return 0;
            }
            v |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if (b < 0x80) break;
        }
        return v;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(varint<3, 0x03>()); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(varint<5, 0x0F>()); }
    std::uint64_t u64() { return varint<10, 0x01>(); }

private:
    const std::uint8_t* begin_;
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    Error error_ = Error::None;
};

// ---- what a type declares --------------------------------------------------------------------

template <class T>
concept Record = std::is_class_v<T> && requires { wire_fields(static_cast<const T*>(nullptr)); };

template <class T>
concept Enumeration = std::is_enum_v<T> && requires {
    { wire_enum_size(static_cast<const T*>(nullptr)) } -> std::convertible_to<std::uint32_t>;
};

template <class T>
concept Unit = std::is_class_v<T> && std::is_empty_v<T> && !Record<T>;

template <class T>
struct Codec;  // one specialisation per kind of value, below

template <class T>
void put(Writer& w, const T& v) {
    Codec<T>::write(w, v);
}
template <class T>
void get(Reader& r, T& v) {
    Codec<T>::read(r, v);
}

// ---- entry points ----------------------------------------------------------------------------

struct Outcome {
    std::size_t used = 0;  // bytes consumed; 0 on failure
    Error error = Error::None;
    bool ok() const { return error == Error::None; }
    explicit operator bool() const { return ok(); }
};

template <class T>
struct Decoded : Outcome {
    T value{};
};

// Appends the encoding of `v` to `out`.
template <class T>
void encode(const T& v, std::vector<std::uint8_t>& out) {
    Writer w(out);
    put(w, v);
}
template <class T>
std::vector<std::uint8_t> encode(const T& v) {
    std::vector<std::uint8_t> out;
    encode(v, out);
    return out;
}

// Decodes one value from the front of `in`; bytes after it are not looked at. A failure keeps
// nothing of the partly read value.
template <class T>
Decoded<T> decode(std::span<const std::uint8_t> in) {
    Decoded<T> d;
    Reader r(in);
    get(r, d.value);
    if (r.failed()) {
        d.error = r.error();
        d.value = T{};
    } else {
        d.used = r.used();
    }
    return d;
}

// Decodes and, on success only, replaces `existing`.
template <class T>
Outcome decode_in_place(T& existing, std::span<const std::uint8_t> in) {
    Decoded<T> d = decode<T>(in);
    if (d) existing = std::move(d.value);
    return d;
}

// Decodes and drops the value: skips a component's bytes without applying them.
template <class T>
Outcome discard(std::span<const std::uint8_t> in) {
    return decode<T>(in);
}

// ---- entity fields ---------------------------------------------------------------------------

template <class M, class C>
M member_type(M C::*);

template <class T>
struct TypeTag {
    using type = T;
};

template <class T>
constexpr bool has_entity();

template <class T>
struct HasEntityOf : std::bool_constant<false> {};
template <>
struct HasEntityOf<Entity> : std::bool_constant<true> {};
template <class T>
struct HasEntityOf<std::optional<T>> : std::bool_constant<has_entity<T>()> {};
template <class T>
struct HasEntityOf<std::vector<T>> : std::bool_constant<has_entity<T>()> {};
template <class T, std::size_t N>
struct HasEntityOf<std::array<T, N>> : std::bool_constant<has_entity<T>()> {};
template <class A, class B>
struct HasEntityOf<std::pair<A, B>> : std::bool_constant<has_entity<A>() || has_entity<B>()> {};
template <class... Ts>
struct HasEntityOf<std::variant<Ts...>> : std::bool_constant<(has_entity<Ts>() || ...)> {};

// Whether a value of T can name an entity anywhere inside it.
template <class T>
constexpr bool has_entity() {
    if constexpr (Record<T>) {
        return std::apply([](auto... m) { return (has_entity<decltype(member_type(m))>() || ... || false); },
                          wire_fields(static_cast<const T*>(nullptr)));
    } else {
        return HasEntityOf<T>::value;
    }
}

// Calls `f(Entity&)` on every entity inside `v`, in encoding order.
template <class T, class F>
void for_each_entity(T& v, F& f) {
    if constexpr (!has_entity<T>()) {
        return;
    } else if constexpr (std::is_same_v<T, Entity>) {
        f(v);
    } else if constexpr (Record<T>) {
        std::apply([&](auto... m) { (for_each_entity(v.*m, f), ...); }, wire_fields(static_cast<const T*>(nullptr)));
    } else if constexpr (requires { v.has_value(); *v; }) {
        if (v) for_each_entity(*v, f);
    } else if constexpr (requires { v.first; v.second; }) {
        for_each_entity(v.first, f);
        for_each_entity(v.second, f);
    } else if constexpr (requires { v.index(); }) {
        std::visit([&](auto& alt) { for_each_entity(alt, f); }, v);
    } else {
        for (auto& e : v) for_each_entity(e, f);
    }
}

// Encodes a copy of `v` whose entities went through `map` (Entity -> Entity); `v` is unchanged.
template <class T, class Map>
void encode_mapped(const T& v, Map&& map, std::vector<std::uint8_t>& out) {
    T copy = v;
    auto apply = [&](Entity& e) { e = map(e); };
    for_each_entity(copy, apply);
    encode(copy, out);
}

// Decodes, then passes every entity of the result through `map`.
template <class T, class Map>
Decoded<T> decode_mapped(std::span<const std::uint8_t> in, Map&& map) {
    Decoded<T> d = decode<T>(in);
    if (d) {
        auto apply = [&](Entity& e) { e = map(e); };
        for_each_entity(d.value, apply);
    }
    return d;
}

// ---- codecs ----------------------------------------------------------------------------------

template <>
struct Codec<std::uint8_t> {
    static void write(Writer& w, std::uint8_t v) { w.byte(v); }
    static void read(Reader& r, std::uint8_t& v) { v = r.byte(); }
};
template <>
struct Codec<std::int8_t> {
    static void write(Writer& w, std::int8_t v) { w.byte(static_cast<std::uint8_t>(v)); }
    static void read(Reader& r, std::int8_t& v) { v = static_cast<std::int8_t>(r.byte()); }
};
template <>
struct Codec<std::uint16_t> {
    static void write(Writer& w, std::uint16_t v) { w.varint(v); }
    static void read(Reader& r, std::uint16_t& v) { v = r.u16(); }
};
template <>
struct Codec<std::uint32_t> {
    static void write(Writer& w, std::uint32_t v) { w.varint(v); }
    static void read(Reader& r, std::uint32_t& v) { v = r.u32(); }
};
template <>
struct Codec<std::uint64_t> {
    static void write(Writer& w, std::uint64_t v) { w.varint(v); }
    static void read(Reader& r, std::uint64_t& v) { v = r.u64(); }
};
template <>
struct Codec<std::int64_t> {
    static void write(Writer& w, std::int64_t v) {
        w.varint(static_cast<std::uint64_t>(v) << 1 ^ static_cast<std::uint64_t>(v >> 63));
    }
    static void read(Reader& r, std::int64_t& v) {
        std::uint64_t z = r.u64();
        v = static_cast<std::int64_t>(z >> 1 ^ (0 - (z & 1)));
    }
};
template <>
struct Codec<bool> {
    static void write(Writer& w, bool v) { w.byte(v ? 1 : 0); }
    static void read(Reader& r, bool& v) {
        std::uint8_t b = r.byte();
        if (b > 1) r.fail(Error::Bool);
        v = b == 1;
    }
};
template <>
struct Codec<float> {
    static void write(Writer& w, float v) {
        std::uint32_t b = std::bit_cast<std::uint32_t>(v);
        std::uint8_t le[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                              static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
        w.raw(le, 4);
    }
    static void read(Reader& r, float& v) {
        const std::uint8_t* p = r.take(4);
        std::uint32_t b = 0;
        if (p) b = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        v = std::bit_cast<float>(b);
    }
};
template <>
struct Codec<double> {
    static void write(Writer& w, double v) {
        std::uint64_t b = std::bit_cast<std::uint64_t>(v);
        std::uint8_t le[8];
        for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(b >> (8 * i));
        w.raw(le, 8);
    }
    static void read(Reader& r, double& v) {
        const std::uint8_t* p = r.take(8);
        std::uint64_t b = 0;
        if (p)
            for (int i = 0; i < 8; ++i) b |= std::uint64_t{p[i]} << (8 * i);
        v = std::bit_cast<double>(b);
    }
};
template <>
struct Codec<std::string> {
    static void write(Writer& w, const std::string& v) {
        w.varint(v.size());
        w.raw(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
    }
    static void read(Reader& r, std::string& v) {
        std::uint64_t n = r.u64();
        const std::uint8_t* p = r.take(n);
        if (!p) return;
        if (!valid_utf8(p, n)) return r.fail(Error::Utf8);
        v.assign(reinterpret_cast<const char*>(p), n);
    }
};
template <>
struct Codec<Entity> {
    static void write(Writer& w, Entity v) {
        // A default-constructed Entity names no entity; the peer's decoder refuses it.
        assert(static_cast<std::uint32_t>(v.bits) != 0 && "an Entity with no index put into a message");
        w.varint(v.bits);
    }
    static void read(Reader& r, Entity& v) {
        v.bits = r.u64();
        if (!r.failed() && static_cast<std::uint32_t>(v.bits) == 0) r.fail(Error::Rejected);
    }
};

template <Unit T>
struct Codec<T> {
    static void write(Writer&, const T&) {}
    static void read(Reader&, T&) {}
};

template <Record T>
struct Codec<T> {
    static constexpr auto fields = wire_fields(static_cast<const T*>(nullptr));
    static void write(Writer& w, const T& v) {
        std::apply([&](auto... m) { (put(w, v.*m), ...); }, fields);
    }
    static void read(Reader& r, T& v) {
        std::apply([&](auto... m) { (get(r, v.*m), ...); }, fields);
    }
};

template <Enumeration T>
struct Codec<T> {
    static constexpr std::uint32_t size = wire_enum_size(static_cast<const T*>(nullptr));
    static void write(Writer& w, T v) { w.varint(static_cast<std::uint32_t>(v)); }
    static void read(Reader& r, T& v) {
        std::uint32_t i = r.u32();
        if (i >= size) return r.fail(Error::Rejected);
        v = static_cast<T>(i);
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        w.byte(v ? 1 : 0);
        if (v) put(w, *v);
    }
    static void read(Reader& r, std::optional<T>& v) {
        switch (r.byte()) {
        case 0: v.reset(); return;
        case 1: get(r, v.emplace()); return;
        default: if (!r.failed()) r.fail(Error::OptionTag); return;
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static_assert(!std::is_empty_v<T>, "list elements must take at least one byte");
    static void write(Writer& w, const std::vector<T>& v) {
        w.varint(v.size());
        for (const T& e : v) put(w, e);
    }
    static void read(Reader& r, std::vector<T>& v) {
        std::uint64_t n = r.u64();
        v.clear();
        if (r.failed()) return;
        // A count alone never sizes an allocation: at most 1 MiB up front, none when the input
        // cannot hold that many elements; past that the list grows as elements actually arrive.
        if (n <= r.left()) v.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, (std::size_t{1} << 20) / sizeof(T))));
        for (std::uint64_t i = 0; i < n && !r.failed(); ++i) get(r, v.emplace_back());
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static void write(Writer& w, const std::array<T, N>& v) {
        for (const T& e : v) put(w, e);
    }
    static void read(Reader& r, std::array<T, N>& v) {
        for (T& e : v) get(r, e);
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static void write(Writer& w, const std::pair<A, B>& v) {
        put(w, v.first);
        put(w, v.second);
    }
    static void read(Reader& r, std::pair<A, B>& v) {
        get(r, v.first);
        get(r, v.second);
    }
};

template <class... Ts>
struct Codec<std::variant<Ts...>> {
    using V = std::variant<Ts...>;
    static void write(Writer& w, const V& v) {
        w.varint(v.index());
        std::visit([&](const auto& alt) { put(w, alt); }, v);
    }
    static void read(Reader& r, V& v) {
        std::uint32_t i = r.u32();
        if (r.failed()) return;
        if (i >= sizeof...(Ts)) return r.fail(Error::Rejected);
        read_alternative<0>(r, v, i);
    }
    template <std::size_t I>
    static void read_alternative(Reader& r, V& v, std::uint32_t i) {
        if constexpr (I < sizeof...(Ts)) {
            if (i == I) return get(r, v.template emplace<I>());
            read_alternative<I + 1>(r, v, i);
        }
    }
};

}  // namespace shared::wire

namespace shared {
constexpr auto wire_fields(const Vec2*) { return std::tuple{&Vec2::x, &Vec2::y}; }
}  // namespace shared
