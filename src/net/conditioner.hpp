// Simulated link conditions applied to incoming payloads: added latency, uniform jitter of up
// to +-jitter, and a fraction of packets lost. Jitter reorders packets, as a real path can.
// Deterministic for a seed, so tests replay the same losses.
#pragma once

#include <cstdint>
#include <optional>
#include <queue>
#include <string_view>
#include <vector>

#include "net/connection.hpp"

namespace net {

struct LinkConditions {
    Duration latency{0};
    Duration jitter{0};
    float loss = 0;  // 0..1
    bool operator==(const LinkConditions&) const = default;
};

// The developer presets: "good" (40 ms, 6 ms, 0.002), "average" (100 ms, 15 ms, 0.02) and
// "poor" (200 ms, 30 ms, 0.1); any other name, in any other case or spacing, is none.
std::optional<LinkConditions> link_preset(std::string_view name);

// A small deterministic generator (SplitMix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)

private:
    std::uint64_t state_;
};

class Conditioner {
public:
    explicit Conditioner(LinkConditions conditions, std::uint64_t seed = 1) : conditions_(conditions), random_(seed) {}

    // Takes a payload arriving at `now`: dropped, or held until its delivery time.
    void push(ByteSpan payload, Instant now);
    // The next payload due at `now`, earliest first.
    std::optional<Bytes> pop(Instant now);
    const LinkConditions& conditions() const { return conditions_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    struct Held {
        Instant due;
        std::uint64_t order;
        Bytes bytes;
        bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    LinkConditions conditions_;
    Random random_;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held_;
    std::uint64_t arrivals_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace net
