// Cliff edges found in small cave sections, the strips' chaining rules, and the band's mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "client/world_view/cliffs.hpp"

using namespace client::cliffs;
using shared::world::GroundArea;
using shared::world::GroundKind;
using shared::world::GroundShape;
using shared::world::MapSection;
using shared::world::Rect;
using shared::world::WorldMap;

namespace {

// A 320 x 320 rock section with a CaveFloor chamber from (64, 64) to (256, 160); the rock goes
// on 160 units north of it.
WorldMap cave(GroundKind rock = GroundKind::CaveWall) {
    WorldMap w;
    w.sections.push_back({"cave", {{0, 0}, {320, 320}}, 1, 0.5f, shared::world::WallLook::Plaster, rock});
    w.ground.push_back({GroundKind::CaveFloor, {2, 2, 8, 5}});
    return w;
}

GroundShape polygon(GroundKind kind, float x0, float y0, float x1, float y1) {
    return {kind, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 0};
}

}  // namespace

TEST(CliffStrips, AChamberInRockHasOneStripAlongItsNorthernEdgeOnly) {
    const WorldMap w = cave();
    auto strips = find_strips(w, w.sections[0]);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].kind, GroundKind::CaveWall);
    const auto& p = strips[0].points;
    ASSERT_EQ(p.size(), 48u);  // one per 4-unit column across the 192-unit floor
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The edge refined between the samples at 160 (floor, its edge included) and 164; the
        // rock rises 160 units, so the run stops 40 above the edge.
        EXPECT_EQ(p[i], (CliffPoint{66 + 4 * static_cast<float>(i), 161, 201})) << i;
    }
}

TEST(CliffStrips, EdgesThatMakeNoCliff) {
    struct Case {
        const char* name;
        WorldMap world;
    };
    std::vector<Case> cases;
    {
        // Water right above the floor: the run's kind is Water; the rock above the water
        // starts nothing, water being cliff ground already.
        WorldMap w = cave();
        w.ground.push_back({GroundKind::Water, {2, 5, 8, 7}});
        cases.push_back({"water north of the floor", w});
    }
    {
        // Rock only 8 units deep before floor to the section's top.
        WorldMap w = cave();
        w.shapes.push_back(polygon(GroundKind::CaveFloor, 64, 168, 256, 330));
        cases.push_back({"rock 8 units deep", w});
    }
    {
        // A floor one column wide: its strip has one point.
        WorldMap w = cave();
        w.ground.clear();
        w.shapes.push_back(polygon(GroundKind::CaveFloor, 63, 64, 67, 160));
        cases.push_back({"one column", w});
    }
    {
        WorldMap w = cave();
        w.sections[0].base_ground = GroundKind::Grass;
        w.ground[0].kind = GroundKind::Dirt;
        cases.push_back({"no rock at all", w});
    }
    for (const Case& c : cases) EXPECT_TRUE(find_strips(c.world, c.world.sections[0]).empty()) << c.name;
}

TEST(CliffStrips, ShapesOverAreasDecideTheGroundAsTheWorldQueryDoes) {
    // A purple rock block standing in the floor, and a floor path cutting the rock above: the
    // sampler must pick the same kinds as ground_at.
    WorldMap w = cave();
    w.shapes.push_back(polygon(GroundKind::CaveWallPurple, 128, 100, 192, 180));
    w.shapes.push_back({GroundKind::CaveFloor, {{100, 150}, {100, 300}}, 8});
    auto strips = find_strips(w, w.sections[0]);
    for (const CliffStrip& s : strips)
        for (const CliffPoint& p : s.points) {
            EXPECT_TRUE(is_cliff_ground(w.ground_at(p.x, p.bottom))) << p.x << "," << p.bottom;
            EXPECT_FALSE(is_cliff_ground(w.ground_at(p.x, p.bottom - 1))) << p.x << "," << p.bottom;
            EXPECT_EQ(w.ground_at(p.x, p.bottom + 2), s.kind);
        }
    auto purple = std::count_if(strips.begin(), strips.end(), [](auto& s) { return s.kind == GroundKind::CaveWallPurple; });
    EXPECT_EQ(purple, 1);  // the block's southern face, 64 wide
}

TEST(CliffStrips, RunsContinueTheFirstMatchingOpenStripWithinTenUnits) {
    auto run = [](GroundKind k, float x, float bottom) { return CliffRun{k, {x, bottom, bottom + 20}}; };
    const GroundKind rock = GroundKind::CaveWall, purple = GroundKind::CaveWallPurple;
    StripChain chain;
    // Column 1 opens four strips: A (100), B (200), C (300), D purple (100).
    std::vector<CliffRun> c1{run(rock, 2, 100), run(rock, 2, 200), run(rock, 2, 300), run(purple, 2, 100)};
    chain.add_column(c1);
    // Column 2: 110 continues A (exactly 10); 210.5 is too far from B; 100 purple continues D.
    std::vector<CliffRun> c2{run(rock, 6, 110), run(rock, 6, 210.5f), run(purple, 6, 100)};
    chain.add_column(c2);
    // Column 3: two runs that could both continue A (110): the first takes it, the second opens
    // a new strip.
    std::vector<CliffRun> c3{run(rock, 10, 105), run(rock, 10, 115)};
    chain.add_column(c3);
    auto strips = std::move(chain).finish();
    // Finished in order: C and B after column 2, D and the one at 210.5 after column 3, then
    // the open A (3 points) and the one at 115; the strips of one point are dropped.
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].kind, purple);
    EXPECT_EQ(strips[0].points.size(), 2u);
    EXPECT_EQ(strips[1].kind, rock);
    ASSERT_EQ(strips[1].points.size(), 3u);
    EXPECT_EQ(strips[1].points[2].bottom, 105);
}

