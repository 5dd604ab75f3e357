// Texts placed at world points (names over heads, plot and banner captions, speech bubbles,
// health bars over the hurt) against the interface, through the real layout, stacking and
// pointer: each of them stacks under the HUD and every open window whatever order the roots were
// made in, and a name that floats over a button leaves the button its click.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bag_app.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/hud/combat_systems.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/hud/territory_ui.hpp"
#include "client/panels/social_ui.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "net/entity_map.hpp"
#include "shared/protocol/chat.hpp"

namespace {

using namespace client;
using engine::Entity;
namespace ui = engine::ui;

// The bag windows, the quick bar and the combat display over a field with a plot, a banner, the
// field's characters, another player and a hurt slime, all near the local player.
struct WorldTexts : testing::Test {
    bag_app::BagApp app{{}, "Mali"};
    Entity me, ann;

    void SetUp() override {
        auto& map = app.w().resource_mut<shared::world::WorldMap>();
        ASSERT_FALSE(map.plots.empty());
        const auto& plot = map.plots[0].rect;
        const shared::Vec2 near{plot.min.x + 20, plot.min.y - 20};
        map.props.push_back({shared::world::PropKind::Banner, {near.x + 60, near.y}});
        app.w().spawn(engine::Transform{}, render::WorldCamera{});
        app.w().spawn(engine::Transform{}, render::Canvas{});
        app.add_plugins(combat_ui::CombatUiPlugin{}, player::PlayerPlugin{}, social_ui::SocialUiPlugin{},
                        housing_view::HousingViewPlugin{}, npc::NpcPlugin{}, territory_ui::TerritoryUiPlugin{});
        for (Entity e : app.w().query<Entity, engine::With<player::LocalPlayer>>()) me = e;
        app.w().insert(me, shared::Position{near.x, near.y}, shared::PlayerId{}, shared::combat::Health{100, 100},
                       shared::combat::Level{1, 0});
        app.frames(2);
        // Everything in the world arrives after the interface was made.
        app.remote(shared::housing::Plot{});
        ann = app.remote(shared::Position{near.x + 30, near.y}, shared::PlayerId{}, shared::PlayerName{"Ann"},
                         shared::combat::Health{40, 100});
        app.remote(shared::Position{near.x - 30, near.y}, shared::combat::MobKind::Slime, shared::combat::Health{5, 30});
        app.receive(shared::chat::ChatLine{shared::chat::LineKind::Say, "Ann", "hello", {}, net::to_wire(ann), false, false});
        app.frames(3);
    }

    // Where a node is in the drawing order of the last layout.
    std::size_t drawn_at(Entity e) {
        const auto& order = app.w().resource<ui::UiFrame>().order;
        return static_cast<std::size_t>(std::find(order.begin(), order.end(), e) - order.begin());
    }
    // Every node placed at a world point, with what it is.
    std::vector<std::pair<Entity, std::string>> world_texts() {
        std::vector<std::pair<Entity, std::string>> out;
        auto add = [&](std::vector<Entity> found, const char* what) {
            EXPECT_FALSE(found.empty()) << "no " << what << " to check";
            for (Entity e : found) out.emplace_back(e, std::string(what) + " \"" + app.text(e) + "\"");
        };
        add(app.nodes<player::NameLabel>(), "name label");
        add(app.nodes<npc::NpcLabel>(), "character's label");
        add(app.nodes<housing_view::PlotLabel>(), "plot label");
        add(app.nodes<territory_ui::BannerLabel>(), "banner caption");
        add(app.nodes<social_ui::Bubble>(), "speech bubble");
        add(app.nodes<combat_ui::OverheadBar>(), "health bar");
        return out;
    }
};

TEST_F(WorldTexts, EveryTextAtAWorldPointIsDrawnUnderTheHudAndTheOpenBag) {
    app.open_bag();
    app.frames(2);
    ASSERT_TRUE(app.visible(app.root(bag_app::WindowId::Bag)));
    const auto texts = world_texts();
    auto is_text = [&](Entity e) { return std::ranges::any_of(texts, [&](const auto& t) { return t.first == e; }); };
    // The interface: every other displayed root (the bag windows, the bag buttons, the quick
    // bar, the health numbers, the hint line, the tooltip).
    std::size_t first_interface = ~std::size_t{0};
    for (Entity e : app.w().resource<ui::UiFrame>().order)
        if (!app.w().parent(e) && !is_text(e)) first_interface = std::min(first_interface, drawn_at(e));
    ASSERT_NE(first_interface, ~std::size_t{0});
    for (const auto& [e, what] : texts) EXPECT_LT(drawn_at(e), first_interface) << "the " << what << " is drawn over the interface";
}

TEST_F(WorldTexts, ANameFloatingOverTheBagButtonLeavesTheButtonItsClick) {
    const Entity button = app.node<inventory_ui::BagButton>();
    const Entity label = app.node_where<player::NameLabel>([&](const player::NameLabel& l) { return l.owner == ann; });
    const ui::Rect b = app.rect(button), l = app.rect(label);
    // One window pixel is one world unit here: move Ann (her body, which her name follows) so
    // her name sits on the button's middle.
    auto& at = app.w().get_mut<engine::Transform>(ann)->translation;
    at.x += (b.x0 + b.x1) / 2 - (l.x0 + l.x1) / 2;
    at.y -= (b.y0 + b.y1) / 2 - (l.y0 + l.y1) / 2;
    app.frames(2);
    const ui::Rect moved = app.rect(label);
    ASSERT_TRUE(moved.contains({(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2})) << "the name covers the button";
    app.pointer().click(button);
    app.frame();
    EXPECT_TRUE(app.visible(app.root(bag_app::WindowId::Bag))) << "the click reached the bag button";
}

}  // namespace
