// The local player marker follows the networking layer's controlled entity; the camera follows it.
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/player.hpp"

namespace {

using client::player::LocalPlayer;

TEST(LocalPlayer, TheControlledEntityAloneBecomesTheLocalPlayerUntilItGoes) {
    actors_app::ClientApp app;
    app.add_plugins(client::player::PlayerPlugin{});
    engine::World& w = app.world();
    const engine::Entity other = w.spawn(net::Replicated{}, net::Interpolated{});
    const engine::Entity mine = w.spawn(net::Replicated{});
    w.insert(mine, net::Predicted{}, net::Controlled{});
    app.update();
    EXPECT_NE(w.get<LocalPlayer>(mine), nullptr);
    EXPECT_EQ(w.get<LocalPlayer>(other), nullptr);

    w.despawn(mine);
    app.update();
    EXPECT_EQ(w.query<LocalPlayer>().count(), 0u);
}

// A world of 1000 x 600 without sections, so one region; a 1280 x 720 canvas at zoom 2 sees 640 x 360.
TEST(FollowCamera, HoldsTheViewInsideTheRegionAndSnapsToThePixelGrid) {
    shared::world::WorldMap world;
    world.size = {1000, 600};
    struct Case {
        shared::Position at;
        float zoom;
        shared::Vec2 expected;
    } cases[] = {
        {{500, 200}, 2, {500, 216}},              // free: on the player, 16 above the feet
        {{10, 10}, 2, {320, 180}},                // a corner: the view's corner at the region's
        {{990, 590}, 2, {680, 420}},
        {{500.3f, 200.3f}, 2, {500.5f, 216.5f}},  // half-pixel grid at zoom 2
        {{500, 200}, 0, {640, 360}},              // zoom taken as 1: the region is smaller than the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " zoom " << c.zoom);
        const shared::Vec2 got = client::player::camera_position(world, c.at, {1280, 720}, c.zoom);
        EXPECT_FLOAT_EQ(got.x, c.expected.x);
        EXPECT_FLOAT_EQ(got.y, c.expected.y);
    }
}

TEST(FollowCamera, ANarrowRegionKeepsItsLeftEdgeAtTheViewsEdgeAndZoomThreeSnapsToThirds) {
    shared::world::WorldMap world;
    world.size = {300, 2000};  // narrower than the 640 units a zoom-2 view shows
    const shared::Vec2 narrow = client::player::camera_position(world, {150, 1000}, {1280, 720}, 2);
    EXPECT_FLOAT_EQ(narrow.x, 320);  // left edge of the view on the region's left edge
    world.size = {3000, 3000};
    for (float x : {100.1f, 777.77f, 1234.5f}) {
        const shared::Vec2 got = client::player::camera_position(world, {x + 500, 1000.2f}, {1280, 720}, 3);
        EXPECT_NEAR(got.x * 3, std::round(got.x * 3), 1e-3) << x;
        EXPECT_NEAR(got.y * 3, std::round(got.y * 3), 1e-3) << x;
    }
}

}  // namespace
