// Bounded reassembly of fragmented messages for one channel. A fragment's count is checked
// against kMaxFragments before anything is allocated, and the bytes held over all unfinished
// messages never pass the budget: a message that would exceed it is dropped (a reliable sender
// sends its fragments again later).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "net/packet.hpp"

namespace net {

class Reassembly {
public:
    static constexpr std::size_t kBudget = 2 * kMaxMessageSize;
    static constexpr std::size_t kMaxPending = 16;  // unfinished messages held at once

    // Adds one fragment; returns the whole message when this fragment completed it. A fragment
    // that contradicts earlier ones of its message (another count, a non-final fragment shorter
    // than kFragmentSize) drops that message.
    std::optional<Bytes> add(std::uint16_t message, std::uint16_t index, std::uint16_t count, ByteSpan bytes);
    void forget(std::uint16_t message);
    std::size_t held_bytes() const { return held_; }

private:
    struct Pending {
        std::uint16_t message = 0;
        std::uint16_t count = 0;
        std::uint16_t received = 0;
        std::vector<Bytes> parts;
        std::size_t bytes = 0;
    };
    void drop(std::size_t i);
    std::vector<Pending> pending_;
    std::size_t held_ = 0;
};

}  // namespace net
