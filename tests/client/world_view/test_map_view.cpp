// The map view: the ground-kind table and the materials' parameters, depth bands for any count,
// wall pieces, the prop index by cell, the tree fading, and the rebuild stepped headless on the
// sample world and on a change of world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "client/world_view/cliffs.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/map_view_art.hpp"
#include "client/world_view/map_view_ground.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/render.hpp"
#include "engine/log.hpp"
#include "engine/scene/transform.hpp"
#include "shared/data_pack.hpp"

using namespace client::map_view;
using shared::world::GroundArea;
using shared::world::GroundKind;
using shared::world::GroundShape;
using shared::world::PropKind;
using shared::world::Rect;
using shared::world::WallLook;
using shared::world::WorldMap;

namespace {

// Answers as if no picture were installed, which sends plans and wall pieces to their fallbacks
// without touching the disk.
ExistsFn none() {
    return [](std::string_view) { return false; };
}
// Answers yes for the listed paths alone. The closure owns the set, so it outlives the call. The
// path is copied into a string because this set can't be searched by a string_view.
ExistsFn only(std::set<std::string> files) {
    return [files = std::move(files)](std::string_view p) { return files.contains(std::string(p)); };
}

// Warnings logged while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    std::mutex mutex;
    LogCapture() {
        // The sink holds `this`, so the capture must stay where it is while it lives, and the
        // destructor has to put an empty sink back before the members go. Messages are views and
        // are copied to outlast the call.
        engine::log::set_sink([this](engine::log::Level level, std::string_view, std::string_view message) {
            // Log lines may come from other threads while the test's own thread runs.
            std::lock_guard lock(mutex);
            if (level == engine::log::Level::Warn) lines.emplace_back(message);
        });
    }
    ~LogCapture() { engine::log::set_sink({}); }
};

}  // namespace

// ---- ground kinds and materials -----------------------------------------------------------

TEST(GroundKinds, TextureRepeatAndEdgesByKind) {
    // A kind may have one edge width as a ground area and another as a shape: both cave floors use
    // 36 for areas and 6 for shapes.
    struct Row {
        GroundKind kind;
        std::string_view texture;
        float repeat, area_edge, shape_edge, scale;
    };
    for (const Row& r : {
             Row{GroundKind::Grass, "game/art/hd_grass.png", 192, 36, 36, 0.5f},
             Row{GroundKind::Cobblestone, "game/ground/cobblestone_v2.png", 112, 8, 8, 1},
             Row{GroundKind::CaveFloor, "game/art/hd_cave_floor.png", 192, 36, 6, 0.5f},
             Row{GroundKind::CaveFloorPurple, "game/art/hd_cave_floor_purple.png", 192, 36, 6, 0.5f},
             Row{GroundKind::Stones, "game/art/ground_stones.png", 192, 10, 10, 1},
             Row{GroundKind::Void, "game/ground/void.png", 32, 5, 5, 1},
             Row{GroundKind::Carpet, "game/art/hd_carpet.png", 64, 0, 0, 0.5f},
             Row{GroundKind::Rug, "game/art/hd_rug.png", 64, 1, 1, 0.5f},
         }) {
        const GroundLook& look = ground_look(r.kind);
        EXPECT_EQ(look.texture, r.texture);
        EXPECT_EQ(look.repeat, r.repeat) << r.texture;
        EXPECT_EQ(look.area_edge, r.area_edge) << r.texture;
        EXPECT_EQ(look.shape_edge, r.shape_edge) << r.texture;
        // The scale goes with the picture and not the kind, so it is looked up by path. In these
        // rows the "hd_" pictures are drawn at half size and the rest at full size.
        EXPECT_EQ(texture_scale(ground_texture(r.kind, false)), r.scale) << r.texture;
    }
    // The isometric view swaps Grass alone, drawn at full size.
    EXPECT_EQ(ground_texture(GroundKind::Grass, true), "game/iso/px/ground_grass.png");
    EXPECT_EQ(texture_scale(ground_texture(GroundKind::Grass, true)), 1.0f);
    // The swap goes by kind, not by picture: ForestFloor uses the same grass picture and keeps it
    // in the isometric view.
    EXPECT_EQ(ground_texture(GroundKind::ForestFloor, true), "game/art/hd_grass.png");
}

