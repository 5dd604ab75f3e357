// The isometric view, a developer option: the world stays top-down in every system; just before
// transforms propagate, each drawn root entity's translation is swapped for its projected one,
// and the first schedule of the next frame puts the world translation back. The ground hangs
// under a turned and squashed plane entity instead.
#pragma once

#include "engine/app.hpp"
#include "engine/world.hpp"
#include "engine/entity.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"

namespace client::iso {

// Whether the isometric view is on: TOVEL_ISO is exactly "1" (never in a release build).
// Decided on first call, for the life of the process; safe from any thread.
[[nodiscard]] bool enabled();

// The entity under which the map view hangs its ground.
struct IsoPlane {
    engine::Entity turn;
};

// The world translation of an entity whose transform holds the projected one this frame.
struct WorldTranslation {
    engine::Vec3 t;
};

// Window position (logical pixels, origin top left, y down) of world (x, y) lifted by `lift`:
// from the world camera's and the canvas's transforms (the canvas's z scale is the shown zoom).
[[nodiscard]] engine::Vec2 label_position(float x, float y, float lift, const engine::Transform& world_camera,
                                          const engine::Transform& canvas, const engine::Window& window);

// The projection (post-update, last) and its undoing (first schedule); added by the plugin only
// while the view is on. An entity that leaves the projected set loses its saved translation.
void project_world(engine::World& world);
void restore_world(engine::World& world);

// Adds the plane always; the projection and its undoing only while the view is on. Add after
// the pixel camera's plugin.
struct IsoPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::iso
