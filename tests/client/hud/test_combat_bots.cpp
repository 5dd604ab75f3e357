// The combat display's developer bots on a fake clock.
#include <gtest/gtest.h>

#include "client/actors/fishing.hpp"
#include "client/actors/player_input.hpp"
#include "hud_app.hpp"

namespace {

using namespace client::combat_ui;
using hud_app::HudApp;
using shared::Vec2;
using shared::combat::MobKind;

// Each test begins with a player at the origin, one frame already run and the loadout made ready.
// A script is only a resource, so it acts from the next frame stepped. swings() takes the Attack
// messages out as it reads them, so each call reports only the strokes sent since the call before.
struct Bots : ::testing::Test {
    HudApp app;
    void script(std::string value) { app.w().insert_resource(client::player::parse_bot(value)); }
    void SetUp() override {
        app.spawn_player({0, 0});
        app.frame();
        app.ready_loadout();
    }
    std::vector<std::pair<Weapon, Vec2>> swings() {
        std::vector<std::pair<Weapon, Vec2>> out;
        for (const auto& a : app.take_sent<shared::combat::Attack>()) out.emplace_back(a.weapon, a.target);
        return out;
    }
};

TEST_F(Bots, SwingWithAWeaponSwingsItDownLeftRightUpASecondApartAndPlainSwingGoesThroughTheWeapons) {
    script("swing:AXE");
    // Strokes fall at about 0, 1, 2 and 3 s. Stopping at 3.9 s keeps the fifth out, and a first
    // stroke that waited a whole second would leave only three.
    app.seconds(3.9);
    // World y grows upwards, so down is {0, -1} and up is {0, 1}.
    EXPECT_EQ(swings(), (std::vector<std::pair<Weapon, Vec2>>{
                            {Weapon::Axe, {0, -1}}, {Weapon::Axe, {-1, 0}}, {Weapon::Axe, {1, 0}}, {Weapon::Axe, {0, 1}}}));
    // A second app gives the plain script a clock and a message queue of its own, so nothing from
    // the axe run is counted.
    HudApp plain;
    plain.spawn_player({0, 0});
    plain.w().insert_resource(client::player::parse_bot("swing"));
    // The rod's four strokes come at about 12, 14, 16 and 18 s, so 18.9 s just takes in the last
    // of the sixteen.
    plain.seconds(18.9);  // 12 one-second swings, then the rod's every two
    std::vector<Weapon> order;
    for (const auto& a : plain.take_sent<shared::combat::Attack>()) order.push_back(a.weapon);
    const std::vector<Weapon> expected = {Weapon::Sword, Weapon::Sword, Weapon::Sword, Weapon::Sword, Weapon::Axe, Weapon::Axe,
                                          Weapon::Axe,   Weapon::Axe,   Weapon::Bow,   Weapon::Bow,   Weapon::Bow, Weapon::Bow,
                                          Weapon::Rod,   Weapon::Rod,   Weapon::Rod,   Weapon::Rod};
    EXPECT_EQ(order, expected);
}

TEST_F(Bots, FightTargetsTheNearestLivingMonsterAndHitsOnlyInSwordReach) {
    script("fight");
    const engine::Entity far = app.spawn_mob(MobKind::Slime, {0, -300});
    const engine::Entity near = app.spawn_mob(MobKind::Slime, {60, 0});
    // The wolf lies closest of the three, so a choice by distance alone would pick it and fail the
    // next check.
    app.spawn_mob(MobKind::Wolf, {10, 0}, 0, 30);  // dead
    app.frame();
    EXPECT_EQ(app.w().resource<CurrentTarget>().entity, near);
    EXPECT_EQ(app.w().resource<HeldWeapon>().weapon, Weapon::Sword);
    EXPECT_TRUE(swings().empty());  // 60 > 40
    // Exactly 40 units away is still in reach: the limit is inclusive.
    app.w().get_mut<shared::Position>(near)->x = 40;
    app.frame();
    EXPECT_EQ(swings(), (std::vector<std::pair<Weapon, Vec2>>{{Weapon::Sword, {1, 0}}}));
    // Health 0 alone ends the slime as a target, with its entity still in the world. The bot then
    // takes the other one even though 300 units is far out of reach.
    app.w().insert(near, shared::combat::Health{0, 30});
    app.frame();
    EXPECT_EQ(app.w().resource<CurrentTarget>().entity, far);
}

TEST_F(Bots, ChopWalksBesideTheNearestStandingTreeThenChopsAndMovesOnWhenItIsUsedUp) {
    script("chop");
    using shared::world::PropKind;
    // The trees stand on opposite sides of the player, so the sign of the goal's x tells which one
    // was chosen.
    app.w().insert_resource(harness::map_with({{PropKind::OakTree, {200, 0}}, {PropKind::PineTree, {-400, 0}}}));
    app.frame();
    EXPECT_EQ(app.w().resource<HeldWeapon>().weapon, Weapon::Axe);
    const auto goal = app.w().resource<client::player::BotGoal>().at;
    ASSERT_TRUE(goal);
    const auto oak = shared::world::prop_bounds({PropKind::OakTree, {200, 0}});
    // The goal is measured from the edge of the tree's bounds on the player's side, not from its
    // position at x 200.
    EXPECT_NEAR(goal->x, oak.min.x - 10, 1e-3f);
    // 16 units from the edge is short of the goal point but close enough to strike, so the bot
    // swings and drops its goal in the same frame.
    app.w().get_mut<shared::Position>(app.player)->x = oak.min.x - 16;
    app.frame();
    EXPECT_EQ(swings().size(), 1u);
    EXPECT_FALSE(app.w().resource<client::player::BotGoal>().at);
    // The number is the prop's index in the map, here the oak. With it used up the goal moves to
    // the pine, at negative x.
    app.w().spawn(shared::craft::DepletedNode{0});
    app.frame();
    ASSERT_TRUE(app.w().resource<client::player::BotGoal>().at);
    EXPECT_LT(app.w().resource<client::player::BotGoal>().at->x, 0);
}

TEST_F(Bots, ChopSpelledWithACapitalDoesNothing) {
    script("Chop");
    // The oak is only 20 units away, so a bot that took this spelling would have the axe in hand
    // within these frames.
    app.w().insert_resource(harness::map_with({{shared::world::PropKind::OakTree, {20, 0}}}));
    app.frames(3);
    EXPECT_EQ(app.w().resource<HeldWeapon>().weapon, Weapon::Sword);
    EXPECT_TRUE(swings().empty());
}

TEST_F(Bots, FishFindsTheNearestWaterRetriesEverySecondWithoutAndReelsOnABite) {
    script("fish");
    app.w().insert_resource(harness::map_with({}));
    app.frame();
    EXPECT_FALSE(app.intent());
    auto map = harness::map_with({});
    map.ground.push_back({shared::world::GroundKind::Water, shared::TileRect{3, -1, 5, 1}});  // x 96 to 192
    app.w().insert_resource(map);
    // Just over a second, so one retry falls inside the wait and sees the new map.
    app.seconds(1.05);
    ASSERT_TRUE(app.intent());
    EXPECT_EQ(*app.intent(), (Intent{FishIntent{{96, 0}}}));
    // The nearest point of the water is wanted, not its middle: the rectangle spans y -32 to 32,
    // which holds the player's y of 0, so only x has to move, to the edge at 96.
    EXPECT_EQ(nearest_water({0, 0}, map), (Vec2{96, 0}));
    EXPECT_EQ(nearest_water({0, 0}, harness::map_with({})), std::nullopt);
    app.intent().reset();
    // The bite stays set to the end of the test, so only the bot's own spacing holds back a second
    // reel.
    app.w().insert_resource(client::fishing::FishingView{.cast_out = true, .bite = true});
    app.seconds(1.05);
    EXPECT_EQ(app.take_sent<shared::craft::Reel>().size(), 1u);
    app.seconds(1.5);
    EXPECT_TRUE(app.take_sent<shared::craft::Reel>().empty());  // two seconds between reels
}

TEST(SwingWeapon, NamesIgnoreAsciiCase) {
    EXPECT_EQ(swing_weapon("AXE"), Weapon::Axe);
    EXPECT_EQ(swing_weapon("Rod"), Weapon::Rod);
    EXPECT_EQ(swing_weapon(""), std::nullopt);
    // "bowl" begins with a weapon's name, so matching by prefix would wrongly accept it.
    EXPECT_EQ(swing_weapon("bowl"), std::nullopt);
}

}  // namespace

namespace {

TEST(NearestMobLog, F12LogsTheNearestLivingMonstersScreenPointAndNothingWithoutOne) {
    HudApp app;
    app.spawn_player({0, 0});
    std::vector<std::string> lines;
    // The sink keeps a reference to the local lines, so it has to be replaced before the test
    // returns. Only this target's lines are kept.
    engine::log::set_sink([&](engine::log::Level, std::string_view target, std::string_view text) {
        if (target == "combat_ui") lines.emplace_back(text);
    });
    const engine::Entity slime = app.spawn_mob(MobKind::Slime, {100, 0}, 0, 30);  // dead
    app.key(engine::KeyCode::F12);
    EXPECT_TRUE(lines.empty());
    app.w().insert(slime, shared::combat::Health{5, 30});
    app.spawn_mob(MobKind::Wolf, {300, 0});
    app.key(engine::KeyCode::F12);
    engine::log::set_sink({});
    // 740 is the window's middle, 640, plus the slime's x of 100. The wolf at 300 would have given
    // 940.
    EXPECT_EQ(lines, std::vector<std::string>{"nearest mob Slime on screen at 740 349"});
}

}  // namespace