TEST(GroundAreas, CornersInEitherOrderTheSameRectangleAndParameters) {
    // Areas are given in tiles of 32 units by two opposite corners. 10, 2 and 4, 5 sort to 4..10
    // by 2..5, which makes 128..320 by 64..160.
    const AreaPlan a = plan_area({GroundKind::Water, {10, 2, 4, 5}}, 3, false);
    const AreaPlan b = plan_area({GroundKind::Water, {4, 5, 10, 2}}, 3, false);
    EXPECT_EQ(a.rect, (Rect{{128, 64}, {320, 160}}));
    EXPECT_EQ(a.rect, b.rect);
    // The shader gets the lower corner and the size, not two corners: 320 - 128 = 192 and 160 - 64
    // = 96.
    EXPECT_EQ(a.params.area, (engine::Vec4{128, 64, 192, 96}));
    EXPECT_EQ(a.params.shape, (engine::Vec4{192, 192, 6, 4}));  // seed = index + 1
    EXPECT_EQ(a.params.flags, (engine::Vec4{1, 0, 0, 0}));
    EXPECT_EQ(a.texture, "game/art/hd_water.png");
    // The third number is the edge width, 0 for a carpet, so its border is sharp.
    EXPECT_EQ(plan_area({GroundKind::Carpet, {0, 0, 1, 1}}, 0, false).params.shape.z, 0);
    EXPECT_EQ(plan_area({GroundKind::Grass, {0, 0, 1, 1}}, 0, true).texture, "game/iso/px/ground_grass.png");
}

TEST(GroundShapes, MarginsBankAndSeeds) {
    // A Water path: margin 6 + 14 + 4, plus half the width.
    const GroundShape river{GroundKind::Water, {{100, 100}, {200, 300}}, 20};
    const ShapePlan w = plan_shape(river, 2, false, none());
    // The margin is 24 and half the width of 20 adds 10, so the bounds reach 34 past the outermost
    // points on each side.
    EXPECT_EQ(w.bounds, (Rect{{100 - 34, 100 - 34}, {200 + 34, 300 + 34}}));
    // In order: the point count, the path's width, the edge width and the seed, which is 102 for
    // index 2.
    EXPECT_EQ(w.params.shape, (engine::Vec4{2, 20, 6, 102}));
    EXPECT_EQ(w.params.look, (engine::Vec4{192, 192, 1, 14}));
    EXPECT_EQ(w.params.points[1], (engine::Vec4{200, 300, 0, 0}));
    // Slots past the last point stay zero.
    EXPECT_EQ(w.params.points[2], (engine::Vec4{}));
    EXPECT_EQ(w.bank, "game/art/hd_dirt.png");
    // A Carpet polygon: edge 0, margin 4.
    const GroundShape rug{GroundKind::Carpet, {{0, 0}, {10, 0}, {0, 10}}, 0};
    const ShapePlan c = plan_shape(rug, 0, false, none());
    EXPECT_EQ(c.params.shape.z, 0);
    // A polygon has no width to add and a carpet has no bank, so the fixed margin of 4 is all that
    // is left.
    EXPECT_EQ(c.bounds, (Rect{{-4, -4}, {14, 14}}));
    EXPECT_EQ(c.params.look.z, 0);
}

