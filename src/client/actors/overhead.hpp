// Where an actor's overhead label goes: the world point lifted above the actor, seen through the
// world camera and the canvas, in interface pixels of the primary window.
#pragma once

#include <optional>

#include "client/world_view/iso.hpp"
#include "client/world_view/render.hpp"
#include "engine/app.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/node.hpp"

namespace client::overhead {

using Cameras = engine::Query<const engine::Transform, engine::With<render::WorldCamera>>;
using Canvases = engine::Query<const engine::Transform, engine::With<render::Canvas>>;
using Windows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;

// The projection of one frame; empty (nothing is placed) without exactly one world camera,
// canvas and primary window.
struct Projection {
    const engine::Transform* camera = nullptr;
    const engine::Transform* canvas = nullptr;
    const engine::Window* window = nullptr;
    float ui_scale = 1;

    static Projection of(Cameras& cameras, Canvases& canvases, Windows& windows, const engine::ui::UiScale* scale) {
        Projection p;
        if (cameras.count() == 1) for (const engine::Transform& t : cameras) p.camera = &t;
        if (canvases.count() == 1) for (const engine::Transform& t : canvases) p.canvas = &t;
        if (windows.count() == 1) for (const engine::Window& w : windows) p.window = &w;
        if (scale && scale->scale > 0) p.ui_scale = scale->scale;
        return p;
    }
    // The label point in interface pixels (origin top left), or none.
    std::optional<engine::Vec2> at(float x, float y, float lift) const {
        if (!camera || !canvas || !window) return std::nullopt;
        const engine::Vec2 p = iso::label_position(x, y, lift, *camera, *canvas, *window);
        return engine::Vec2{p.x / ui_scale, p.y / ui_scale};
    }
};

// Moves a label node so the point is `dx` right and `dy` below its top-left corner; written
// only when it moved.
inline void place(engine::Mut<engine::ui::Node>& node, engine::Vec2 point, float dx, float dy) {
    engine::ui::Node n = node.read();
    n.left = engine::ui::px(point.x - dx);
    n.top = engine::ui::px(point.y - dy);
    node.set_if_neq(n);
}

}  // namespace client::overhead
