// The player market's rules.
#pragma once

#include <cstdint>

namespace shared::market {

// What the seller receives from a sale at `amount` gold: the amount less a fee of 5%, rounded up
// and at least 1 gold. 0 for 0.
std::uint32_t after_fee(std::uint32_t amount);

}  // namespace shared::market