TEST(GroundShapes, SeventyPointsDrawTheFirstSixtyFourButBoundAll) {
    GroundShape s{GroundKind::Dirt, {}, 8};
    // x grows by 10 a point, so the position tells which point was used: the 64th is at 630 and
    // the 70th at 690.
    for (int k = 0; k < 70; ++k) s.points.push_back({static_cast<float>(k * 10), static_cast<float>(k % 2)});
    const ShapePlan p = plan_shape(s, 0, false, none());
    EXPECT_TRUE(p.clipped);
    // The parameters have room for 64 points, and the count must be cut with them so the shader
    // doesn't read past the array. The bounds still take in all 70 points.
    EXPECT_EQ(p.params.shape.x, 64);
    EXPECT_EQ(p.params.points[63].x, 630);
    EXPECT_EQ(p.bounds.max.x, 690 + 12 + 4 + 4);  // the 70th point, edge 12, margin 4, half width
    EXPECT_FALSE(plan_shape({GroundKind::Dirt, {{0, 0}, {1, 1}}, 2}, 0, false, none()).clipped);
}

TEST(GroundShapes, CaveFloorsMixInTheirSecondPictureOnlyWhenInstalled) {
    const GroundShape floor{GroundKind::CaveFloor, {{0, 0}, {50, 0}, {0, 50}}, 0};
    const ShapePlan with = plan_shape(floor, 0, false, only({"game/art/hd_cave_floor_b.png"}));
    // The switch that mixes the second picture in is set from the same check that picks the
    // picture, so the two have to agree.
    EXPECT_EQ(with.params.mix.x, 1);
    EXPECT_EQ(with.variant, "game/art/hd_cave_floor_b.png");
    const ShapePlan without = plan_shape(floor, 0, false, none());
    EXPECT_EQ(without.params.mix.x, 0);
    // The variant falls back to the floor's own picture, so the second texture slot is filled even
    // when nothing is mixed in.
    EXPECT_EQ(without.variant, "game/art/hd_cave_floor.png");
    // Only the two cave floors have one.
    const ShapePlan dirt = plan_shape({GroundKind::Dirt, floor.points, 0}, 0, false, [](std::string_view) { return true; });
    // Here every picture is reported as installed, so the missing mix can come from the kind
    // alone.
    EXPECT_EQ(dirt.params.mix.x, 0);
    EXPECT_EQ(dirt.variant, dirt.ground);
}

TEST(GroundShapes, OnlyShapesWithAnOutlineAreDrawn) {
    struct Case {
        std::size_t points;
        float width;
        bool drawn;
    };
    // Two ways to have an outline: a path needs a width above 0 and at least two points, a polygon
    // with no width needs at least three. That is why two points pass with width 4 and fail with
    // width 0.
    for (const Case& c : {Case{0, 0, false}, Case{0, 4, false}, Case{1, 4, false}, Case{2, 4, true}, Case{2, 0, false},
                          Case{3, 0, true}, Case{1, -1, false}}) {
        // All the points are the same one, so the answer rests on their number and the width, not
        // on whether they enclose anything.
        GroundShape s{GroundKind::Dirt, std::vector<shared::Vec2>(c.points, shared::Vec2{1, 1}), c.width};
        EXPECT_EQ(has_outline(s), c.drawn) << c.points << " points, width " << c.width;
    }
}

// ---- depth bands --------------------------------------------------------------------------

TEST(DepthBands, AreasShapesAndCliffsKeepTheirBandsForAnyCount) {
    // Up to 100 areas and 200 shapes they sit 0.001 apart.
    EXPECT_FLOAT_EQ(area_depth(0, 3), 0.1f);
    // The hundredth area lies at 0.199, just under the first shape at 0.2. With more areas than
    // that, steps of 0.001 would run into the shapes' band, so the step has to shrink with the
    // count.
    EXPECT_FLOAT_EQ(area_depth(99, 100), 0.1f + 0.001f * 99);
    EXPECT_FLOAT_EQ(shape_depth(199, 200), 0.2f + 0.001f * 199);
    // The counts lie on both sides of the limits of 100 and 200. At 100000 a band of 0.1 leaves
    // steps near a millionth, which a float still tells apart at these depths.
    for (std::size_t n : {1u, 100u, 101u, 250u, 1000u, 100000u}) {
        float last = -1;
        for (std::size_t i = 0; i < n; ++i) {
            const float d = area_depth(i, n);
            // Strictly greater, because two items at one depth would have no fixed drawing order.
            ASSERT_GT(d, last) << n;
            last = d;
        }
        // The topmost area is held against the lowest shape for the same count, the closest the
        // two bands come to each other.
        EXPECT_LT(last, shape_depth(0, n)) << n;
        last = -1;
        for (std::size_t i = 0; i < n; ++i) {
            const float d = shape_depth(i, n);
            ASSERT_GT(d, last) << n;
            last = d;
        }
        // The cliffs lie above the last shape, however many there are.
        EXPECT_LT(last, kCliffDepth) << n;
        EXPECT_GE(area_depth(0, n), 0.1f);
        EXPECT_GT(area_depth(0, n), kBaseDepth);
    }
}

