/*
 * Keeps the client's clocks in step with the server and reruns ticks after a misprediction. In
 * PreUpdate, once packets are received, sync_time estimates the server's tick and steers the
 * simulation tick and clock speed. Checks may then file a tick through request_rollback, and
 * perform_rollback restores and replays from it last. The shared state lives in world resources.
 */
#include "net/prediction.hpp"

namespace net {
namespace {

using engine::World;

void sync_time(World& w) {
    auto& sync = w.resource_mut<TimeSync>();
    const Connection* connection = nullptr;
    for (const Link& link : w.query<const Link, engine::With<ClientMarker>, engine::With<Connected>>())
        if (link.connection && link.connection->peer_tick_heard() != Instant{}) connection = link.connection.get();
    if (!connection) return;
    Duration tick = tick_length(w);
    auto ticks = [&](Duration d) { return std::chrono::duration<double>(d) / std::chrono::duration<double>(tick); };
    Instant now = link_now(w);
    // Tick 100 heard 50 ms ago, with ticks of 20 ms, puts the server at 102.5 now.
    sync.server_tick = connection->peer_tick() + ticks(now - connection->peer_tick_heard());
    // Drawn time only moves forward: it follows the frame clock and leans towards the estimate,
    // so a late packet does not pull interpolated entities back.
    double estimate = sync.server_tick - ticks(TimeSync::kInterpolationDelay);
    double advanced = sync.interpolation_tick + ticks(w.resource<engine::Time>().delta);
    if (!sync.synced || std::abs(estimate - advanced) > TimeSync::kJumpTicks)
        sync.interpolation_tick = estimate;
    else
        sync.interpolation_tick = std::max(sync.interpolation_tick, advanced + 0.1 * (estimate - advanced));
    double target = sync.server_tick + ticks(connection->rtt()) + TimeSync::kMarginTicks;
    auto& sim = w.resource_mut<SimTick>();
    double error = target - sim.value;
    auto& clock = w.resource_mut<engine::VirtualTime>();
    if (!sync.synced || std::abs(error) > TimeSync::kJumpTicks) {
        sim.value = static_cast<std::uint32_t>(std::max(0.0, std::round(target)));
        sync.synced = true;
        clock.relative_speed = 1.0;
        return;
    }
    // A client one tick behind its target runs at 1.05 speed; from two ticks on, the change is
    // held at a tenth either way.
    clock.relative_speed = 1.0 + std::clamp(error * 0.05, -0.1, 0.1);
}

void perform_rollback(World& w) {
    auto& request = w.resource_mut<RollbackRequest>();
    // Taking the request also clears it, so it is served once even if the function returns early.
    auto from = std::exchange(request.from, std::nullopt);
    if (!from) return;
    std::uint32_t now = w.resource<SimTick>().value;
    if (*from > now) return;  // the check takes a value ahead of the client as it stands
    const PredictionSteps& steps = w.resource<PredictionSteps>();
    // These note what is shown now, so they must run before the restore steps overwrite the
    // components.
    for (auto before : steps.before) before(w);
    for (auto restore : steps.restore) restore(w, *from);
    std::uint32_t replay = std::min<std::uint32_t>(now - *from, w.resource<PredictionSettings>().max_rollback_ticks);
    // The engine replays its own ticks; ours run alongside, `now` being its latest.
    std::uint64_t engine_now = w.resource<engine::FixedTime>().tick;
    replay = static_cast<std::uint32_t>(std::min<std::uint64_t>(replay, engine_now > 0 ? engine_now - 1 : 0));
    // The restored tick itself is not rerun: from 47 with now at 50 replays 48, 49 and 50, and
    // from 50 replays nothing.
    for (std::uint32_t t = now - replay + 1; t <= now; ++t) {
        w.resource_mut<SimTick>().value = t;
        auto r = w.replay_fixed_tick(engine_now - (now - t));
        if (!r) engine::log::error("net", "cannot replay tick {}: {}", t, r.error());
    }
    w.resource_mut<SimTick>().value = now;
    auto& stats = w.resource_mut<PredictionStats>();
    ++stats.rollbacks;
    stats.ticks_replayed += replay;
}

}  // namespace

Duration tick_length(const World& w) { return w.resource<engine::FixedTime>().timestep; }

namespace detail {

void request_rollback(World& w, std::uint32_t tick) {
    auto& r = w.resource_mut<RollbackRequest>();
    // Several components may ask in one frame; the earliest tick wins, so one replay covers them
    // all.
    r.from = r.from ? std::min(*r.from, tick) : tick;
}

double correction_weight(const PredictionSettings& s, Duration elapsed) {
    return std::pow(static_cast<double>(s.correction_decay),
                    std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(s.correction_period));
}

}  // namespace detail

void PredictionPlugin::build(engine::App& app) const {
    app.configure_sets(engine::Schedule::PreUpdate,
                       engine::sets(NetSet::Receive, PredictionSet::Check, PredictionSet::Rollback).chain());
    app.add_systems(engine::Schedule::PreUpdate, engine::SystemConfigs(sync_time).in_set(PredictionSet::Check));
    app.add_systems(engine::Schedule::PreUpdate, engine::SystemConfigs(perform_rollback).in_set(PredictionSet::Rollback));
}

}  // namespace net
