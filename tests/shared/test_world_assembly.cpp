// Building the world from its files: blocking ground, the order of the static blockers, seeded
// scatter placement, placing maps on the world plane, warps, the environment choices, load
// errors, and the sample world bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fixtures.hpp"
#include "shared/world.hpp"
#include "world_fixtures.hpp"

namespace shared::world {
namespace {

using world_fixtures::Files;
using world_fixtures::rect;

// A text that does not parse is reported, then replaced by a default MapFile so that the calling
// test runs on. ADD_FAILURE is used because the ASSERT macros cannot stand in a function that
// returns a value.
MapFile map(const std::string& text) {
    auto parsed = parse_map_file(text);
    if (!parsed.ok()) ADD_FAILURE() << parsed.error().text() << "\n" << text;
    return parsed.ok() ? *parsed : MapFile{};
}

MapPiece build(const std::string& text) { return build_map(map(text), BuildingTable{}); }

// Listed props come first in piece.props and the scattered ones follow. The caller passes the
// length of the map's own props list, which must not exceed the size of piece.props.
std::vector<PropSpawn> scattered(const MapPiece& piece, std::size_t listed) {
    return {piece.props.begin() + static_cast<std::ptrdiff_t>(listed), piece.props.end()};
}

TEST(BuildMap, BlockingBaseGroundMergesEqualRunsOfConsecutiveRows) {
    // 8 x 4 cells of rock; the left half is floor, and a floor square fills the top right
    // corner from x = 48: rows 0 and 8 are rock from 32 to 64, rows 16 and 24 from 32 to 48.
    const MapPiece piece = build(R"(MapFile(size: (2, 1), base_ground: CaveWall, spawn: (0, 0),
        ground: [GroundArea(kind: CaveFloor, area: (0, 0, 1, 1))],
        shapes: [GroundShape(kind: CaveFloor, points: [(1.5, 0.5), (2, 0.5), (2, 1), (1.5, 1)])]))");
    // Tiles are 32 units, so the map is 64 x 32 units and is tested in cells of 8. The rows at y =
    // 0 and 8 have the same rock run and become one rectangle 16 high; the shape shortens the run
    // from y = 16 on, which starts a second rectangle.
    EXPECT_EQ(piece.blockers, (std::vector<Rect>{rect(32, 0, 64, 16), rect(32, 16, 48, 32)}));
}

TEST(BuildMap, StaticBlockersInTheirOrder) {
    const MapPiece piece = build(R"(MapFile(size: (10, 10), base_ground: Grass, spawn: (0, 0),
        ground: [GroundArea(kind: Water, area: (5, 5, 4, 4)), GroundArea(kind: Dirt, area: (0, 0, 1, 1))],
        shapes: [
            GroundShape(kind: Water, points: [(1, 1), (1.5, 1), (1.5, 1.5), (1, 1.5)]),
            GroundShape(kind: Grass, points: [(4, 4), (5, 4), (5, 5), (4, 5)]),
        ],
        walls: [(3, 2, 2, 1)],
        props: [PropSpawn(kind: Well, pos: (200, 100)), PropSpawn(kind: Fern, pos: (10, 10)), PropSpawn(kind: MineDoor, pos: (0, 300))],
        npcs: [NpcSpawn(kind: Guard, pos: (50, 60))],
        plots: [PlotSpawn(key: "A", at: (1, 2), size: Medium)],
        pvp_areas: [(1, 1, 0, 0)]))");
    // The order is area, shape, wall, prop, NPC, and the comparison fails if two groups trade
    // places. The grass shape over the water area does not open it again. The water shape stays in
    // rows of 8 units, unlike base ground, whose equal rows merge. The mine door at x = 0 reaches
    // x = -36, so blockers are not clipped to the map. Corners written larger first, such as (5,
    // 5, 4, 4), come out sorted.
    EXPECT_EQ(piece.blockers, (std::vector<Rect>{
                                  rect(128, 128, 160, 160),                          // water area, under a grass shape
                                  rect(32, 32, 48, 40), rect(32, 40, 48, 48),        // water shape, in rows
                                  rect(64, 32, 96, 64),                              // wall
                                  rect(182, 100, 218, 118),                          // well
                                  rect(-36, 300, -18, 312), rect(18, 300, 36, 312),  // mine door
                                  rect(43, 60, 57, 68),                              // guard
                              }));
    EXPECT_EQ(piece.walls, std::vector<Rect>{rect(64, 32, 96, 64)});
    EXPECT_EQ(piece.size, (Vec2{320, 320}));
    EXPECT_EQ(piece.pvp_areas, std::vector<Rect>{rect(0, 0, 32, 32)});
    ASSERT_EQ(piece.plots.size(), 1u);
    // A plot's corner is given in tiles and its side follows from the size: (1, 2) becomes (32,
    // 64), and Medium adds 256 units, or 8 tiles, on both axes.
    EXPECT_EQ(piece.plots[0].rect, rect(32, 64, 288, 320));
    // shapes come out in world units
    EXPECT_EQ(piece.shapes[0].points[2], (Vec2{48, 48}));
}

