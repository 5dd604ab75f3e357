#include "shared/market.hpp"

namespace shared::market {

std::uint32_t after_fee(std::uint32_t amount) {
    if (amount == 0) return 0;
    // In 64 bits: amount x 5 passes the u32 range from 858,993,460 up.
    const std::uint64_t fee = (std::uint64_t{amount} * 5 + 99) / 100;
    return static_cast<std::uint32_t>(amount - (fee < 1 ? 1 : fee));
}

}  // namespace shared::market
