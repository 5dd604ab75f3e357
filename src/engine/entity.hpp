// Entity handles, change ticks and the per-type keys the world indexes its tables by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <limits>
#include <string_view>
#include <type_traits>

namespace engine {

// A change tick. Every system run takes the next one; a write records the tick it happened at.
// 64 bits never wrap, so "changed since this system last ran" is a plain comparison.
using Tick = std::uint64_t;

// A generational entity handle. The index is the entity's slot, reused after a despawn; the
// generation tells a stale handle from the slot's current occupant.
class Entity {
public:
    constexpr Entity() = default;  // the null entity
    constexpr Entity(std::uint32_t index, std::uint32_t generation) : index_(index), generation_(generation) {}

    constexpr std::uint32_t index() const { return index_; }
    constexpr std::uint32_t generation() const { return generation_; }
    constexpr bool is_null() const { return index_ == kNullIndex; }
    constexpr explicit operator bool() const { return !is_null(); }

    // generation in the high half, index in the low half
    constexpr std::uint64_t bits() const { return (std::uint64_t{generation_} << 32) | index_; }
    static constexpr Entity from_bits(std::uint64_t bits) {
        return Entity(static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
    }

    constexpr bool operator==(const Entity&) const = default;
    constexpr auto operator<=>(const Entity&) const = default;

private:
    static constexpr std::uint32_t kNullIndex = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t index_ = kNullIndex;
    std::uint32_t generation_ = 0;
};

// "12v3": index 12, generation 3.
inline std::ostream& operator<<(std::ostream& out, Entity e) {
    if (e.is_null()) return out << "null";
    return out << e.index() << 'v' << e.generation();
}

namespace detail {
std::uint32_t next_type_key();
std::string_view parse_type_name(std::string_view pretty);
}  // namespace detail

// A small process-wide number for each C++ type, handed out on first use.
template <class T>
std::uint32_t type_key() {
    if constexpr (!std::is_same_v<T, std::remove_cvref_t<T>>) {
        return type_key<std::remove_cvref_t<T>>();
    } else {
        static const std::uint32_t key = detail::next_type_key();
        return key;
    }
}

// The readable name of a type ("shared::Position"), for messages and the component registry.
template <class T>
std::string_view type_name() {
    return detail::parse_type_name(__PRETTY_FUNCTION__);
}

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
    std::size_t operator()(engine::Entity e) const noexcept { return std::hash<std::uint64_t>{}(e.bits()); }
};