TEST(Scatter, GeneratorAndPlacementReproduceBitForBit) {
    // These are the known first outputs of SplitMix64 for seed 0. They are checked first because a
    // wrong generator would also upset the positions below.
    SplitMix64 rng{0};
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(rng.next(), 0x06C45D188009454Full);

    // Worked out independently: 14 candidates, two turned away by the well's spacing and collider.
    const MapPiece piece = build(R"(MapFile(size: (10, 10), base_ground: Grass, spawn: (0, 0),
        props: [PropSpawn(kind: Well, pos: (160, 160))],
        scatter: [Scatter(kinds: [(Bush, 1), (Fern, 1)], area: (0, 0, 10, 10), count: 12, seed: 42)]))");
    const PropKind B = PropKind::Bush, F = PropKind::Fern;
    // The order counts as much as the values: the candidates come from one seeded sequence, so an
    // extra or missing draw shifts what follows. The two rejected candidates do not use up any of
    // the 12 requested props.
    const std::vector<std::pair<PropKind, Vec2>> want = {
        {B, {237, 51}}, {B, {110, 12}}, {F, {70, 256}},  {B, {198, 66}},  {F, {65, 33}},   {B, {30, 220}},
        {F, {23, 192}}, {F, {24, 89}},  {F, {251, 301}}, {F, {253, 269}}, {F, {250, 204}}, {F, {29, 170}}};
    auto got = scattered(piece, 1);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].first) << i;
        EXPECT_EQ(got[i].pos, want[i].second) << i;
    }
    // each bush's collider joins the blockers as it is placed
    EXPECT_EQ(piece.blockers.size(), 1u + 4u);
    // The well holds index 0, so index 1 is the first bush: its position (237, 51) gives 227 to
    // 247 across and 8 units down from y = 51. The ferns add no blockers.
    EXPECT_EQ(piece.blockers[1], rect(227, 51, 247, 59));

    // Weights that sum to 0 leave no kind to choose, and a count of 0 asks for nothing; both give
    // a map without props.
    for (const char* empty : {"kinds: [(Bush, 0), (Fern, 0)], area: (0, 0, 10, 10), count: 5, seed: 1",
                              "kinds: [(Bush, 1)], area: (0, 0, 10, 10), count: 0, seed: 1"}) {
        EXPECT_TRUE(build(std::string("MapFile(size: (10, 10), base_ground: Grass, spawn: (0, 0), scatter: [Scatter(") +
                          empty + ")])")
                        .props.empty())
            << empty;
    }
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Scatter, SpacingExclusionAndBudget) {
    // large trees keep 88 from each other
    auto trees = build(R"(MapFile(size: (20, 20), base_ground: Grass, spawn: (0, 0),
        scatter: [Scatter(kinds: [(Tree(YangNa), 1)], area: (0, 0, 20, 20), count: 40, seed: 7)]))");
    ASSERT_GE(trees.props.size(), 10u);
    // With no pair to compare this stays at 1e9, and the upper check below fails.
    float nearest = 1e9f;
    for (std::size_t i = 0; i < trees.props.size(); ++i) {
        for (std::size_t j = i + 1; j < trees.props.size(); ++j) nearest = std::min(nearest, distance(trees.props[i].pos, trees.props[j].pos));
    }
    // The lower bound is the rule itself. The upper bound shows that spacing is what limits the
    // trees: if they stood far apart anyway, the lower check would pass whatever the spacing.
    EXPECT_GE(nearest, 88.0f);
    EXPECT_LT(nearest, 100.0f);

    // decor keeps the well's 24, the larger radius; listed props stay where they are, however close
    auto decor = build(R"(MapFile(size: (20, 20), base_ground: Grass, spawn: (0, 0),
        props: [PropSpawn(kind: Well, pos: (320, 320)), PropSpawn(kind: Well, pos: (323, 320))],
        scatter: [Scatter(kinds: [(Decor(1), 1)], area: (8, 8, 12, 12), count: 200, seed: 9)]))");
    // The two wells stand 3 units apart, far inside the 24 that scattered props must keep, and the
    // second has not moved.
    EXPECT_EQ(decor.props[1].pos, (Vec2{323, 320}));
    float to_well = 1e9f;
    for (const PropSpawn& p : scattered(decor, 2)) to_well = std::min(to_well, distance(p.pos, {320, 320}));
    EXPECT_GE(to_well, 24.0f);
    EXPECT_LT(to_well, 28.0f);

    // a candidate on the excluded rectangle's edge is turned away
    auto excluded = build(R"(MapFile(size: (2, 1), base_ground: Grass, spawn: (0, 0),
        scatter: [Scatter(kinds: [(Tuft, 1)], area: (0, 0, 2, 1), exclude: [(0, 0, 1, 1)], count: 40, seed: 3)]))");
    ASSERT_FALSE(excluded.props.empty());
    // The excluded tile ends at x = 32 and the comparison is strict, so a prop at exactly 32 fails
    // the test.
    for (const PropSpawn& p : excluded.props) EXPECT_GT(p.pos.x, 32.0f);

    // what does not fit stops after 30 attempts per requested prop
    auto wells = build(R"(MapFile(size: (1, 1), base_ground: Grass, spawn: (0, 0),
        scatter: [Scatter(kinds: [(Well, 1)], area: (0, 0, 1, 1), count: 10, seed: 5)]))");
    // Ten requested wells allow 300 attempts. The first candidate has nothing to collide with, but
    // ten wells 24 units apart cannot fit in a square of 32 x 32, so placement has to give up
    // short of the count.
    EXPECT_GE(wells.props.size(), 1u);
    EXPECT_LT(wells.props.size(), 10u);
}

