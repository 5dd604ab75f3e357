// The effects' small random generator: a 32-bit xorshift whose draws lie in [0, 1), kept per
// module with a fixed start so an effect is the same for the same events.
#pragma once

#include <cstdint>

namespace client::dice {

// Advances `state` (x ^= x << 13, x ^= x >> 17, x ^= x << 5) and returns (x >> 8) / 2^24.
inline float xorshift_unit(std::uint32_t& state) {
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

}  // namespace client::dice
