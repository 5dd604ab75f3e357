// The game stand-in's outgoing conditions: per-client lanes of the layer's conditioner (loss,
// latency, jitter that reorders), duplication on top, and silence.
#include "game_parts.hpp"

namespace standins::game {

void ConditionedTransport::set_conditions(const SendConditions& c) {
    flush_due();
    conditions_ = c;
    // What is held leaves at once; new lanes carry the new conditions.
    for (auto& [id, lane] : lanes_)
        while (auto p = lane.pop(net::Instant::max())) inner_->send(id, *p);
    lanes_.clear();
}

void ConditionedTransport::update(double now_seconds) {
    if (silent_) return;  // not even the netcode keep-alives leave
    now_ = std::chrono::duration_cast<net::Instant>(std::chrono::duration<double>(now_seconds));
    inner_->update(now_seconds);
    flush_due();
}

void ConditionedTransport::send(std::uint64_t client_id, net::ByteSpan payload) {
    if (silent_) return;
    if (!conditions_.any()) return inner_->send(client_id, payload);
    auto lane = lanes_.find(client_id);
    if (lane == lanes_.end()) lane = lanes_.emplace(client_id, net::Conditioner(conditions_.link, lane_seed_++)).first;
    lane->second.push(payload, now_);
    if (duplicates_.unit() < conditions_.duplicate) lane->second.push(payload, now_);
    flush_due();
}

void ConditionedTransport::disconnect(std::uint64_t client_id) {
    lanes_.erase(client_id);
    inner_->disconnect(client_id);
}

void ConditionedTransport::flush_due() {
    for (auto& [id, lane] : lanes_)
        while (auto p = lane.pop(now_)) inner_->send(id, *p);
}

}  // namespace standins::game