TEST(Scatter, KeepsOffBlockingGroundAndPaths) {
    // cave: all four points 16 units around a candidate must be floor as well
    auto cave = build(R"(MapFile(size: (10, 10), base_ground: CaveWall, spawn: (0, 0),
        ground: [GroundArea(kind: CaveFloor, area: (2, 2, 8, 8))],
        scatter: [Scatter(kinds: [(GlowMushrooms, 1)], area: (0, 0, 10, 10), count: 60, seed: 11)]))");
    ASSERT_GE(cave.props.size(), 20u);
    // The floor is a square from 64 to 256 on both axes, so x and y can share one minimum and one
    // maximum. Taking off 16 units at each side leaves 80 to 240.
    float low = 1e9f, high = -1e9f;
    for (const PropSpawn& p : cave.props) {
        low = std::min({low, p.pos.x, p.pos.y});
        high = std::max({high, p.pos.x, p.pos.y});
    }
    EXPECT_GE(low, 80.0f);
    EXPECT_LE(high, 240.0f);
    EXPECT_LT(low, 90.0f);

    // grass: 16 units from a water shape, but only off a water area
    auto pond = build(R"(MapFile(size: (10, 6), base_ground: Grass, spawn: (0, 0),
        ground: [GroundArea(kind: Water, area: (6, 2, 8, 4))],
        shapes: [GroundShape(kind: Water, points: [(2, 2), (4, 2), (4, 4), (2, 4)])],
        scatter: [Scatter(kinds: [(GlowMushrooms, 1)], area: (0, 0, 10, 6), count: 200, seed: 13)]))");
    const Rect area = rect(192, 64, 256, 128);
    // Works as a flag: 0 once a prop is found in the 16-unit band round the water area, 1e9 as
    // long as none is.
    float near_area = 1e9f;
    for (const PropSpawn& p : pond.props) {
        // The signed distance is negative outside the shape, so at most -16 means at least 16
        // units away from its edge.
        EXPECT_LE(signed_distance(pond.shapes[0], p.pos.x, p.pos.y), -16.0f) << p.pos.x << ", " << p.pos.y;
        EXPECT_FALSE(area.contains(p.pos)) << p.pos.x << ", " << p.pos.y;
        if (!area.contains(p.pos)) near_area = std::min(near_area, area.grown(16, 16).contains(p.pos) ? 0.0f : 1e9f);
    }
    EXPECT_EQ(near_area, 0.0f) << "nothing stands within 16 units of the water area";

    // off_paths keeps props that many tiles from a dirt path's edge
    auto road = build(R"(MapFile(size: (10, 10), base_ground: Grass, spawn: (0, 0),
        shapes: [GroundShape(kind: Dirt, points: [(0, 5), (10, 5)], width: 1)],
        scatter: [Scatter(kinds: [(Tuft, 1)], area: (0, 0, 10, 10), off_paths: 1.0, count: 100, seed: 17)]))");
    ASSERT_GE(road.props.size(), 20u);
    float closest = 1e9f;
    // The path runs the full width at y = 5 tiles, or 160 units, so the distance to its centre
    // line is the difference in y alone. Half its width is 16 units and off_paths adds 32, which
    // makes the 48 checked below.
    for (const PropSpawn& p : road.props) closest = std::min(closest, std::fabs(p.pos.y - 160.0f));
    EXPECT_GE(closest, 48.0f);
    EXPECT_LT(closest, 52.0f);
}

