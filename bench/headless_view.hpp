// What the headless benchmarks of the world's overlays place their bars, labels and bodies by,
// though nothing is drawn: the world camera at (960, 600), the canvas, and a primary window of
// 1280 x 720. Include as "../headless_view.hpp".
#pragma once

#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "engine/world.hpp"

namespace bench {

inline void spawn_view(engine::World& w) {
    w.spawn(client::render::WorldCamera{}, engine::Transform::from_xyz(960, 600, 0));
    w.spawn(client::render::Canvas{}, engine::Transform{}.with_scale({1, 1, 2}));
    engine::Window window;
    window.physical_width = 1280;
    window.physical_height = 720;
    w.spawn(window, engine::PrimaryWindow{});
}

}  // namespace bench
