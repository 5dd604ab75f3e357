// The boss bar with its slam warnings, and the captions over war banners.
#include <gtest/gtest.h>

#include "client/hud/boss_ui.hpp"
#include "client/hud/territory_ui.hpp"
#include "hud_app.hpp"

namespace {

using client::boss_ui::BossBar;
using client::boss_ui::BossBarText;
using hud_app::HudApp;
using shared::combat::MobKind;
using shared::territory::Capture;
using shared::territory::TerritoryState;

// Tests the boss bar, the slam warnings and the war banner captions by placing entities or feeding
// server messages, running frames, and reading back texts, visibility, sounds and gizmo lines.
// Distances are tried exactly on the limit and a hundredth beyond it, so a change from an
// inclusive to an exclusive comparison fails. The caption and store functions are also called
// directly, without a plugin. After each change the frames must run before the display is read,
// since systems update it.
TEST(BossBar, ShowsForALivingTrollWithinFourHundredWithItsRoundedHealthAndPhase) {
    HudApp app;
    app.add_plugins(client::boss_ui::BossUiPlugin{});
    app.spawn_player({0, 0});
    // At 400 units the troll is just in range, and 1234.5 is the half that rounds up to 1235. It
    // has no BossPhase yet, which reads as phase 1.
    const engine::Entity troll = app.spawn_mob(MobKind::CaveTroll, {400, 0}, 1234.5f, 2000);
    app.frames(2);
    ASSERT_TRUE(app.visible(app.node<BossBar>()));
    EXPECT_EQ(app.text(app.node<BossBarText>()), "Cave Troll King — 1235/2000 · phase 1");
    app.w().insert(troll, shared::combat::BossPhase{2}, shared::combat::Health{1234.4f, 2000});
    app.frames(2);
    EXPECT_EQ(app.text(app.node<BossBarText>()), "Cave Troll King — 1234/2000 · phase 2");
    app.w().insert(troll, shared::Position{400.01f, 0});
    app.frames(2);
    EXPECT_FALSE(app.visible(app.node<BossBar>()));
    // Back at 10 units, well in range, so zero health is the sole reason left for hiding the bar.
    app.w().insert(troll, shared::Position{10, 0}, shared::combat::Health{0, 2000});
    app.frames(2);
    EXPECT_FALSE(app.visible(app.node<BossBar>()));
}

TEST(BossBar, ASlamIsMarkedByTwoEllipsesTheInnerClosingUntilItLandsWithItsSounds) {
    HudApp app;
    app.add_plugins(client::boss_ui::BossUiPlugin{});
    app.receive(shared::combat::BossSlam{100, 50, 80, 2});
    // A landing time that is not a number must leave neither a warning nor a sound, as the single
    // sound and the count of one below confirm.
    app.receive(shared::combat::BossSlam{0, 0, 80, std::nanf("")});  // would never land
    app.frame();
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("mob.cave_troll.attack", shared::Vec2{100, 50})});
    EXPECT_EQ(app.count<engine::With<client::boss_ui::SlamWarning>>(), 1u);
    // With the frame already run this makes 60 frames, one second of the two, so the inner ellipse
    // should have shrunk to 80 / 2 = 40.
    app.seconds(1.0 - 1.0 / 60);
    auto& lines = app.w().resource<engine::Gizmos>().last_frame();
    ASSERT_EQ(lines.size(), 64u);  // two 32-segment ellipses
    // The outer's rightmost point is the radius, the inner's half of it at half time.
    float outer = 0, inner = 0;
    // The outer ellipse's 32 lines come first. Subtracting the centre's x of 100 and taking the
    // largest value gives the radius.
    for (std::size_t i = 0; i < 32; ++i) outer = std::max(outer, lines[i].a.x - 100);
    for (std::size_t i = 32; i < 64; ++i) inner = std::max(inner, lines[i].a.x - 100);
    EXPECT_NEAR(outer, 80, 1e-3f);
    EXPECT_NEAR(inner, 40, 0.1f);
    app.clear_sounds();
    app.seconds(1.02);  // a frame's rounding past the two seconds
    EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("boss.slam", shared::Vec2{100, 50})});
    EXPECT_EQ(app.count<engine::With<client::boss_ui::SlamWarning>>(), 0u);
}

TEST(Territory, CaptionsReadTheBannersState) {
    harness::ClientApp app;
    const auto& lang = app.w().resource<shared::lang::Lang>();
    // A progress of 0.125 is 12.5%, which the caption rounds up to 13%.
    TerritoryState held{0, "Reeds", Capture{"Otters", 0.125f}, false};
    TerritoryState contested{0, std::nullopt, Capture{"Otters", 0.5f}, true};
    const std::string free = "War banner · unclaimed (a guild holding it 30 s takes it)";
    EXPECT_EQ(client::territory_ui::caption(lang, nullptr), free);
    EXPECT_EQ(client::territory_ui::caption(lang, &held), "War banner · held by Reeds\nOtters taking it: 13%");
    // While contested, the caption leaves out the capturing guild and its 50%.
    EXPECT_EQ(client::territory_ui::caption(lang, &contested), free + "\nContested!");
}

TEST(Territory, StatesBeyondTheWorldsBannersAreRefusedAndCaptionsShowWithin360) {
    client::territory_ui::Banners banners;
    // With two banners the valid indices are 0 and 1. The huge index must be turned down before
    // the list grows to fit it.
    EXPECT_FALSE(client::territory_ui::store(banners, TerritoryState{1u << 31, std::nullopt, std::nullopt, false}, 2));
    EXPECT_TRUE(banners.states.empty());
    EXPECT_TRUE(client::territory_ui::store(banners, TerritoryState{1, "Reeds", std::nullopt, false}, 2));
    // Storing index 1 first also makes room for index 0, which has had no state so far.
    EXPECT_EQ(banners.states.size(), 2u);

    HudApp app;
    app.add_plugins(client::territory_ui::TerritoryUiPlugin{});
    using shared::world::PropKind;
    app.w().insert_resource(harness::map_with({{PropKind::Banner, {0, 0}}, {PropKind::Banner, {1000, 0}}}));
    app.frames(2);  // the map arrives before the player does
    // The player stands exactly 360 from the first banner and 640 from the second, so the second
    // label stays hidden although its state is known.
    app.spawn_player({360, 0});
    app.receive(TerritoryState{1, "Reeds", std::nullopt, false});
    // Index 7 has no banner on this map, so the stored list must stay at two.
    app.receive(TerritoryState{7, "Nowhere", std::nullopt, false});
    app.frames(3);
    EXPECT_EQ(app.w().resource<client::territory_ui::Banners>().states.size(), 2u);
    auto label = [&](std::size_t i) {
        return app.node_where<client::territory_ui::BannerLabel>([i](const auto& l) { return l.index == i; });
    };
    EXPECT_TRUE(app.visible(label(0)));
    EXPECT_FALSE(app.visible(label(1)));
    // The banner at world (0, 0) is at window (640, 360), and the label is placed 120 to the left
    // and 102 above that point.
    EXPECT_EQ(app.w().get<engine::ui::Node>(label(0))->left, engine::ui::px(640 - 120));
    EXPECT_EQ(app.w().get<engine::ui::Node>(label(0))->top, engine::ui::px(360 - 78 - 24));
    app.w().insert(app.player, shared::Position{360.01f, 0});
    app.frames(2);
    EXPECT_FALSE(app.visible(label(0)));
}

}  // namespace