PlacedMap placed(const std::string& name, TilePair origin, const std::string& text) { return {name, origin, map(text)}; }

TEST(BuildWorld, PlacesMapsAndResolvesWarps) {
    // Two maps are named b to show which one a warp finds. The first warp names a map that comes
    // later in the list, so it cannot be resolved while only the earlier maps are known.
    const std::vector<PlacedMap> maps = {
        placed("a", {0, 0}, R"(MapFile(size: (2, 2), base_ground: Grass, spawn: (10, 12), daylight: 0.5,
            warps: [WarpSpawn(area: (8, 8, 0, 0), to_map: "b", to: (5, 5)), WarpSpawn(area: (0, 0, 1, 1), to_map: "zzz", to: (0, 0))]))"),
        placed("b", {2, 0}, R"(MapFile(size: (1, 1), base_ground: Dirt, spawn: (0, 0),
            ground: [GroundArea(kind: Stones, area: (0, 0, 1, 1))],
            props: [PropSpawn(kind: Fern, pos: (3, 4))],
            mobs: [MobSpawn(kind: Wolf, area: (0, 0, 1, 1), count: 2, respawn_secs: 5)],
            npcs: [NpcSpawn(kind: Guard, pos: (16, 16))],
            workers: [WorkerSpawn(profile: "p", shop: "s", home: (1, 2), unload: (3, 4), area: (0, 0, 1, 1))],
            townsfolk: [TownsfolkSpawn(id: "t", home: (1, 1), work: (2, 2), stall: (3, 3), fire: Some((4, 4)))],
            plots: [PlotSpawn(key: "P", at: (0, 0), size: Small)]))"),
        placed("b", {0, 5}, "MapFile(size: (1, 1), base_ground: Void, spawn: (0, 0))"),
    };
    const World w = build_world(maps, BuildingTable{});
    const WorldMap& m = w.map;
    ASSERT_EQ(m.sections.size(), 3u);
    EXPECT_EQ(m.sections[1].rect, rect(64, 0, 96, 32));
    EXPECT_EQ(m.sections[2].rect, rect(0, 160, 32, 192));
    EXPECT_EQ(m.sections[0].daylight, 0.5f);
    EXPECT_EQ(w.collision.walkable, (std::vector<Rect>{rect(0, 0, 64, 64), rect(64, 0, 96, 32), rect(0, 160, 32, 192)}));
    // The size is the farthest corner on each axis separately: 96 comes from the second map and
    // 192 from the third.
    EXPECT_EQ(m.size, (Vec2{96, 192}));
    EXPECT_EQ(m.spawn, (Vec2{10, 12}));

    // The origin (2, 0) is added in tiles to tile areas and as (64, 0) to positions: the area (0,
    // 0, 1, 1) becomes (2, 0, 3, 1), and the fern at (3, 4) moves to (67, 4).
    EXPECT_EQ(m.ground[0].area, (TileRect{2, 0, 3, 1}));
    EXPECT_EQ(m.props[0].pos, (Vec2{67, 4}));
    EXPECT_EQ(m.mobs[0].area, (TileRect{2, 0, 3, 1}));
    EXPECT_EQ(m.npcs[0].pos, (Vec2{80, 16}));
    EXPECT_EQ(m.workers[0].unload, (Vec2{67, 4}));
    EXPECT_EQ(m.workers[0].area, (TileRect{2, 0, 3, 1}));
    EXPECT_EQ(m.townsfolk[0].stall, (Vec2{67, 3}));
    EXPECT_EQ(m.townsfolk[0].fire, (Vec2{68, 4}));
    EXPECT_FALSE(m.townsfolk[0].meal.has_value());
    EXPECT_EQ(m.plots[0].rect, rect(64, 0, 256, 192));
    EXPECT_EQ(w.collision.blockers, std::vector<Rect>{rect(73, 16, 87, 24)});

    // the first map of a name is the warp's target; an unknown map's warp is dropped
    const std::vector<Warp> warps = {{rect(0, 0, 8, 8), {69, 5}}};
    // The corners (8, 8, 0, 0) are sorted but stay in world units, and the target (5, 5) moves by
    // the first b's 64 to (69, 5). The second b would have given (5, 165).
    EXPECT_EQ(m.warps, warps);
    EXPECT_EQ(w.collision.warps, warps);
    EXPECT_EQ(w.warnings, std::vector<std::string>{"warp to unknown map 'zzz' ignored"});
    EXPECT_EQ(m.ground_at(70, 10), GroundKind::Stones);
    EXPECT_EQ(m.ground_at(10, 170), GroundKind::Void);
}

