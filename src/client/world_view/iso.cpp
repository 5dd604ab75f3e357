/*
 * Decides once whether the world is shown isometrically, and if so bends only the drawn picture of
 * it. Each frame restore_world first puts the true translations back, the other systems then work
 * on those, and project_world saves them in WorldTranslation and writes the projected ones just
 * before propagation. The two must take turns: a second projection without a restore would save
 * the projected place as if it were the true one. The ground does not go through this; it gets its
 * slant from the scale and turn of two nested entities.
 */
#include "client/world_view/iso.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <numbers>
#include <optional>

#include "client/world_view/render.hpp"
#include "client/world_view/view_math.hpp"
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

void spawn_plane(engine::Commands commands) {
    bool on = enabled();
    auto plane = commands
                     .spawn(engine::Transform{}.with_scale(on ? engine::Vec3{2.828427f, 1.4142135f, 1} : engine::Vec3{1, 1, 1}),
                            engine::Visibility::Inherited)
                     .id();
    // The turn acts before the stretch because a child's transform applies first. With the view
    // on, a step of (1, 0) turns to (0.707, -0.707) and is stretched to (2, -1), and (0, 1)
    // becomes (2, 1). With it off both entities leave the ground as it is.
    auto turn = commands
                    .spawn(engine::Transform{}.with_rotation(on ? -std::numbers::pi_v<float> / 4 : 0.0f),
                           engine::Visibility::Inherited, engine::ChildOf{plane})
                    .id();
    commands.insert_resource(IsoPlane{turn});
}

// The light camera is projected like the world camera, so the light and height images line up
// with the world image.
using Drawn = engine::Or<With<engine::Sprite>, With<engine::Mesh2d>, With<render::WorldCamera>, With<render::LightCamera>>;

}  // namespace

void project_world(engine::World& world) {
    std::vector<std::pair<engine::Entity, engine::Vec3>> projected;
    for (auto [e, t, key] : world.query<engine::Entity, engine::Transform, engine::Opt<const render::YSort>, Drawn,
                                        Without<engine::ChildOf>, Without<render::Canvas>>()) {
        // Taken before the write below, as this copy is the only record of the world translation.
        engine::Vec3 at = t.read().translation;
        t->translation = view_math::iso_project(at, key ? std::optional<float>(key->key) : std::nullopt);
        projected.emplace_back(e, at);
    }
    // One that left the set (it gained a parent, lost its sprite) keeps the world translation it
    // has now: the undoing must not pull it back to a stale one every frame.
    std::vector<engine::Entity> left;
    for (engine::Entity e : world.query<engine::Entity, With<WorldTranslation>>())
        if (std::none_of(projected.begin(), projected.end(), [&](const auto& p) { return p.first == e; }))
            left.push_back(e);
    // Removal and insertion wait until both queries have been walked, so neither set changes under
    // its own loop.
    for (engine::Entity e : left) world.remove<WorldTranslation>(e);
    for (const auto& [e, at] : projected) world.insert(e, WorldTranslation{at});
}

void restore_world(engine::World& world) {
    for (auto [t, saved] : world.query<engine::Transform, const WorldTranslation>()) t->translation = saved.t;
}

namespace {
}  // namespace

void IsoPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.add_systems(Schedule::Startup, spawn_plane);
    if (!enabled()) return;
    app.add_systems(Schedule::First, restore_world)
        .add_systems(Schedule::PostUpdate, engine::systems(project_world)
                                               .after(render::DrawPhase::Overlays)
                                               .after(render::DrawPhase::Camera)
                                               .before(engine::SceneSystems::Propagate));
}

}  // namespace client::iso
