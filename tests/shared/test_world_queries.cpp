// Queries on the assembled world: ground layering, sections and regions, ground shape
// geometry, and the collision test with its grid, owner blockers and nearby copies.
#include <gtest/gtest.h>

#include <limits>

#include "shared/world.hpp"
#include "world_fixtures.hpp"

namespace shared::world {
namespace {

using world_fixtures::collision;
using world_fixtures::rect;

// Largest finite float, the expected distance when a shape has no edge to measure. At this size
// adding or subtracting 2 rounds back to the same value, so 2 - kF compares equal to -kF.
constexpr float kF = std::numeric_limits<float>::max();

GroundShape polygon(GroundKind k, std::vector<Vec2> pts) { return {k, std::move(pts), 0.0f}; }
// The width is the full width: a point 1 off the centre line of a path 4 wide is 4 / 2 - 1 = 1
// inside.
GroundShape path(GroundKind k, std::vector<Vec2> pts, float width) { return {k, std::move(pts), width}; }

// Distances are positive inside, zero on the edge and negative outside. The inputs give exact
// floats, so plain equality works: (5, 3) is 3 from the square's nearest side, and (-3, 0) is 3
// from the road's end, less half the width, giving -1.
TEST(GroundShapes, SignedDistance) {
    const GroundShape square = polygon(GroundKind::Water, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const GroundShape road = path(GroundKind::Dirt, {{0, 0}, {10, 0}}, 4);
    struct Case {
        const char* name;
        GroundShape shape;
        Vec2 at;
        float want;
    };
    // A lone path point forms no segment, so the nearest distance stays at kF. A lone polygon
    // point still counts as an edge of zero length: (3, 4) is 5 from the origin, negative because
    // nothing is inside.
    const std::vector<Case> cases = {
        {"inside a polygon", square, {5, 3}, 3},
        {"outside a polygon", square, {15, 5}, -5},
        {"on a polygon's edge", square, {10, 5}, 0},
        {"on a path", road, {5, 1}, 1},
        {"beside a path", road, {5, 3}, -1},
        {"beyond a path's end", road, {-3, 0}, -1},
        {"one-point path", path(GroundKind::Dirt, {{0, 0}}, 4), {0, 0}, 2 - kF},
        {"empty polygon", polygon(GroundKind::Water, {}), {0, 0}, -kF},
        {"one-point polygon", polygon(GroundKind::Water, {{3, 4}}), {0, 0}, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signed_distance(c.shape, c.at.x, c.at.y), c.want);
    }
}

TEST(GroundShapes, BoundsAndBlockingRects) {
    // The box grows by half the width plus the margin, 2 + 1 = 3 on every side.
    EXPECT_EQ(bounds(path(GroundKind::Dirt, {{0, 0}, {10, 20}}, 4), 1), rect(-3, -3, 13, 23));
    // Without points the box stays inverted, its minimum far above its maximum, and the margin
    // does not turn it round.
    const Rect empty = bounds(polygon(GroundKind::Water, {}), 2);
    EXPECT_EQ(empty.min.x, kF - 2);
    EXPECT_EQ(empty.max.y, -kF + 2);

    // a 16-unit square from (8, 8): two rows of two inside cells each
    EXPECT_EQ(blocking_rects(polygon(GroundKind::Water, {{8, 8}, {24, 8}, {24, 24}, {8, 24}})),
              (std::vector<Rect>{rect(8, 8, 24, 16), rect(8, 16, 24, 24)}));
    // a path 8 wide along y = 4 from x = 0 to 20: one row; the cell at x = -8 only touches it
    EXPECT_EQ(blocking_rects(path(GroundKind::Water, {{0, 4}, {20, 4}}, 8)), (std::vector<Rect>{rect(0, 0, 24, 8)}));
    EXPECT_TRUE(blocking_rects(polygon(GroundKind::Water, {})).empty());
}

// Sections a, b and c form a connected chain and d is isolated. The shared edges and overlaps are
// deliberate, since the tests ask which entry wins there.
WorldMap two_maps() {
    WorldMap w;
    w.sections = {{"a", rect(0, 0, 100, 100), 1, 0.5f, WallLook::Plaster, GroundKind::Grass},
                  {"b", rect(100, 0, 200, 100), 1, 0.5f, WallLook::Logs, GroundKind::CaveFloor},
                  {"c", rect(200, 100, 300, 200), 1, 0.5f, WallLook::Logs, GroundKind::Stones},
                  {"d", rect(500, 500, 600, 600), 1, 0.5f, WallLook::Logs, GroundKind::Void}};
    // Areas are given in tiles of 32 units, so these two meet at x = 32.
    w.ground = {{GroundKind::Dirt, {0, 0, 1, 1}}, {GroundKind::Cobblestone, {1, 0, 2, 1}}};
    // The two squares overlap from 50 to 60 on both axes.
    w.shapes = {polygon(GroundKind::Water, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}),
                polygon(GroundKind::Planks, {{50, 50}, {70, 50}, {70, 70}, {50, 70}})};
    w.size = {600, 600};
    w.pvp_areas = {rect(10, 10, 20, 20)};
    w.props = {{PropKind::Coach, {1, 2}}, {PropKind::Banner, {3, 4}}, {PropKind::Coach, {5, 6}}};
    return w;
}

// Ties go opposite ways: among areas and among shapes the later entry wins, but on a shared
// section edge the first section does. A point outside the sections falls back to grass.
TEST(WorldMap, GroundLayering) {
    const WorldMap w = two_maps();
    struct Case {
        const char* name;
        Vec2 at;
        GroundKind want;
    };
    const std::vector<Case> cases = {
        {"area", {5, 5}, GroundKind::Dirt},
        {"shared edge of two areas: the later", {32, 5}, GroundKind::Cobblestone},
        {"shape over area", {45, 45}, GroundKind::Water},
        {"later shape over earlier", {55, 55}, GroundKind::Planks},
        {"base of the section", {50, 90}, GroundKind::Grass},
        {"section edge: the first section", {100, 90}, GroundKind::Grass},
        {"second section", {150, 90}, GroundKind::CaveFloor},
        {"outside every section", {400, 400}, GroundKind::Grass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w.ground_at(c.at.x, c.at.y), c.want);
    }
    EXPECT_EQ(w.section_at(100, 50)->name, "a");
    // Outside the sections the result is null, so callers must check it before use.
    EXPECT_EQ(w.section_at(400, 400), nullptr);
}

TEST(WorldMap, RegionsPvpAndProps) {
    const WorldMap w = two_maps();
    // a and b share an edge, c touches b at a corner; d lies apart
    EXPECT_EQ(w.region_bounds(50, 50), rect(0, 0, 300, 200));
    // Starting from c gives the same box, although c reaches a only through b.
    EXPECT_EQ(w.region_bounds(250, 150), rect(0, 0, 300, 200));
    EXPECT_EQ(w.region_bounds(550, 550), rect(500, 500, 600, 600));
    // A point in no section gets the whole world, taken from size.
    EXPECT_EQ(w.region_bounds(400, 400), rect(0, 0, 600, 600));
    // Area edges are inclusive: (20, 10) is a corner of the area.
    EXPECT_TRUE(w.in_pvp_area(20, 10));
    EXPECT_FALSE(w.in_pvp_area(21, 10));
    EXPECT_EQ(w.coach_positions(), (std::vector<Vec2>{{1, 2}, {5, 6}}));
    EXPECT_EQ(w.banner_positions(), (std::vector<Vec2>{{3, 4}}));
}

TEST(WorldMap, TheMapThatListedAShape) {
    WorldMap w = two_maps();
    w.shapes.push_back(polygon(GroundKind::Dirt, {}));
    // Without the starts: the section holding the first point, none for a shape without points.
    EXPECT_EQ(w.shape_map(0), "a");
    EXPECT_EQ(w.shape_map(2), "");
    EXPECT_EQ(w.shape_map(9), "");
    // Map a listed shape 0, b none, c shapes 1 and 2, d none.
    w.shape_starts = {0, 1, 1, 3};
    EXPECT_EQ(w.shape_map(0), "a");
    // Shape 1 begins at (50, 50), inside a, yet c is the answer: once starts are present they
    // decide, not the position. Equal neighbouring starts mean a section listed nothing.
    EXPECT_EQ(w.shape_map(1), "c");
    EXPECT_EQ(w.shape_map(2), "c");
}

TEST(CollisionMap, Blocked) {
    // two sections side by side, a blocker near the grid's origin, an owner's house
    CollisionMap m = collision({rect(0, 0, 100, 100), rect(100, 0, 200, 100)}, {rect(50, 50, 60, 60), rect(150, 10, 160, 20)});
    // Here 3 is an owner id, unrelated to the 3 passed to blocked below.
    m.set_blockers(3, {rect(120, 70, 130, 80)});
    struct Case {
        const char* name;
        Vec2 at;
        bool want;
    };
    const std::vector<Case> cases = {
        {"open ground", {20, 20}, false},
        {"across the seam of two sections", {100, 30}, false},
        {"a corner off the ground", {3, 30}, true},
        {"touching a blocker's edge", {44, 55}, false},
        {"overlapping a blocker a little", {44.01f, 55}, true},
        {"left of the grid's origin, overlapping", {45, 47.5f}, true},
        {"below the grid's origin, clear", {30, 4}, false},
        {"an owner blocker", {125, 75}, true},
        {"touching an owner blocker", {136, 75}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box has half width 6 and half height 3. At (44, 55) its right side is exactly 50,
        // the blocker's edge, and touching is allowed. At (45, 47.5) the centre is left of both
        // blockers, but the box reaches (51, 50.5) and overlaps one.
        EXPECT_EQ(m.blocked(c.at.x, c.at.y, 6, 3), c.want);
    }
    // With no walkable ground even a box of zero size is blocked.
    EXPECT_TRUE(CollisionMap{}.blocked(0, 0, 0, 0));
}

TEST(CollisionMap, OwnerBlockersAndNearbyCopies) {
    CollisionMap m = collision({rect(0, 0, 1000, 1000)}, {rect(10, 10, 20, 20), rect(500, 500, 510, 510)});
    m.set_blockers(1, {rect(0, 0, 1, 1), rect(2, 2, 3, 3)});
    m.set_blockers(2, {rect(30, 30, 40, 40)});
    m.set_blockers(1, {rect(600, 600, 700, 700)});
    // Setting an owner's blockers drops its old ones and appends the new, so owner 1 now comes
    // after owner 2.
    EXPECT_EQ(m.owner_blockers, (std::vector<OwnerBlocker>{{2, rect(30, 30, 40, 40)}, {1, rect(600, 600, 700, 700)}}));
    m.set_blockers(1, {});
    EXPECT_EQ(m.owner_blockers, (std::vector<OwnerBlocker>{{2, rect(30, 30, 40, 40)}}));

    m.warps = {{rect(0, 0, 5, 5), {9, 9}}};
    // The copy keeps the walkable ground whole, leaves out the blocker at 500 and drops the warp
    // even though it lies inside the area. Its answers can therefore stand for the full map's only
    // near that area.
    const CollisionMap near = m.nearby(rect(0, 0, 100, 100));
    EXPECT_EQ(near.walkable, m.walkable);
    EXPECT_EQ(near.blockers, std::vector<Rect>{rect(10, 10, 20, 20)});
    EXPECT_EQ(near.owner_blockers, m.owner_blockers);
    EXPECT_TRUE(near.warps.empty());
    for (Vec2 p : std::vector<Vec2>{{15, 25}, {20, 15}, {35, 35}, {60, 60}}) {
        EXPECT_EQ(near.blocked(p.x, p.y, 6, 3), m.blocked(p.x, p.y, 6, 3)) << p.x << ", " << p.y;
    }
}

TEST(CollisionMap, BlockersTooFarApartToIndexAreStillTested) {
    CollisionMap m = collision({rect(-1e9f, -1e9f, 1e9f, 1e9f)}, {rect(0, 0, 10, 10), rect(5e6f, 5e6f, 5e6f + 10, 5e6f + 10)});
    EXPECT_FALSE(BlockerGrid::fits(m.blockers));
    // No grid is built for such a spread, so blocked has to find both blockers without one and
    // still report the open ground at (100, 100) as free.
    EXPECT_TRUE(m.grid().empty());
    EXPECT_TRUE(m.blocked(5, 5, 6, 3));
    EXPECT_TRUE(m.blocked(5e6f + 5, 5e6f + 5, 6, 3));
    EXPECT_FALSE(m.blocked(100, 100, 6, 3));

    m.blockers.push_back(rect(0, 0, std::numeric_limits<float>::infinity(), 1));
    EXPECT_FALSE(BlockerGrid::fits(m.blockers));
    // A spread of about 100,000 units still fits, so ordinary large worlds keep their grid.
    EXPECT_TRUE(BlockerGrid::fits({rect(0, 0, 10, 10), rect(100000, 100000, 100010, 100010)}));
}

TEST(CollisionMap, CopiesAndMovesKeepAnswering) {
    CollisionMap m = collision({rect(0, 0, 100, 100)}, {rect(40, 40, 60, 60)});
    EXPECT_TRUE(m.blocked(50, 50, 1, 1));  // builds the grid
    CollisionMap copy = m;
    CollisionMap moved = std::move(m);
    EXPECT_TRUE(copy.blocked(50, 50, 1, 1));
    EXPECT_TRUE(moved.blocked(50, 50, 1, 1));
    // A free spot is checked too, since a map that lost its walkable ground in the move would
    // answer blocked everywhere.
    EXPECT_FALSE(moved.blocked(20, 20, 1, 1));
    EXPECT_EQ(moved.grid().columns, 1);
}

}  // namespace
}  // namespace shared::world