TEST(BuildWorld, AnEmptyWorldBlocksEverything) {
    const World w = build_world({}, BuildingTable{});
    EXPECT_TRUE(w.map.sections.empty());
    EXPECT_EQ(w.map.spawn, (Vec2{0, 0}));
    EXPECT_EQ(w.map.size, (Vec2{0, 0}));
    // With no section there is no walkable rectangle, and a place outside the walkable rectangles
    // counts as blocked even where no blocker stands.
    EXPECT_TRUE(w.collision.blocked(0, 0, 6, 3));
}

// The second map starts at x = 64 and its manor stands 16 units in, so the outline from -4 to 4
// lands on x = 76 to 84. The door (0, 0, 0) has no width and cuts nothing.
const char* kWorld = R"(WorldFile(maps: [WorldEntry(map: "a", origin: (0, 0)), WorldEntry(map: "b", origin: (2, 0))]))";
const char* kMapA = "MapFile(size: (2, 2), base_ground: Grass, spawn: (10, 12))";
const char* kMapB = "MapFile(size: (1, 1), base_ground: Grass, spawn: (3, 4), props: [PropSpawn(kind: Manor, pos: (16, 16))])";
const char* kBuildings = R"({"manor": (outline: [(-4, 0), (4, 0), (4, 4), (-4, 4)], door: (0, 0, 0))})";

