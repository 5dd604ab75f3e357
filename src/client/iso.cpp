/*
 * Shows the flat world in an isometric view when TOVEL_ISO is "1", while other systems keep
 * working in plain world coordinates. Late in PostUpdate, project_world swaps the translation of
 * drawn root entities for the projected one and saves the world one in WorldTranslation; in First
 * of the next frame, restore_world puts it back. Code that moves such an entity must therefore run
 * between the two. The IsoPlane resource exists whether the view is on or off.
 */
#include "client/iso.hpp"

#include <cmath>
#include <numbers>
#include <optional>

#include "client/render.hpp"
#include "client/view_math.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/env.hpp"

namespace client::iso {

bool enabled() {
    static const bool on = shared::dev_env_var("TOVEL_ISO") == std::optional<std::string>("1");
    return on;
}

engine::Vec2 label_position(float x, float y, float lift, const engine::Transform& world_camera,
                            const engine::Transform& canvas, const engine::Window& window) {
    return view_math::label_position(x, y, lift, world_camera.translation.xy(), canvas.scale.z, window.logical_size(),
                                     enabled());
}

namespace {

using engine::Query;
using engine::With;
using engine::Without;

// The turn sits in a child so that it applies before the parent's stretch. With the view on, (1,
// 0) turns to (0.707, -0.707) and stretches to (2, -1), while (0, 1) ends at (2, 1).
void spawn_plane(engine::Commands commands) {
    bool on = enabled();
    auto plane = commands
                     .spawn(engine::Transform{}.with_scale(on ? engine::Vec3{2.828427f, 1.4142135f, 1} : engine::Vec3{1, 1, 1}),
                            engine::Visibility::Inherited)
                     .id();
    auto turn = commands
                    .spawn(engine::Transform{}.with_rotation(on ? -std::numbers::pi_v<float> / 4 : 0.0f),
                           engine::Visibility::Inherited, engine::ChildOf{plane})
                    .id();
    commands.insert_resource(IsoPlane{turn});
}

using Drawn = engine::Or<With<engine::Sprite>, With<engine::Mesh2d>, With<render::WorldCamera>, With<render::LightCamera>>;

// Takes roots only: a child already moves with its parent and would be shifted twice.
void project_world(Query<engine::Entity, engine::Transform, engine::Opt<const render::YSort>, Drawn,
                         Without<engine::ChildOf>, Without<render::Canvas>>
                       drawn,
                   Query<engine::Entity, With<WorldTranslation>> saved, engine::Commands commands) {
    std::vector<engine::Entity> projected;
    for (auto [e, t, key] : drawn) {
        engine::Vec3 world = t.read().translation;
        t->translation = view_math::iso_project(world, key ? std::optional<float>(key->key) : std::nullopt);
        commands.entity(e).insert(WorldTranslation{world});
        projected.push_back(e);
    }
    // One that left the set (it gained a parent, lost its sprite) keeps the world translation it
    // has now: the undoing must not pull it back to a stale one every frame.
    for (auto e : saved)
        if (std::find(projected.begin(), projected.end(), e) == projected.end()) commands.entity(e).remove<WorldTranslation>();
}

// Overwrites whatever was written to the translation since the projection.
void restore_world(Query<engine::Transform, const WorldTranslation> moved) {
    for (auto [t, saved] : moved) t->translation = saved.t;
}

}  // namespace

void IsoPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.add_systems(Schedule::Startup, spawn_plane);
    if (!enabled()) return;
    // The projection waits for the overlays and the camera to be placed, and precedes Propagate so
    // that this frame's global transforms are built from projected positions.
    app.add_systems(Schedule::First, restore_world)
        .add_systems(Schedule::PostUpdate, engine::systems(project_world)
                                               .after(render::DrawPhase::Overlays)
                                               .after(render::DrawPhase::Camera)
                                               .before(engine::SceneSystems::Propagate));
}

}  // namespace client::iso
