// Clicks on the world: the pointer's world point, what a click picks, and the goals it leaves.
#include <gtest/gtest.h>

#include <cmath>

#include "client/actors/fishing.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "client/world_view/view_math.hpp"
#include "hud_app.hpp"

namespace {

using namespace client::combat_ui;
using hud_app::HudApp;
using shared::Vec2;
using shared::combat::MobKind;
using shared::world::PropKind;

// Takes each point to the window and back under every mix of iso and zoom. The camera is off zero
// on both axes, so an inverse that left it out would miss by far more than the tolerance.
TEST(PointerRules, AWindowPointMapsBackToTheWorldPointDrawnThereWithAndWithoutIso) {
    const Vec2 points[] = {{0, 0}, {123.5f, -40}, {-300, 250}, {1000, 2000}};
    for (const bool iso : {false, true})
        for (const float zoom : {1.0f, 2.0f, 3.0f})
            for (const Vec2 p : points) {
                const engine::Vec2 camera{37, -12};
                const engine::Vec2 at = client::view_math::label_position(p.x, p.y, 0, camera, zoom, {1280, 720}, iso);
                const Vec2 back = world_point(at, camera, zoom, {1280, 720}, iso);
                EXPECT_NEAR(back.x, p.x, 1e-2f) << iso << " " << zoom;
                EXPECT_NEAR(back.y, p.y, 1e-2f) << iso << " " << zoom;
            }
}

TEST(PointerRules, TheApproachPointIsTenOutsideTowardsThePlayerAndStraightDownFromInside) {
    const shared::world::Rect r{{0, 0}, {20, 10}};
    // From (50, 5) the nearest point of the rectangle is (20, 5), and 10 more towards the player
    // gives (30, 5). A player inside is their own nearest point, so the result is 10 below them,
    // (10, -5), only 5 outside the edge.
    EXPECT_EQ(approach_point(r, {50, 5}), (Vec2{30, 5}));
    EXPECT_EQ(approach_point(r, {10, 5}), (Vec2{10, -5}));
    EXPECT_EQ(distance_to(r, {23, 14}), 5.0f);
    EXPECT_EQ(distance_to(r, {5, 5}), 0.0f);
}

TEST(PointerRules, OnlyFruitAndSacredTreesGiveAHint) {
    const auto map = harness::map_with({{PropKind::tree(shared::world::Tree::Sak), {0, 0}},
                                        {PropKind::tree(shared::world::Tree::Mamuang), {100, 0}},
                                        {PropKind::tree(shared::world::Tree::Pho), {200, 0}}});
    // This point is on the Sak tree, but that kind has no hint. The last two points test the side
    // of the pick area: 16 from the Pho tree still counts, 17 doesn't.
    EXPECT_EQ(tree_hint(map, {0, 20}), std::nullopt);
    EXPECT_EQ(tree_hint(map, {100, 69}), "gather.fruit_tree");
    EXPECT_EQ(tree_hint(map, {216, -6}), "gather.sacred_tree");
    EXPECT_EQ(tree_hint(map, {217, 0}), std::nullopt);
}

// Gives each test a fresh app with the player at the origin, so the world points in the tests are
// also offsets from the player.
struct Clicks : ::testing::Test {
    HudApp app;
    void SetUp() override {
        app.spawn_player({0, 0});
        app.frame();
        app.ready_loadout();
    }
    void click(Vec2 at) {
        app.pointer().move_to(HudApp::screen(at));
        app.pointer().press();
        app.pointer().release();
    }
};

TEST_F(Clicks, AnItemBeatsTheMonsterItLiesOnAndAMonsterBeatsAPlayerAroundIt) {
    const engine::Entity slime = app.spawn_mob(MobKind::Slime, {200, 0});
    const engine::Entity item = app.w().spawn(shared::Position{200, 0}, shared::items::GroundItem{});
    click({200, 8});
    ASSERT_TRUE(app.intent());
    EXPECT_EQ(*app.intent(), Intent{ItemIntent{item}});
    // This group stands on the other side of the player, away from the slime and the item. With
    // the wolf gone the same click finds the other player, and once our own PvP flag is removed it
    // picks no one, though the other's flag is still set.
    const engine::Entity wolf = app.spawn_mob(MobKind::Wolf, {-200, 0});
    const engine::Entity other = app.w().spawn(shared::Position{-200, 0}, shared::PlayerId{}, shared::combat::Health{100, 100},
                                               shared::pvp::PvpFlag{});
    app.w().insert(app.player, shared::pvp::PvpFlag{});
    click({-200, 20});
    EXPECT_EQ(*app.intent(), Intent{TargetIntent{wolf}});
    app.w().despawn(wolf);
    click({-200, 20});
    EXPECT_EQ(*app.intent(), Intent{TargetIntent{other}});
    app.w().remove<shared::pvp::PvpFlag>(app.player);
    click({-200, 20});  // no PvP on our side: walk there instead
    EXPECT_FALSE(app.intent());
    EXPECT_TRUE(app.w().resource<ClickMarker>().shown);
    (void)slime;
}

TEST_F(Clicks, TheClickMarkerTurnsIntoARedCrossWhenTheWalkerFindsNoWayEvenAfterItFaded) {
    click({300, 0});
    const ClickMarker marker = app.w().resource<ClickMarker>();
    ASSERT_TRUE(marker.shown);
    auto lines = [&] { return app.w().resource<engine::Gizmos>().last_frame(); };
    app.frame();
    EXPECT_EQ(lines().size(), static_cast<std::size_t>(engine::kEllipseSegments)) << "a ring";
    app.seconds(kMarkerLife + 0.1f);
    EXPECT_FALSE(app.w().resource<ClickMarker>().shown);

    // The walker gives up against a wall: the marker comes back, crossed.
    app.w().resource_mut<client::player::ClickMove>().no_way = marker.at;
    app.frames(2);
    ASSERT_EQ(lines().size(), 6u) << "two diagonals, three lines thick";
    for (const auto& l : lines()) {
        // The lines of one diagonal lie beside each other, so their middles may be up to half a
        // unit off in y, while x has to match.
        EXPECT_NEAR((l.a.x + l.b.x) / 2, marker.at.x, 1e-3f);
        EXPECT_NEAR((l.a.y + l.b.y) / 2, marker.at.y, 0.5f);
        EXPECT_GT(l.color.red, 2 * l.color.green) << "red";
    }
    app.seconds(kMarkerLife + 0.1f);
    EXPECT_TRUE(app.w().resource<ClickMarker>().shown) << "a cross stays longer than a ring";
    app.seconds(kNoWayMarkerLife);
    EXPECT_FALSE(app.w().resource<ClickMarker>().shown);
}

TEST_F(Clicks, ChoppingStartsAtSixteenFromTheTreeAndPickingUpAtTheFloatJustAbove28Point8) {
    shared::world::Rect bounds{{100, 0}, {110, 10}};
    app.intent() = TreeIntent{0, bounds};
    app.hold(Weapon::Axe);
    // Distance is taken to the rectangle's nearest point: from (83.99, 0) that is (100, 0), 16.01
    // away, so the player still walks, to 100 - 10 = 90. At 84 it is exactly 16 and the axe
    // strikes.
    app.w().get_mut<shared::Position>(app.player)->x = 100 - 16.01f;
    app.frame();
    EXPECT_TRUE(app.take_sent<shared::combat::Attack>().empty());
    EXPECT_EQ(app.walk(), (Vec2{90, 0}));  // 10 outside, on the player's side
    app.w().get_mut<shared::Position>(app.player)->x = 84;
    app.frame();
    const auto attacks = app.take_sent<shared::combat::Attack>();
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0].weapon, Weapon::Axe);
    EXPECT_TRUE(app.intent());  // until the tree is used up
    // The node's number matches the 0 in the tree goal, and that ends the goal; a strike alone
    // doesn't.
    app.w().spawn(shared::craft::DepletedNode{0});
    app.frame();
    EXPECT_FALSE(app.intent());

    const engine::Entity item = app.w().spawn(shared::Position{0, 0}, shared::items::GroundItem{});
    // Just beyond reach nothing is sent. Unlike chopping, a pick-up takes one message, so sending
    // it clears the goal.
    app.w().get_mut<shared::Position>(app.player)->x = 28.81f;
    app.intent() = ItemIntent{item};
    app.frame();
    EXPECT_TRUE(app.take_sent<shared::items::PickUp>().empty());
    app.w().get_mut<shared::Position>(app.player)->x = 28.8f;
    app.frame();
    EXPECT_EQ(app.take_sent<shared::items::PickUp>().size(), 1u);
    EXPECT_FALSE(app.intent());
}