Files sample_files() {
    return Files{{{"maps/world.ron", kWorld}, {"maps/a.ron", kMapA}, {"maps/b.ron", kMapB}, {"data/buildings.ron", kBuildings}}};
}

TEST(LoadWorld, ReadsTheListedMapsWithTheirBuildings) {
    auto w = load_world(sample_files().source(), {});
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->map.sections.size(), 2u);
    EXPECT_EQ(w->collision.blockers, std::vector<Rect>{rect(76, 16, 84, 20)});
}

TEST(LoadWorld, Failures) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> change;  // an empty text removes the file
        std::string error;
    };
    const std::string too_far = "MapFile(size: (1, 1), base_ground: Grass, spawn: (0, 0), props: [PropSpawn(kind: Fern, pos: ";
    // Limits apply in world units: 100000 tiles make 3.2e+06. Two manors 4096 tiles apart span
    // 131092 - 12 = 131080 units in x, which takes 2049 cells of 64 on each axis, and 2049 x 2049
    // exceeds 4194304, or 2048 x 2048. The scatter limit follows from the 30 attempts per prop: 30
    // x 143165576 = 4294967280 still fits in 32 bits, and one more prop would not.
    const std::vector<Case> cases = {
        {"no world list", {{"maps/world.ron", ""}}, "maps/world.ron: No such file or directory"},
        {"world list does not parse", {{"maps/world.ron", "WorldFile(maps: 5)"}},
         "maps/world.ron: 1:17: Expected opening `[`"},
        {"a map is missing", {{"maps/b.ron", ""}}, "maps/b.ron: No such file or directory"},
        {"a map does not parse", {{"maps/b.ron", "MapFile(size: (1, 1))"}},
         "maps/b.ron: 1:21: Unexpected missing field named `base_ground` in `MapFile`"},
        {"buildings are missing", {{"data/buildings.ron", ""}}, "data/buildings.ron: No such file or directory"},
        {"buildings do not parse", {{"data/buildings.ron", "["}}, "data/buildings.ron: 1:1: Expected opening `{`"},
        {"a prop beyond the limit", {{"maps/b.ron", too_far + "(1e30, 0))])"}},
         "maps/b.ron: prop 1 at (1e+30, 0) lies beyond 131072 units"},
        {"an infinite wall", {{"maps/a.ron", "MapFile(size: (1, 1), base_ground: Grass, spawn: (0, 0), walls: [(0, 0, inf, 1)])"}},
         "maps/a.ron: wall 1 at (inf, 32) lies beyond 131072 units"},
        {"a huge map", {{"maps/a.ron", "MapFile(size: (100000, 1), base_ground: CaveWall, spawn: (0, 0))"}},
         "maps/a.ron: the size reaches (3.2e+06, 32) lies beyond 131072 units"},
        {"an origin beyond the limit",
         {{"maps/world.ron", R"(WorldFile(maps: [WorldEntry(map: "a", origin: (0, -5000))]))"}},
         "maps/world.ron: the origin (0, -5000) of map 'a' lies beyond 131072 units"},
        {"blockers too far apart for the grid",
         {{"maps/world.ron", R"(WorldFile(maps: [WorldEntry(map: "b", origin: (0, 0)), WorldEntry(map: "b", origin: (4096, 4096))]))"}},
         "the world's blockers span 131080 x 131076 units, more than the collision grid's 4194304 cells of 64 x 64 units can index"},
        {"a listed map outside maps/",
         {{"maps/world.ron", R"(WorldFile(maps: [WorldEntry(map: "../data/items", origin: (0, 0))]))"}},
         "map name '../data/items' must be a plain name, without '/', '\\' or '..'"},
        {"a listed map in a subfolder",
         {{"maps/world.ron", R"(WorldFile(maps: [WorldEntry(map: "sub/a", origin: (0, 0))]))"}},
         "map name 'sub/a' must be a plain name, without '/', '\\' or '..'"},
        {"scatter weights beyond 32 bits",
         {{"maps/a.ron", "MapFile(size: (1, 1), base_ground: Grass, spawn: (0, 0), scatter: [Scatter(kinds: [(Fern, 4294967295), "
                         "(Bush, 1)], area: (0, 0, 1, 1), count: 1, seed: 0)])"}},
         "maps/a.ron: scatter 1: the weights add up to more than 4294967295"},
        {"scatter budget beyond 32 bits",
         {{"maps/a.ron", "MapFile(size: (1, 1), base_ground: Grass, spawn: (0, 0), scatter: [Scatter(kinds: [(Fern, 1)], "
                         "area: (0, 0, 1, 1), count: 200000000, seed: 0)])"}},
         "maps/a.ron: scatter 1: a count of 200000000 is more than 143165576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files = sample_files();
        for (const auto& [path, text] : c.change) {
            if (text.empty()) {
                // Erasing is not the same as storing an empty text: an empty file would be read
                // and then fail in the parser, not as a missing file.
                files.texts.erase(path);
            } else {
                files.texts[path] = text;
            }
        }
        auto w = load_world(files.source(), {});
        ASSERT_FALSE(w.ok());
        EXPECT_EQ(w.error(), c.error);
    }

    // without a building on any map, data/buildings.ron is not needed
    Files no_buildings = sample_files();
    no_buildings.texts.erase("data/buildings.ron");
    no_buildings.texts["maps/b.ron"] = kMapA;
    EXPECT_TRUE(load_world(no_buildings.source(), {}).ok());
}

