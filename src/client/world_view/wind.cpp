// The wind's formula and its per-frame system.
#include "client/world_view/wind.hpp"

#include <cmath>

#include "client/world_view/lighting.hpp"
#include "shared/env.hpp"

namespace client::wind {

engine::Vec2 wind_at(double world_clock) {
    // Seconds into the server's day; the formula works in 32-bit floats from here on.
    auto t = static_cast<float>(std::fmod(world_clock, 86'400.0));
    float angle = 0.35f + 0.7f * std::sin(t / 410.0f) + 0.25f * std::sin(t / 97.0f);
    float speed = 9.0f + 5.0f * std::sin(t / 260.0f);
    float gust = 1.0f + 0.35f * std::sin(t / 7.3f) * std::abs(std::sin(t / 3.1f));
    return engine::Vec2{std::cos(angle), std::sin(angle)} * (speed * gust);
}

namespace {
void blow(engine::Res<engine::Time> time, engine::OptRes<lighting::ClockOffset> offset, engine::ResMut<Wind> wind) {
    double clock = shared::unix_time() + (offset ? offset->seconds : 0.0);
    engine::Vec2 v = wind_at(clock);
    wind->velocity = v;
    wind->offset = wind.read().offset + v * time->delta_secs();
}
}  // namespace

void WindPlugin::build(engine::App& app) const {
    app.init_resource<Wind>().add_systems(engine::Schedule::PreUpdate, engine::systems(blow));
}

}  // namespace client::wind