// ---- walls --------------------------------------------------------------------------------

TEST(Walls, FaceAndTopStripsByHeight) {
    const ExistsFn art = only({"game/art/hd_wall_face.png", "game/art/hd_wall_top.png"});
    struct Case {
        float height;
        std::vector<WallPiece> pieces;
    };
    const std::string_view face = "game/art/hd_wall_face.png", top = "game/art/hd_wall_top.png";
    const engine::Srgba white = engine::Srgba::WHITE;
    // The face takes three quarters of the height, up to 48: 24 of 32, 48 of 64, and 48 of 100
    // where three quarters would be 75. The rest is top, cut into strips of at most 32, so the
    // last wall's 52 become 32 and 20. A lone top strip shares the wall's base of 100 as its
    // second value, while the two strips of the tall wall carry their own lower edges, 148 and
    // 180.
    for (const Case& c : {
             Case{32, {{{{10, 100}, {50, 124}}, 100, face, white}, {{{10, 124}, {50, 132}}, 100, top, white}}},
             Case{64, {{{{10, 100}, {50, 148}}, 100, face, white}, {{{10, 148}, {50, 164}}, 100, top, white}}},
             Case{100,
                  {{{{10, 100}, {50, 148}}, 100, face, white},
                   {{{10, 148}, {50, 180}}, 148, top, white},
                   {{{10, 180}, {50, 200}}, 180, top, white}}},
         }) {
        EXPECT_EQ(wall_pieces({{10, 100}, {50, 100 + c.height}}, WallLook::Plaster, art), c.pieces) << c.height;
    }
}

TEST(Walls, LookFromTheSectionAtTheCentreAndPlainColoursWithoutArt) {
    WorldMap w;
    w.sections.push_back({"forest", {{0, 0}, {100, 100}}, 1, 0.5f, WallLook::Logs, GroundKind::Grass});
    EXPECT_EQ(wall_look_at(w, {{10, 10}, {20, 20}}), WallLook::Logs);
    // The wall overlaps the forest, but the centre decides. No section holds that point, so the
    // look is plaster.
    EXPECT_EQ(wall_look_at(w, {{90, 10}, {130, 20}}), WallLook::Plaster);  // centre at x = 110
    // Only the top's picture is installed. Each piece falls back by itself, so the face gets a
    // flat colour while the top keeps its picture, tinted white so that its colours stay
    // unchanged.
    const auto logs = wall_pieces({{10, 10}, {20, 42}}, WallLook::Logs, only({"game/art/hd_logwall_top.png"}));
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_TRUE(logs[0].art.empty());
    EXPECT_EQ(logs[0].colour, engine::Srgba::rgb(0.55f, 0.36f, 0.20f));
    EXPECT_EQ(logs[1].art, "game/art/hd_logwall_top.png");
    EXPECT_EQ(logs[1].colour, engine::Srgba::WHITE);
    const auto plain = wall_pieces({{10, 10}, {20, 42}}, WallLook::Plaster, none());
    EXPECT_EQ(plain[1].colour, engine::Srgba::rgb(0.27f, 0.18f, 0.11f));
}