TEST(LoadWorld, EnvironmentChoices) {
    const Files files = sample_files();
    // The first choice names a single map, the second gives a spawn. The chosen map is placed at
    // the origin, not at the (2, 0) that the world list gives it.
    auto single = load_world(files.source(), {std::string("b"), std::string("100, 200")});
    ASSERT_TRUE(single.ok()) << single.error();
    ASSERT_EQ(single->map.sections.size(), 1u);
    EXPECT_EQ(single->map.sections[0].name, "b");
    EXPECT_EQ(single->map.sections[0].rect, rect(0, 0, 32, 32));
    EXPECT_EQ(single->map.spawn, (Vec2{3, 4}));  // the spawn choice does not apply to one map

    auto outside = load_world(files.source(), {std::string("../lang/th"), std::nullopt});
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error(), "map name '../lang/th' must be a plain name, without '/', '\\' or '..'");

    // Blanks around the numbers and exponents are accepted. A spawn text that does not parse is no
    // error: the first map's (10, 12) stays. A map name without a file does fail.
    EXPECT_EQ(load_world(files.source(), {std::nullopt, std::string(" 100 , -2.5e1 ")})->map.spawn, (Vec2{100, -25}));
    EXPECT_EQ(load_world(files.source(), {std::nullopt, std::string("100;200")})->map.spawn, (Vec2{10, 12}));
    EXPECT_FALSE(load_world(files.source(), {std::string("nowhere"), std::nullopt}).ok());

    struct Case {
        const char* text;
        std::optional<Vec2> want;
    };
    // Exactly one comma must separate two finite decimal numbers. Outer whitespace is trimmed,
    // Unicode spaces included, but a space between digits rejects the text. 1e99 is refused
    // because it overflows a float; inf, nan and hexadecimal are refused although strtof would
    // read them.
    const std::vector<Case> cases = {
        {"1,2", Vec2{1, 2}},
        {"\t+1.5 ,\n.5 ", Vec2{1.5f, 0.5f}},
        {"\xC2\xA0" "3,4\xE3\x80\x80", Vec2{3, 4}},  // no-break space, ideographic space
        {"1e3,-2", Vec2{1000, -2}},
        {"1", std::nullopt},
        {"1;2", std::nullopt},
        {",", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1 2,3", std::nullopt},
        {"inf,0", std::nullopt},
        {"nan,0", std::nullopt},
        {"1e99,0", std::nullopt},
        {"0x10,0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_spawn(c.text), c.want) << c.text;
}

TEST(LoadWorld, EnvironmentIsReadOnlyWhenValidUtf8) {
    // The bytes FF and FE occur nowhere in valid UTF-8. Such a value counts as if the variable
    // were not set, and the other variable is still read.
    const fixtures::ScopedEnv map("TOVEL_MAP", "\xFF\xFE");
    fixtures::ScopedEnv spawn("TOVEL_SPAWN", "5,6");
    const WorldEnv env = world_env();
    EXPECT_FALSE(env.map.has_value());
    EXPECT_EQ(env.spawn, "5,6");
    const fixtures::ScopedEnv no_spawn("TOVEL_SPAWN", nullptr);
    EXPECT_FALSE(world_env().spawn.has_value());
}

// FNV-1a over the bits of every prop, static blocker and warp.
std::uint64_t world_hash(const World& w) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto byte = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
    // Hashing the bits is stricter than comparing values: 0 and -0 are equal as floats but differ
    // here. Shifting takes the lowest byte first, so the machine's byte order does not matter.
    auto f32 = [&](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(bits >> (8 * i)));
    };
    auto rect_bits = [&](const Rect& r) {
        f32(r.min.x), f32(r.min.y), f32(r.max.x), f32(r.max.y);
    };
    for (const PropSpawn& p : w.map.props) {
        byte(p.kind.variant), byte(p.kind.payload), f32(p.pos.x), f32(p.pos.y);
    }
    for (const Rect& r : w.collision.blockers) rect_bits(r);
    for (const Warp& warp : w.collision.warps) rect_bits(warp.area), f32(warp.target.x), f32(warp.target.y);
    return h;
}

