// How the shared rules turn numbers into gold and counts: floats become u32 by saturation
// (negative or not-a-number gives 0, beyond the range the largest u32), and sums and products
// that can pass 32 bits are taken in 64 bits and clamped.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace shared {

inline constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

inline std::uint32_t saturate_u32(float x) {
    if (!(x > 0.0f)) return 0;                  // also not-a-number
    if (x >= 4294967296.0f) return kMaxU32;     // 2^32
    return static_cast<std::uint32_t>(x);
}

// Rounded half away from zero, then saturated.
inline std::uint32_t round_u32(float x) { return saturate_u32(std::round(x)); }
inline std::uint32_t ceil_u32(float x) { return saturate_u32(std::ceil(x)); }

inline std::uint32_t clamp_u32(std::uint64_t x) {
    return x > kMaxU32 ? kMaxU32 : static_cast<std::uint32_t>(x);
}

inline std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Products of two u32 always fit in 64 bits.
inline std::uint64_t mul_wide(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint64_t>(a) * b;
}

}  // namespace shared
