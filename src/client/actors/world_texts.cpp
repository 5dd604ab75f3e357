// Keeping the world's texts apart and off the HUD, once every owner has placed its texts.
#include "client/actors/world_texts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "client/actors/overhead.hpp"
#include "client/common/floater.hpp"
#include "client/ui_kit/bubble.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "engine/ui/ui.hpp"

namespace client::world_texts {

namespace {

namespace ui = engine::ui;

constexpr float kGap = 2;
// Far off the window's left edge: where a world text waits while the world is covered. Every
// owner places its texts again each frame, so they come back by themselves.
constexpr float kOutOfSight = -100000;

using Texts = engine::Query<engine::Entity, ui::Node, const ui::ComputedNode, const ui::GlobalZIndex,
                            engine::Opt<const ui::ComputedText>, engine::Opt<const social_ui::Bubble>,
                            engine::Opt<const combat_ui::Floater>, engine::Opt<const ui::Text>>;

void keep_world_texts_apart(Texts texts, engine::Query<const ui::ComputedNode, engine::With<ui_kit::KeepClear>> hud,
                            engine::Query<const ui::ComputedNode, engine::With<ui_kit::CoversWorld>> covers,
                            overhead::LocalAt players, overhead::Cameras cameras, overhead::Canvases canvases,
                            overhead::Windows windows, engine::OptRes<ui::UiScale> ui_scale) {
    bool covered = false;
    for (const ui::ComputedNode& c : covers) covered = covered || c.visible;
    if (covered) {
        for (auto [e, node, computed, layer, laid, bubble, floater, text] : texts) {
            if (layer != ui_kit::kWorldLayer) continue;
            ui::Node n = node.read();
            n.left = ui::px(kOutOfSight);
            node.set_if_neq(n);
        }
        return;
    }
    const auto proj = overhead::Projection::of(cameras, canvases, windows, ui_scale ? &*ui_scale : nullptr);
    const auto at = overhead::local_at(players);
    const auto me = at ? proj.at(at->x, at->y, 0) : std::nullopt;

    // Floaters drift and fade on their own; bars carry no text.
    auto kept = [](const ui::Node& n, const ui::ComputedNode& computed, const ui::GlobalZIndex& layer, bool floats, bool has_text) {
        return layer == ui_kit::kWorldLayer && !floats && has_text && computed.visible && n.left.unit == ui::Val::Unit::Px &&
               n.top.unit == ui::Val::Unit::Px;
    };
    std::vector<ui_kit::RankedBox> boxes;
    for (auto [e, node, computed, layer, laid, bubble, floater, text] : texts) {
        const ui::Node& n = node.read();
        if (!kept(n, computed, layer, floater != nullptr, text != nullptr)) continue;
        const float width = computed.rect.width(), height = computed.rect.height();
        // A name's node is wider than its words; the words, centred in it, are what must not meet.
        const float words = laid ? std::min(width, laid->layout.width + 8) : width;
        ui_kit::TextBox box{n.left.value + (width - words) / 2, n.top.value, words, height};
        const float cx = box.left + box.width / 2, bottom = box.top + box.height;
        const float rank = me ? std::hypot(cx - me->x, bottom - me->y) : -bottom;
        // Bubbles settle after every name and sign and only rise: they sit over their speakers.
        boxes.push_back({box, bubble ? rank + 1e6f : rank, bubble ? ui_kit::Moves::Up : ui_kit::Moves::Either});
    }
    std::vector<ui_kit::TextBox> obstacles;
    for (const ui::ComputedNode& c : hud)
        if (c.visible) obstacles.push_back({c.rect.x0, c.rect.y0, c.rect.width(), c.rect.height()});
    // Texts stay inside the window (its height in interface pixels); none known, no edge.
    const float screen_height =
        proj.window ? proj.window->logical_size().y / proj.ui_scale : std::numeric_limits<float>::infinity();
    ui_kit::keep_clear(boxes, obstacles, kGap, screen_height > 0 ? screen_height : std::numeric_limits<float>::infinity());
    // The same walk again, in the same order, writing each box's settled top.
    std::size_t k = 0;
    for (auto [e, node, computed, layer, laid, bubble, floater, text] : texts) {
        if (!kept(node.read(), computed, layer, floater != nullptr, text != nullptr)) continue;
        ui::Node n = node.read();
        n.top = ui::px(boxes[k++].box.top);
        node.set_if_neq(n);
    }
}

}  // namespace

void WorldTextsPlugin::build(engine::App& app) const {
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(keep_world_texts_apart)
                                                      .after(render::DrawPhase::Overlays)
                                                      .before(engine::ui::UiSystems::Layout));
}

}  // namespace client::world_texts