TEST_F(Clicks, WithoutAPickUpSenderTheGoalStays) {
    // The item is within reach, so only the sender is lacking. Dropping the goal here would lose
    // the pick-up without a message ever leaving.
    app.w().remove<net::MessageSender<shared::items::PickUp>>(app.client());
    const engine::Entity item = app.w().spawn(shared::Position{10, 0}, shared::items::GroundItem{});
    app.intent() = ItemIntent{item};
    app.frames(3);
    EXPECT_EQ(*app.intent(), Intent{ItemIntent{item}});
}

TEST_F(Clicks, TheRodWalksToWaterCastsOnArrivalReelsWhileTheLineIsOutAndDropsTheCastWhenPutAway) {
    auto map = harness::map_with({});
    // Tiles are 32 units, so the water covers x 320 to 512 and y -96 to 96; (400, 0) and (450, 0)
    // lie in it, (0, 200) on land.
    map.ground.push_back({shared::world::GroundKind::Water, shared::TileRect{10, -3, 16, 3}});
    app.w().insert_resource(map);
    app.hold(Weapon::Rod);
    click({400, 0});
    ASSERT_TRUE(app.intent());
    EXPECT_EQ(*app.intent(), (Intent{FishIntent{{400, 0}}}));
    EXPECT_EQ(app.walk(), (Vec2{400, 0}));
    // The cast goes out 6 units short of the shore and 86 from the clicked point. The walk aims at
    // the water itself, so arrival has to be noticed before that point is reached.
    app.w().get_mut<shared::Position>(app.player)->x = 314;
    app.frame();
    const auto casts = app.take_sent<shared::craft::Cast>();
    ASSERT_EQ(casts.size(), 1u);
    EXPECT_EQ(casts[0].target, (Vec2{400, 0}));
    EXPECT_FALSE(app.intent());
    app.w().insert_resource(client::fishing::FishingView{.cast_out = true});
    click({0, 200});
    EXPECT_EQ(app.take_sent<shared::craft::Reel>().size(), 1u);
    app.w().insert_resource(client::fishing::FishingView{});
    click({450, 0});
    ASSERT_TRUE(app.intent());
    // The new goal was just seen waiting, so the change of weapon is what ends it.
    app.hold(Weapon::Sword);
    app.frame();
    EXPECT_FALSE(app.intent());
}