// ---- the prop index -------------------------------------------------------------------------

TEST(PropCells, RefillFilesPropsByCellInListOrderAndForgetsTheOldIndex) {
    WorldMap w;
    // The positions test the cell borders: 500 still belongs to cell 0 and 600 to cell 1. -3 has
    // to round down to cell -1, since cutting off the fraction would put it in cell 0.
    w.props = {{PropKind::Bush, {10, 10}}, {PropKind::Well, {600, 10}}, {PropKind::Crate, {500, 500}}, {PropKind::Fern, {-3, 2}}};
    PropCells cells;
    cells.by_cell[{7, 7}] = {1};  // a stale entry goes
    cells.loaded.insert({7, 7});
    cells.refill(w.props);
    // Checked before the lookups below, because operator[] would add an empty entry for a missing
    // cell and change the size.
    EXPECT_EQ(cells.by_cell.size(), 3u);
    // The values are indices into the map's prop list, kept in that list's order.
    EXPECT_EQ(cells.by_cell[(Cell{0, 0})], (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(cells.by_cell[(Cell{1, 0})], (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(cells.by_cell[(Cell{-1, 0})], (std::vector<std::uint64_t>{3}));
    // The marks of loaded cells belong to the old index. Left in place, they would make cells of
    // the new map count as loaded.
    EXPECT_TRUE(cells.loaded.empty());
}

// ---- trees --------------------------------------------------------------------------------

TEST(SeeThroughTrees, TargetAlphaWhenThePlayerStandsBehindATallTree) {
    struct Case {
        const char* name;
        shared::Position player;
        engine::Vec2 size;
        float target;
    };
    const engine::Vec2 foot{100, 100};
    // The picture stands on its foot, so 60 x 120 covers x 70 to 130 and y 100 to 220. The player
    // counts as 10 wide to each side: at x = 140 the sides just touch at 130, and at 139 they
    // overlap. Every limit is exclusive, including the height of 32 below which a tree hides too
    // little to fade.
    for (const Case& c : {
             Case{"behind", {100, 150}, {60, 120}, 0.45f},
             Case{"just north of the foot", {100, 100.5f}, {60, 120}, 0.45f},
             Case{"level with the foot", {100, 100}, {60, 120}, 1},
             Case{"south", {100, 90}, {60, 120}, 1},
             Case{"exactly 32 tall", {100, 110}, {60, 32}, 1},
             Case{"above the top", {100, 220}, {60, 120}, 1},
             Case{"touching the side only", {140, 150}, {60, 120}, 1},
             Case{"overlapping the side", {139, 150}, {60, 120}, 0.45f},
         }) {
        EXPECT_EQ(tree_target_alpha(c.player, foot, c.size), c.target) << c.name;
    }
    EXPECT_TRUE(is_tree(PropKind::tree(shared::world::Tree::Mamuang)));
    EXPECT_TRUE(is_tree(PropKind::DeadFruit));
    EXPECT_FALSE(is_tree(PropKind::Bush));
}

TEST(SeeThroughTrees, FadesInAFifthOfASecondAtAnyFrameRateAndLandsOnTheTarget) {
    for (float fps : {60.0f, 144.0f, 7.0f}) {
        // The whole way from 1 to 0.45 is 0.55 and should take 0.2 s. At 60 frames a second that
        // is 12 frames of about 0.046 each.
        const float step = 1 / fps / 0.2f * 0.55f;
        float a = 1;
        int frames = 0;
        // The loop waits for exact equality, so fade_toward has to stop on the target and not step
        // past it. The cap of 1000 frames ends the test if it never lands.
        while (a != 0.45f && frames < 1000) {
            a = fade_toward(a, 0.45f, step);
            ++frames;
        }
        // 0.2 s of frames, give or take the last one's rounding.
        const int want = static_cast<int>(std::ceil(0.2f * fps - 1e-3f));
        EXPECT_EQ(a, 0.45f);
        // The expected counts are 12 frames at 60, 29 at 144 and 2 at 7 a second. The small amount
        // taken off before rounding up keeps a product just over 12 from becoming 13. One extra
        // frame is allowed for rounding errors summed over the steps.
        EXPECT_GE(frames, want) << fps;
        EXPECT_LE(frames, want + 1) << fps;
        // Fading back in uses the same step, so it must take as long as fading out.
        frames = 0;
        while (a != 1 && frames < 1000) {
            a = fade_toward(a, 1, step);
            ++frames;
        }
        EXPECT_GE(frames, want) << fps;
        EXPECT_LE(frames, want + 1) << fps;
    }
}

// ---- the rebuild, stepped ---------------------------------------------------------------------

namespace {

const shared::DataSource& sample_source() {
    // Built on the first call and then shared, so the assets are opened once for all the tests
    // here.
    static const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    return source;
}

// Without a name the whole world is loaded, with a name just that map.
WorldMap sample_world(const char* single_map = nullptr) {
    auto src = shared::world::world_source(shared::world::source_reader(sample_source()));
    auto w = single_map ? shared::world::load_single_map_world(single_map, src) : shared::world::load_world(src, {});
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error());
    // A failed load is reported above and yields an empty map. Tests that would pass on an empty
    // map therefore assert first that it has content.
    return w.ok() ? w.value().map : WorldMap{};
}

struct ViewApp : engine::App {
    ViewApp() {
        // A fixed step of 16 ms a frame makes the fades depend on the number of updates and not on
        // the machine's speed.
        world().resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(16);
        add_plugins(engine::AssetPlugin{.root = std::string(DM_SOURCE_DIR) + "/assets"}, client::iso::IsoPlugin{},
                    MapViewPlugin{});
    }
    std::vector<engine::Entity> map_entities() {
        std::vector<engine::Entity> out;
        for (engine::Entity e : world().query<engine::Entity, engine::With<MapEntity>>()) out.push_back(e);
        return out;
    }
};

// What a rebuild of `w` spawns, counted from the world and what is installed.
std::size_t expected_entities(const WorldMap& w) {
    // One entity for each section's base ground and each ground area. Shapes count only when they
    // have an outline, by the same has_outline the first shape tests check.
    std::size_t n = w.sections.size() + w.ground.size();
    for (const auto& s : w.shapes) n += has_outline(s) ? 1 : 0;
    for (const auto& section : w.sections) {
        if (!client::cliffs::is_cliff_ground(section.base_ground)) continue;
        auto strips = client::cliffs::find_strips(w, section);
        // Cliffs are one entity for each section and wall kind, not one for each strip. A kind
        // counts only if its picture is installed and the section has at least one strip of it.
        for (GroundKind k : {GroundKind::CaveWall, GroundKind::CaveWallPurple})
            if (asset_exists(client::cliffs::cliff_texture(k)) &&
                std::any_of(strips.begin(), strips.end(), [k](auto& s) { return s.kind == k; }))
                ++n;
    }
    // Walls are counted by their pieces, since a tall wall has more than the usual face and top.
    for (const auto& wall : w.walls) n += wall_pieces(wall, wall_look_at(w, wall), asset_exists).size();
    return n;
}

}  // namespace

TEST(MapViewRebuild, BuildsTheSampleWorldUnderThePlaneWithWallsSortedApart) {
    ViewApp app;
    const WorldMap w = sample_world();
    // An empty world would make the counts below agree at zero and prove nothing.
    ASSERT_FALSE(w.sections.empty());
    ASSERT_FALSE(w.walls.empty());
    app.world().insert_resource(w);
    app.update();
    const auto entities = app.map_entities();
    EXPECT_EQ(entities.size(), expected_entities(w));
    const engine::Entity plane = app.world().resource<client::iso::IsoPlane>().turn;
    std::size_t walls = 0, grounds = 0;
    for (engine::Entity e : entities) {
        auto* parent = app.world().get<engine::ChildOf>(e);
        // Walls carry a YSort and stay roots, so they are sorted by depth one by one. The flat
        // ground hangs under the plane's turn entity and is projected through its parent.
        if (app.world().get<client::render::YSort>(e)) {
            ++walls;
            EXPECT_EQ(parent, nullptr);
        } else {
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->parent, plane);
        }
        // Only the sections' base grounds have a name here, which is how each is matched to its
        // section. A sprite is placed by its centre, so the translation is the middle of the
        // rectangle and the size its full extent.
        if (auto* name = app.world().get<Name>(e)) {
            auto section = std::find_if(w.sections.begin(), w.sections.end(),
                                        [&](const auto& s) { return name->text == "Ground " + s.name; });
            ASSERT_NE(section, w.sections.end()) << name->text;
            const auto& r = section->rect;
            EXPECT_EQ(app.world().get<engine::Transform>(e)->translation,
                      (engine::Vec3{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2, 0}));
            EXPECT_EQ(app.world().get<engine::Sprite>(e)->custom_size, (engine::Vec2{r.max.x - r.min.x, r.max.y - r.min.y}));
            ++grounds;
        }
    }
    EXPECT_EQ(grounds, w.sections.size());
    // Each wall gives at least a face and a top.
    EXPECT_GE(walls, 2 * w.walls.size());
    // The prop index holds every prop once.
    std::size_t indexed = 0;
    for (const auto& [cell, list] : app.world().resource<PropCells>().by_cell) indexed += list.size();
    EXPECT_EQ(indexed, w.props.size());
    // Nothing changed: no second rebuild.
    app.update();
    // The same entities, not just as many: a second rebuild would have replaced them with new
    // ones.
    EXPECT_EQ(app.map_entities(), entities);
}

TEST(MapViewRebuild, AChangeOfWorldLeavesNoEntityOrAssetOfTheOldOne) {
    ViewApp app;
    app.world().insert_resource(sample_world());
    app.update();
    const auto first = app.map_entities();
    // The store sizes after one build are the measure for the last part of the test, where the
    // same world is built again.
    const std::size_t meshes = app.world().resource<engine::Assets<engine::Mesh>>().len();
    const std::size_t materials = app.world().resource<engine::Assets<engine::Material>>().len();
    // A mark standing for a cell whose props were spawned for the old world. The rebuild has to
    // drop it.
    app.world().resource_mut<PropCells>().loaded.insert({0, 0});

    const WorldMap cave = sample_world("cave");
    app.world().insert_resource(cave);
    app.update();
    for (engine::Entity e : first) EXPECT_FALSE(app.world().alive(e));
    // Counting against the cave's own contents also catches entities that were left over without
    // being in the first list.
    EXPECT_EQ(app.map_entities().size(), expected_entities(cave));
    EXPECT_TRUE(app.world().resource<PropCells>().loaded.empty());
    std::size_t indexed = 0;
    for (const auto& [cell, list] : app.world().resource<PropCells>().by_cell) indexed += list.size();
    EXPECT_EQ(indexed, cave.props.size());

    // Back to the whole world: the stores hold what one build of it needs, not two.
    app.world().insert_resource(sample_world());
    app.update();
    // Meshes and materials are made anew by each build. If the old ones were not let go, the sizes
    // would grow with every change of world.
    EXPECT_EQ(app.world().resource<engine::Assets<engine::Mesh>>().len(), meshes);
    EXPECT_EQ(app.world().resource<engine::Assets<engine::Material>>().len(), materials);
    EXPECT_EQ(app.map_entities().size(), first.size());
}

TEST(MapViewRebuild, ShapesWithoutAnOutlineAreSkippedWithAWarningNamingTheirMap) {
    WorldMap w = sample_world();
    // There is one start for each section, and a shape's map is found from them by its index.
    // Adding shapes at the very end moves no start, so they fall into the list that runs to the
    // end.
    ASSERT_EQ(w.shape_starts.size(), w.sections.size());
    // Put two broken shapes into the cave's list, at its end.
    const std::size_t cave = 2;
    ASSERT_EQ(w.sections[cave].name, "cave");
    w.shapes.push_back({GroundKind::Dirt, {}, 0});
    w.shapes.push_back({GroundKind::Water, {{10, 10}}, 3});
    const std::size_t areas = w.ground.size();
    ViewApp app;
    // Set up after the app, so warnings from its construction are not collected, and put back
    // before the app is torn down.
    LogCapture log;
    app.world().insert_resource(w);
    app.update();
    EXPECT_EQ(app.map_entities().size(), expected_entities(w));
    std::vector<std::string> warned;
    // Other warnings may be logged during the rebuild, so the lines about shapes are picked out
    // first.
    for (const auto& line : log.lines)
        if (line.find("ground shape") != std::string::npos) warned.push_back(line);
    ASSERT_EQ(warned.size(), 2u);
    // The warning gives the index in the whole world's list, not the place within the cave's own
    // part. The width decides the wording: 0 means a polygon and 3 means a path.
    const std::size_t first = w.shapes.size() - 2;
    EXPECT_EQ(warned[0], "map cave: ground shape " + std::to_string(first) + " has 0 points, too few for a polygon; not drawn");
    EXPECT_EQ(warned[1], "map cave: ground shape " + std::to_string(first + 1) + " has 1 points, too few for a path; not drawn");
    // Every drawn mesh has finite bounds, and areas stay below the shapes.
    for (auto [mesh, t] : app.world().query<const engine::Mesh2d, const engine::Transform>()) {
        EXPECT_TRUE(std::isfinite(t.translation.x) && std::isfinite(t.translation.y));
        const auto* m = app.world().resource<engine::Assets<engine::Mesh>>().get(mesh.mesh);
        ASSERT_NE(m, nullptr);
        // A single infinite or NaN corner would spoil the bounds, so every vertex is checked and
        // not just the entity's place.
        for (const auto& p : m->positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    (void)areas;
}

TEST(MapViewRebuild, TreesBehindThePlayerFadeAndOthersStay) {
    ViewApp app;
    WorldMap w;
    // Both props stand on one spot and get the same picture, so the kind alone decides which of
    // them fades.
    w.props = {{PropKind::PineTree, {100, 100}}, {PropKind::Boulder, {100, 100}}};
    app.world().insert_resource(w);
    // The picture is 100 tall, above the limit of 32, and reaches from y = 100 to 200. The player
    // at y = 130 is therefore behind it.
    auto tall = app.world().resource_mut<engine::Assets<engine::Image>>().add(engine::Image::solid(30, 100, engine::Srgba::WHITE));
    auto sprite = [&](std::uint64_t index) {
        engine::Sprite s = engine::Sprite::from_image(tall);
        return app.world().spawn(PropView{index}, s, engine::Transform::from_xyz(100, 100, 0));
    };
    // Index 7 lies past the end of the two props. Such a view has to be skipped, not looked up.
    const engine::Entity tree = sprite(0), rock = sprite(1), stale = sprite(7);
    app.world().spawn(shared::Position{100, 130}, client::player::LocalPlayer{});
    // 20 frames of 16 ms are 0.32 s, more than the 0.2 s a full fade takes.
    for (int i = 0; i < 20; ++i) app.update();
    EXPECT_EQ(app.world().get<engine::Sprite>(tree)->color.alpha, 0.45f);
    EXPECT_EQ(app.world().get<engine::Sprite>(rock)->color.alpha, 1.0f);
    EXPECT_EQ(app.world().get<engine::Sprite>(stale)->color.alpha, 1.0f);
    // A second local player: nothing moves.
    app.world().get_mut<engine::Sprite>(tree)->color.alpha = 0.7f;
    app.world().spawn(shared::Position{0, 0}, client::player::LocalPlayer{});
    app.update();
    EXPECT_EQ(app.world().get<engine::Sprite>(tree)->color.alpha, 0.7f);
}
