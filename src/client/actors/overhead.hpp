// Where an actor's overhead label goes: the world point lifted above the actor, seen through the
// world camera and the canvas, in interface pixels of the primary window.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "client/actors/player.hpp"
#include "client/ui_kit/ui_kit.hpp"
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

// Where the one local player stands; none without exactly one.
using LocalAt = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;
inline std::optional<shared::Vec2> local_at(LocalAt& players) {
    if (players.count() != 1) return std::nullopt;
    for (const shared::Position& p : players) return shared::Vec2{p.x, p.y};
    return std::nullopt;
}

// An absolute label node `width` px wide, its point `dy` below its top edge and centred across
// it; at the window's corner while there is no point yet.
inline engine::ui::Node label_node(float width, std::optional<engine::Vec2> point, float dy) {
    engine::ui::Node node;
    node.position = engine::ui::Position::Absolute;
    node.width = engine::ui::px(width);
    if (point) {
        node.left = engine::ui::px(point->x - width / 2);
        node.top = engine::ui::px(point->y - dy);
    }
    return node;
}

// Spawns an overhead label: a centred, shadowed text of the default font in `node`, in the world
// layer under the interface, with the extra components (its marker first).
template <class... Extra>
engine::Entity spawn_label(engine::Commands& commands, std::string text, float size, engine::ui::Colour colour,
                           engine::ui::Node node, Extra&&... extra) {
    return commands
        .spawn(std::forward<Extra>(extra)..., engine::ui::Text{std::move(text)}, engine::ui::TextFont{"", size},
               engine::ui::TextLayout{engine::ui::Justify::Centre, engine::ui::LineBreak::WordBoundary},
               engine::ui::TextColour{colour}, engine::ui::TextShadow{}, ui_kit::kWorldLayer, std::move(node))
        .id();
}

}  // namespace client::overhead
