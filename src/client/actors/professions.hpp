// The player's profession experience as the server last reported it, and the level it makes.
// The gathering module writes it; the craft, forge and housing windows read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "shared/craft.hpp"

namespace client::gather {

// Resource: the total experience per profession, indexed by shared::craft::Profession.
struct LocalProfessions {
    std::array<std::uint32_t, 5> xp{};
    bool operator==(const LocalProfessions&) const = default;
};

// floor(sqrt(xp / 25)) + 1, exactly: level L spans 25 (L - 1)^2 to 25 L^2 - 1. Integer square
// root, so no band edge is missed as it would be in 32-bit floats past 2^24.
constexpr std::uint32_t profession_level(std::uint32_t xp) {
    const std::uint64_t q = xp / 25u;
    std::uint64_t lo = 0, hi = 65536;  // sqrt of anything below 2^32 is below 2^16
    while (lo + 1 < hi) {
        const std::uint64_t mid = (lo + hi) / 2;
        if (mid * mid <= q) lo = mid; else hi = mid;
    }
    return static_cast<std::uint32_t>(lo) + 1;
}

}  // namespace client::gather
