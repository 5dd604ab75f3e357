// The local player: the replicated player entity this client controls.
//
// PlayerPlugin adds the observer on_controlled, which runs when the networking layer marks the
// entity this client controls (every module that follows the player finds it by its marker),
// and follow_camera in PostUpdate's Camera stage, after the bodies are placed for the frame.
#pragma once

#include "client/common/local_player.hpp"
#include "client/world_view/render.hpp"
#include "engine/app.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/node.hpp"
#include "net/replication.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"

namespace client::player {

// Observer: the entity the networking layer marks as controlled by this client becomes the local
// player. The layer itself collects this client's input on it and draws it between ticks.
void on_controlled(engine::Trigger<engine::OnAdd<net::Controlled>> trigger, engine::Commands commands);

// Where the world camera looks for a player at `at`, a canvas of `canvas` pixels and the shown
// zoom (taken as at least 1): on the player, 16 units above the feet, held inside the player's
// region so no void shows, but never so far that the player's figure or name label (of
// `ui_scale` interface scale) leaves the view; snapped to the zoom's pixel grid. A region
// narrower than the view keeps its left (bottom) edge at the view's.
[[nodiscard]] shared::Vec2 camera_position(const shared::world::WorldMap& world, shared::Position at, shared::Vec2 canvas,
                                           float shown_zoom, float ui_scale = 1.0f);

// PostUpdate, Camera stage: the world camera follows the single local player (in the isometric
// view straight onto it). Does nothing without exactly one local player with a position.
void follow_camera(engine::Query<const shared::Position, engine::With<LocalPlayer>> players,
                   engine::OptRes<shared::world::WorldMap> world, engine::OptRes<render::PixelView> view,
                   engine::OptRes<engine::ui::UiScale> ui_scale,
                   engine::Query<engine::Transform, engine::With<render::WorldCamera>> cameras);

struct PlayerPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::player