TEST(CliffStrips, TheLastOpenStripTakesTheContinuedOnesPlace) {
    // After column 1 the open list is [A 100, B 200, C 208]. In column 2 the run at 100 takes A
    // and C moves into its place: [C, B]. The run at 204 lies within 10 of both and continues C,
    // the first in that order; B, not continued, is finished with one point and dropped.
    auto run = [](float x, float bottom) { return CliffRun{GroundKind::CaveWall, {x, bottom, bottom + 20}}; };
    StripChain chain;
    std::vector<CliffRun> c1{run(2, 100), run(2, 200), run(2, 208)};
    std::vector<CliffRun> c2{run(6, 100), run(6, 204)};
    chain.add_column(c1);
    chain.add_column(c2);
    auto strips = std::move(chain).finish();
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].points[0].bottom, 100);
    EXPECT_EQ(strips[1].points[0].bottom, 208);
    EXPECT_EQ(strips[1].points[1].bottom, 204);
}

TEST(CliffBand, FullHeightFourPointsInAndTaperedAtTheEnds) {
    std::vector<CliffPoint> p;
    for (int i = 0; i < 12; ++i) p.push_back({2 + 4 * static_cast<float>(i), 161, 201});
    const Band band(p);
    EXPECT_FLOAT_EQ(band.face_top(5), 201);
    EXPECT_FLOAT_EQ(band.face_top(3), 161 + 40 * (0.3f + 0.7f * std::sqrt(3.5f / 4)));
    EXPECT_FLOAT_EQ(band.face_top(0), 161 + 40 * (0.3f + 0.7f * std::sqrt(0.5f / 4)));
    EXPECT_FLOAT_EQ(band.face_top(11), band.face_top(0));
    EXPECT_EQ(band.edge_heights(0, Band::Side::Left), (Band::Edge{161, band.face_top(0)}));
    EXPECT_EQ(band.edge_heights(4, Band::Side::Right), band.edge_heights(5, Band::Side::Left));
    EXPECT_FLOAT_EQ(band.edge_heights(0, Band::Side::Right).top, (band.face_top(0) + band.face_top(1)) / 2);

    // A step of 8 in the bottoms is smoothed over its neighbours.
    std::vector<CliffPoint> step{{2, 100, 140}, {6, 100, 140}, {10, 108, 148}, {14, 108, 148}};
    const Band stepped(step);
    EXPECT_FLOAT_EQ(stepped.smoothed_bottom(0), 100);
    EXPECT_FLOAT_EQ(stepped.smoothed_bottom(1), 102);
    EXPECT_FLOAT_EQ(stepped.smoothed_bottom(2), 106);
    EXPECT_FLOAT_EQ(stepped.smoothed_bottom(3), 108);
}

TEST(CliffMesh, AQuadPerPointFromThreeBelowTheEdgeWithThePictureOnTheBottom) {
    const WorldMap w = cave();
    auto strips = find_strips(w, w.sections[0]);
    ASSERT_EQ(strips.size(), 1u);
    const engine::Mesh mesh = build_mesh(strips);
    ASSERT_EQ(mesh.positions.size(), 48u * 4);
    ASSERT_EQ(mesh.uvs.size(), mesh.positions.size());
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    const auto& idx = std::get<std::vector<std::uint32_t>>(mesh.indices);
    ASSERT_EQ(idx.size(), 48u * 6);
    EXPECT_EQ(std::vector<std::uint32_t>(idx.begin() + 6, idx.begin() + 12), (std::vector<std::uint32_t>{4, 6, 5, 5, 6, 7}));
    for (const auto& n : mesh.normals) ASSERT_EQ(n, (engine::Vec3{0, 0, 1}));
    // Point 10 (x = 106), inside the full-height stretch: 158 to 201, the whole picture.
    const std::size_t v = 10 * 4;
    EXPECT_EQ(mesh.positions[v], (engine::Vec3{104, 158, 0}));
    EXPECT_EQ(mesh.positions[v + 1], (engine::Vec3{104, 201, 0}));
    EXPECT_EQ(mesh.positions[v + 2], (engine::Vec3{108, 158, 0}));
    EXPECT_FLOAT_EQ(mesh.uvs[v].x, 104.0f / 192);
    EXPECT_FLOAT_EQ(mesh.uvs[v].y, 1);
    EXPECT_NEAR(mesh.uvs[v + 1].y, 0, 1e-6);
    EXPECT_FLOAT_EQ(mesh.uvs[v + 2].x, 108.0f / 192);
    // The ends are lower; the band's bottom is level all along.
    EXPECT_LT(mesh.positions[1].y, 190);
    for (std::size_t i = 0; i < mesh.positions.size(); i += 2) ASSERT_EQ(mesh.positions[i].y, 158) << i;
}

TEST(CliffMesh, TextureColumnsWrapEvery192UnitsAlsoLeftOfTheOrigin) {
    CliffStrip s{GroundKind::CaveWall, {{-2, 0, 40}, {2, 0, 40}, {190, 0, 40}, {194, 0, 40}}};
    const engine::Mesh mesh = build_mesh(std::span(&s, 1));
    EXPECT_FLOAT_EQ(mesh.uvs[0].x, 188.0f / 192);  // x - 2 = -4
    EXPECT_FLOAT_EQ(mesh.uvs[2].x, 1.0f);          // its right edge reaches the seam
    EXPECT_FLOAT_EQ(mesh.uvs[4].x, 0);
    EXPECT_FLOAT_EQ(mesh.uvs[8].x, 188.0f / 192);
    EXPECT_FLOAT_EQ(mesh.uvs[10].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.uvs[12].x, 0);
}
