// The local player marker follows the networking layer's controlled entity; the camera follows it.
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"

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
        // a corner: the view's corner at the region's, but moved past the edge as far as it
        // takes to show the whole figure (41 to either side, 50 above the feet, the label 55)
        {{10, 10}, 2, {289, 180}},
        {{990, 590}, 2, {711, 465}},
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

TEST(FollowCamera, ThePlayersFigureAndNameLabelStayWhollyInViewAtEveryEdgeOfTheRegion) {
    using namespace client::player;
    shared::world::WorldMap world;
    world.size = {2000, 1200};  // wider and taller than the view at zoom 1
    const float hw = shared::kBodyHalfWidth, hh = shared::kBodyHalfHeight;
    struct Case {
        const char* name;
        shared::Position at;  // as close to the edge as the body stands
        float zoom, ui_scale;
    } cases[] = {
        {"west", {hw, 600}, 2, 1},           {"east", {2000 - hw, 600}, 2, 1},    {"south", {1000, hh}, 2, 1},
        {"north", {1000, 1200 - hh}, 2, 1},  {"south-west", {hw, hh}, 3, 1},      {"north-east", {2000 - hw, 1200 - hh}, 3, 1},
        {"west, zoom 1", {hw, 600}, 1, 1},   {"west, large interface", {hw, 600}, 2, 2},
        {"north, large interface", {1000, 1200 - hh}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shared::Vec2 cam = camera_position(world, c.at, {1280, 720}, c.zoom, c.ui_scale);
        const float w = 640 / c.zoom, h = 360 / c.zoom, pixel = 1 / c.zoom;
        const float label_half = kLabelWidth / 2 * c.ui_scale / c.zoom;
        const float label_top = c.at.y + kLabelLift + kLabelRise * c.ui_scale / c.zoom;
        // figure and label, left right bottom top
        const float shown[4] = {c.at.x - std::max(kFigureHalfWidth, label_half), c.at.x + std::max(kFigureHalfWidth, label_half),
                                c.at.y - kFigureBelow, std::max(c.at.y + kFigureAbove, label_top)};
        EXPECT_GE(shown[0], cam.x - w - pixel / 2);
        EXPECT_LE(shown[1], cam.x + w + pixel / 2);
        EXPECT_GE(shown[2], cam.y - h - pixel / 2);
        EXPECT_LE(shown[3], cam.y + h + pixel / 2);
        // and the view goes past the region's edge no further than that takes
        EXPECT_LE(0 - (cam.x - w), std::max(0.0f, 0 - shown[0]) + pixel);
        EXPECT_LE(cam.x + w - 2000, std::max(0.0f, shown[1] - 2000) + pixel);
        EXPECT_LE(0 - (cam.y - h), std::max(0.0f, 0 - shown[2]) + pixel);
        EXPECT_LE(cam.y + h - 1200, std::max(0.0f, shown[3] - 1200) + pixel);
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