// The parameter is the form in which the sample files are stored. Loose and packed files must both
// give the same counts and the same hash.
class SampleWorldAssembly : public testing::TestWithParam<fixtures::Layout> {};

TEST_P(SampleWorldAssembly, BuildsToTheSameWorldEveryTime) {
    const fixtures::Install install;
    install.copy_sample("data");
    install.copy_sample("maps");
    install.lay_out(GetParam());
    const DataSource assets(install.dir().string());
    auto first = load_world(world_source(source_reader(assets)), {});
    ASSERT_TRUE(first.ok()) << first.error();
    // A second load in one process shows state carried over from the first; the fixed hash below
    // also catches differences between builds and machines.
    auto second = load_world(world_source(source_reader(assets)), {});
    ASSERT_TRUE(second.ok());
    // The counts tell which part has changed, where the hash only tells that something has.
    EXPECT_EQ(first->map.sections.size(), 3u);
    EXPECT_EQ(first->map.props.size(), 413u);
    EXPECT_EQ(first->collision.blockers.size(), 816u);
    EXPECT_TRUE(first->warnings.empty());
    // the forest's cave entrance leads to the cave's spawn, placed at (0, 48) tiles
    ASSERT_EQ(first->collision.warps.size(), 2u);
    EXPECT_EQ(first->collision.warps[0].target, (Vec2{192, 1696}));
    EXPECT_EQ(world_hash(*first), world_hash(*second));
    // A change to what is placed, or to its order, alters this value; the message then prints the
    // new one in hexadecimal.
    EXPECT_EQ(world_hash(*first), 0x182DE2977A73B1C4ull) << std::hex << world_hash(*first);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleWorldAssembly, testing::Values(fixtures::Layout::Loose, fixtures::Layout::Packed),
                         fixtures::layout_param_name);

}  // namespace
}  // namespace shared::world
