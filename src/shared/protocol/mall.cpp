/*
 * Draws mall purchase request numbers from the clock and a shared counter.
 */
#include "shared/protocol/mall.hpp"

#include <atomic>
#include <chrono>

namespace shared::mall {

std::uint64_t next_request() {
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order is enough: the atomic increment alone gives concurrent callers different
    // values.
    std::uint64_t old = counter.fetch_add(1, std::memory_order_relaxed);
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return request_number(nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0, old);
}

}  // namespace shared::mall