TEST_F(Clicks, ShiftWithTheButtonAttacksTowardsThePointerAsTheCooldownAllows) {
    app.window_event(engine::KeyboardInput{engine::KeyCode::ShiftLeft, engine::ButtonState::Pressed, false});
    app.pointer().move_to(HudApp::screen({100, 16}));
    app.pointer().press();
    app.frames(30);
    auto attacks = app.take_sent<shared::combat::Attack>();
    ASSERT_EQ(attacks.size(), 1u);
    // Aim is measured from 16 above the player's position, so a pointer at (100, 16) is straight
    // to the right. The target is a direction of length 1, not the point.
    EXPECT_EQ(attacks[0].target, (Vec2{1, 0}));
    app.seconds(0.6);
    EXPECT_EQ(app.take_sent<shared::combat::Attack>().size(), 1u);
    EXPECT_FALSE(app.walk());
    app.pointer().release();

    // While a text field has the keys, Shift is the field's, so a Shift-click attacks nothing: it is
    // a plain click, which walks.
    app.w().resource_mut<engine::InterfaceFocus>().typing = true;
    // Lets the cooldown run out first, so that it can't be the reason why no attack follows.
    app.seconds(1);
    app.window_event(engine::KeyboardInput{engine::KeyCode::ShiftLeft, engine::ButtonState::Pressed, false});
    app.pointer().press();
    app.frames(3);
    EXPECT_TRUE(app.take_sent<shared::combat::Attack>().empty());
    EXPECT_EQ(app.walk(), (Vec2{100, 16}));
}

TEST_F(Clicks, APressThatStartedOverAWindowNeverMovesThePlayer) {
    app.w().insert_resource(client::inventory_ui::PointerOverUi{true});
    app.pointer().move_to(HudApp::screen({100, 0}));
    app.pointer().press();
    // The press began over the window, and clearing the flag while the button is held doesn't hand
    // it to the world; that takes a release and a new press.
    app.w().insert_resource(client::inventory_ui::PointerOverUi{false});
    app.pointer().move_to(HudApp::screen({150, 0}));
    app.frames(3);
    EXPECT_FALSE(app.walk());
    app.pointer().release();
    app.pointer().press();  // a fresh press in the world walks
    EXPECT_EQ(app.walk(), (Vec2{150, 0}));
}

}  // namespace
