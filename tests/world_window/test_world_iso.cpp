// The isometric view in a real window (320 x 240, zoom 1): a marker drawn where the projection
// and the label position put it, and the ground hanging under the plane as a diamond twice as
// wide as high. The view is decided once a process from TOVEL_ISO, so these run in a test
// program of their own with it set; without it they are skipped.
#include <gtest/gtest.h>

#include "client/world_view/iso.hpp"
#include "client/world_view/view_math.hpp"
#include "window_shot.hpp"

using namespace world_window;

TEST(WorldIso, MarkerAndGroundLandWhereTheProjectionPutsThem) {
    if (!client::iso::enabled()) GTEST_SKIP() << "needs TOVEL_ISO=1";
    Shot shot = render(
        "iso",
        [](World& w) {
            auto& meshes = w.resource_mut<Assets<Mesh>>();
            auto& materials = w.resource_mut<Assets<Material>>();
            // A 40 x 40 square of ground under the plane.
            w.spawn(Mesh2d{meshes.add(Mesh::rectangle(40, 40))}, MeshMaterial2d{materials.add(Material::color(Srgba::rgb(0, 1, 0)))},
                    Transform{}, ChildOf{w.resource<client::iso::IsoPlane>().turn});
            // A 2 x 2 marker at world (20, 10), above the ground.
            w.spawn(Mesh2d{meshes.add(Mesh::rectangle(2, 2))}, MeshMaterial2d{materials.add(Material::color(Srgba::rgb(1, 0, 0)))},
                    Transform::from_xyz(20, 10, 5));
        },
        {.extend = [](App& app) { app.add_plugins(client::iso::IsoPlugin{}); }});
    // The isometric default zoom is 1; world (20, 10) projects to (60, -10): window (220, 130).
    EXPECT_EQ(client::view_math::iso_project({20, 10, 5}, std::nullopt), (Vec3{60, -10, 5}));
    Vec2 label = client::view_math::label_position(20, 10, 0, {0, 0}, 1, {320, 240}, true);
    EXPECT_EQ(label, (Vec2{220, 130}));
    EXPECT_TRUE(near(shot.at(220, 130), graded(1, 0, 0, v(220, 130))));
    EXPECT_TRUE(near(shot.at(219, 129), graded(1, 0, 0, v(219, 129))));
    // The square turned 45 degrees and squashed: a diamond reaching 80 to the sides, 40 up and down.
    for (auto [x, y] : {std::pair{160, 120}, {160 + 70, 120}, {160 - 70, 120}, {160, 120 - 34}, {160, 120 + 34}, {120, 135}})
        EXPECT_TRUE(near(shot.at(x, y), graded(0, 1, 0, v(x, y)))) << x << "," << y;
    for (auto [x, y] : {std::pair{160 + 86, 120}, {160, 120 - 46}, {160 + 60, 120 - 16}, {160 - 60, 120 + 16}})
        EXPECT_TRUE(near(shot.at(x, y), clear_at(x, y))) << x << "," << y;
}
