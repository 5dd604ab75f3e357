/*
 * Decides each payload's loss and delay once, on push, and keeps it in a queue sorted by due time
 * until pop is called late enough.
 */
#include "net/conditioner.hpp"

namespace net {

std::optional<LinkConditions> link_preset(std::string_view name) {
    using std::chrono::milliseconds;
    if (name == "good") return LinkConditions{milliseconds(40), milliseconds(6), 0.002f};
    if (name == "average") return LinkConditions{milliseconds(100), milliseconds(15), 0.02f};
    if (name == "poor") return LinkConditions{milliseconds(200), milliseconds(30), 0.1f};
    return std::nullopt;
}

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Conditioner::push(ByteSpan payload, Instant now) {
    if (conditions_.loss > 0 && random_.unit() < conditions_.loss) {
        ++dropped_;
        return;
    }
    Duration delay = conditions_.latency;
    if (conditions_.jitter.count() > 0) {
        double offset = (random_.unit() * 2 - 1) * static_cast<double>(conditions_.jitter.count());
        // The offset is uniform around zero: a draw of 0.75 with 6 ms of jitter adds 3 ms.
        delay += Duration(static_cast<Duration::rep>(offset));
    }
    // Jitter larger than the latency could otherwise make a payload due before it arrived.
    if (delay < Duration{0}) delay = Duration{0};
    held_.push({now + delay, arrivals_++, Bytes(payload.begin(), payload.end())});
}

std::optional<Bytes> Conditioner::pop(Instant now) {
    if (held_.empty() || held_.top().due > now) return std::nullopt;
    // top() is const, hence the cast; moving the bytes leaves `due` and `order` intact, which
    // pop() still compares.
    Bytes out = std::move(const_cast<Held&>(held_.top()).bytes);
    held_.pop();
    return out;
}

}  // namespace net
