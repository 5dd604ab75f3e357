// Two connection ends joined by a simulated wire that can lose, delay, reorder and duplicate
// payloads, stepped by hand with a fake clock.
#pragma once

#include <chrono>
#include <vector>

#include "net/conditioner.hpp"
#include "net/connection.hpp"

namespace net::testing {

struct Wire {
    LinkConditions conditions;
    double duplicate = 0;  // fraction of payloads delivered twice
    Conditioner a_to_b{conditions, 7}, b_to_a{conditions, 11};
    Random random{3};

    Wire(LinkConditions c, double dup) : conditions(c), duplicate(dup), a_to_b(c, 7), b_to_a(c, 11) {}

    void carry(std::vector<Bytes>& payloads, Conditioner& lane, Instant now) {
        for (const Bytes& p : payloads) {
            lane.push(p, now);
            if (random.unit() < duplicate) lane.push(p, now + std::chrono::milliseconds(3));
        }
        payloads.clear();
    }
};

// Steps both ends every `step`: write, carry, receive.
struct LinkPair {
    Connection a, b;
    Wire wire;
    Instant now{std::chrono::seconds(1)};
    std::uint32_t tick = 0;

    LinkPair(std::vector<ChannelConfig> channels, LinkConditions c = {}, double dup = 0)
        : a(channels), b(channels), wire(c, dup) {}

    void step(Duration step = std::chrono::milliseconds(16)) {
        std::vector<Bytes> out;
        a.write_packets(now, tick, out);
        wire.carry(out, wire.a_to_b, now);
        b.write_packets(now, tick, out);
        wire.carry(out, wire.b_to_a, now);
        now += step;
        ++tick;
        while (auto p = wire.a_to_b.pop(now)) (void)b.receive(*p, now);
        while (auto p = wire.b_to_a.pop(now)) (void)a.receive(*p, now);
    }
};

}  // namespace net::testing
