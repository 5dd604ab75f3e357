// Test helpers for the protocol: hex byte strings, and sample values of any protocol type that
// between them take every variant of every enumeration inside it and the edge values of every
// number (so a round trip over them touches every branch of the codecs).
#pragma once

// GCC 12 at -O2 takes the copies of these many-alternative variants, made here in bulk, for reads
// of uninitialised storage (a known false positive of its variant code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "shared/protocol/wire.hpp"

namespace shared::testing_protocol {

// "AC 02" -> {0xAC, 0x02}; spaces are ignored.
inline std::vector<std::uint8_t> hex(std::string_view s) {
    std::vector<std::uint8_t> out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ') continue;
        out.push_back(static_cast<std::uint8_t>(nibble(s[i]) << 4 | nibble(s[i + 1])));
        ++i;
    }
    return out;
}

inline std::string to_hex(const std::vector<std::uint8_t>& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t x : b) {
        if (!s.empty()) s += ' ';
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

template <class T>
struct Samples;

template <class T>
std::vector<T> samples() {
    return Samples<T>::get();
}

// Element k of a list of lists, cycling through each.
template <class T>
T cycle(const std::vector<T>& v, std::size_t k) {
    return v[k % v.size()];
}

template <class T>
struct Samples {
    static std::vector<T> get() {
        using L = std::numeric_limits<T>;
        if constexpr (std::is_same_v<T, bool>) {
            return {false, true};
        } else if constexpr (std::is_integral_v<T>) {
            return {T{0}, L::max(), L::min(), static_cast<T>(L::max() / 3), T{1}};
        } else if constexpr (std::is_floating_point_v<T>) {
            return {T{0}, T{-1.5}, L::max(), L::denorm_min(), L::infinity()};
        } else if constexpr (wire::Enumeration<T>) {
            std::vector<T> v;
            for (std::uint32_t i = 0; i < wire_enum_size(static_cast<const T*>(nullptr)); ++i) v.push_back(static_cast<T>(i));
            return v;
        } else if constexpr (wire::Unit<T>) {
            return {T{}};
        } else if constexpr (wire::Record<T>) {
            constexpr auto fields = wire_fields(static_cast<const T*>(nullptr));
            auto lists = std::apply([](auto... m) { return std::tuple{samples<decltype(wire::member_type(m))>()...}; },
                                    fields);
            std::size_t n = std::apply([](const auto&... l) { return std::max({std::size_t{1}, l.size()...}); }, lists);
            std::vector<T> out(n);
            for (std::size_t k = 0; k < n; ++k) {
                [&]<std::size_t... I>(std::index_sequence<I...>) {
                    ((out[k].*std::get<I>(fields) = cycle(std::get<I>(lists), k)), ...);
                }(std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
            }
            return out;
        }
    }
};

template <>
struct Samples<std::string> {
    static std::vector<std::string> get() { return {"", "Ann", "ผู้เล่น น้ำ", std::string(200, 'x')}; }
};

template <>
struct Samples<wire::Entity> {
    static std::vector<wire::Entity> get() {
        // index 0 of generation 0, a later generation, and a peer-translated id (bit 63 set)
        return {wire::Entity::from_index(0, 0), wire::Entity::from_index(41, 7), wire::Entity{0x8000'0002'FFFF'FFF0ull}};
    }
};

template <class T>
struct Samples<std::optional<T>> {
    static std::vector<std::optional<T>> get() {
        std::vector<std::optional<T>> v{std::nullopt};
        for (auto& s : samples<T>()) v.emplace_back(std::move(s));
        return v;
    }
};

template <class T>
struct Samples<std::vector<T>> {
    static std::vector<std::vector<T>> get() { return {{}, samples<T>()}; }
};

template <class T, std::size_t N>
struct Samples<std::array<T, N>> {
    static std::vector<std::array<T, N>> get() {
        auto inner = samples<T>();
        std::vector<std::array<T, N>> out(inner.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            for (std::size_t i = 0; i < N; ++i) out[k][i] = cycle(inner, i + k);
        return out;
    }
};

template <class A, class B>
struct Samples<std::pair<A, B>> {
    static std::vector<std::pair<A, B>> get() {
        auto a = samples<A>();
        auto b = samples<B>();
        std::vector<std::pair<A, B>> out;
        for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) out.emplace_back(cycle(a, k), cycle(b, k));
        return out;
    }
};

template <class... Ts>
struct Samples<std::variant<Ts...>> {
    static std::vector<std::variant<Ts...>> get() {
        std::vector<std::vector<std::variant<Ts...>>> parts;
        auto add = [&](auto tag) {
            using A = typename decltype(tag)::type;
            auto& part = parts.emplace_back();
            for (auto& s : samples<A>()) part.push_back(std::variant<Ts...>(std::in_place_type<A>, std::move(s)));
        };
        (add(wire::TypeTag<Ts>{}), ...);
        std::vector<std::variant<Ts...>> out;
        for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    }
};

}  // namespace shared::testing_protocol
