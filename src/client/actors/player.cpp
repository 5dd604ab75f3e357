// The local player's marker, put on the entity the networking layer says this client controls,
// and the world camera that follows it; the plugin that brings the input and the bodies.
#include "client/actors/player.hpp"

#include <algorithm>
#include <cmath>

#include "client/actors/player_body.hpp"
#include "client/actors/player_input.hpp"
#include "client/world_view/iso.hpp"

namespace client::player {

void on_controlled(engine::Trigger<engine::OnAdd<net::Controlled>> trigger, engine::Commands commands) {
    // The layer's input state and frame smoothing come with its own observers and records.
    commands.entity(trigger.target()).insert(LocalPlayer{});
}

shared::Vec2 camera_position(const shared::world::WorldMap& world, shared::Position at, shared::Vec2 canvas,
                             float shown_zoom, float ui_scale) {
    const float z = std::max(shown_zoom, 1.0f);
    const float s = ui_scale > 0 ? ui_scale : 1.0f;
    const shared::world::Rect region = world.region_bounds(at.x, at.y);
    // Held inside the region; when it is narrower than the view, its low edge wins.
    auto hold = [](float v, float lo, float hi, float half) {
        return std::min(std::max(v, lo + half), std::max(hi - half, lo + half));
    };
    // Then moved no further than it takes to show the whole player: a body can stand closer to
    // the region's edge than its figure and name label are wide, and those must not be cut.
    auto show = [](float v, float foot, float below, float above, float half) {
        const float lo = foot + above - half, hi = foot - below + half;
        return lo > hi ? (lo + hi) * 0.5f : std::clamp(v, lo, hi);
    };
    const float w = canvas.x * 0.5f / z, h = canvas.y * 0.5f / z;
    const float reach_x = std::max(kFigureHalfWidth, kLabelWidth * 0.5f * s / z);
    const float reach_up = std::max(kFigureAbove, kLabelLift + kLabelRise * s / z);
    const float x = show(hold(at.x, region.min.x, region.max.x, w), at.x, reach_x, reach_x, w);
    const float y = show(hold(at.y + 16.0f, region.min.y, region.max.y, h), at.y, kFigureBelow, reach_up, h);
    return {std::round(x * z) / z, std::round(y * z) / z};
}

void follow_camera(engine::Query<const shared::Position, engine::With<LocalPlayer>> players,
                   engine::OptRes<shared::world::WorldMap> world, engine::OptRes<render::PixelView> view,
                   engine::OptRes<engine::ui::UiScale> ui_scale,
                   engine::Query<engine::Transform, engine::With<render::WorldCamera>> cameras) {
    if (players.count() != 1) return;
    shared::Position at;
    for (const shared::Position& p : players) at = p;
    shared::Vec2 target{at.x, at.y};
    if (!iso::enabled()) {
        if (!world || !view) return;
        target = camera_position(*world, at, {static_cast<float>(view->width), static_cast<float>(view->height)},
                                 view->shown_zoom, ui_scale ? ui_scale->scale : 1.0f);
    }
    for (auto transform : cameras) {
        transform->translation.x = target.x;
        transform->translation.y = target.y;
    }
}

void PlayerPlugin::build(engine::App& app) const {
    detail::add_input_systems(app);
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(follow_camera).in_set(render::DrawPhase::Camera));
    app.add_observer(on_controlled);
    detail::add_body_systems(app);
}

}  // namespace client::player
