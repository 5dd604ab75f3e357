/*
 * Checks how the texts of map files, the world list and the building layouts become records, and
 * which message a malformed text gives. A text literal goes through one of the parsers, which
 * returns either the value or an error with a position. Tests of good input assert success before
 * they look inside the value; tests of bad input run a table of cases through error_text or
 * error_message. The parsers judge form only, so negative sizes, unsorted corners and repeated map
 * names pass here. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shared/world_files.hpp"

using namespace shared;
using namespace shared::world;

namespace {

// Gives the position and the message as one string. Success becomes "ok", so a case that wrongly
// parses shows up as a plain string mismatch.
template <class T>
std::string error_text(const ron::Parsed<T>& p) {
    return p.ok() ? std::string("ok") : p.error().text();
}

// Leaves the position out, for tables where the wording matters and columns would only make the
// cases harder to change.
template <class T>
std::string error_message(const ron::Parsed<T>& p) {
    return p.ok() ? std::string("ok") : p.error().message;
}

// A map file whose only extra field is `field`.
std::string map_with(std::string_view field) {
    // The three required fields are already there, so a missing-field message can only come from
    // the record inside `field`. A comma at the end of `field` is harmless, because a trailing
    // comma is allowed before the closing bracket.
    return "(size: (40, 30), base_ground: Grass, spawn: (1, 2), " + std::string(field) + ")";
}

TEST(MapFile, OnlyTheThreeRequiredFieldsGiveTheDefaults) {
    // Four spellings of one map: without struct names, with names and a trailing comma, with the
    // fields in another order and a comment after the record, and with lists written out as empty.
    // Whole numbers are accepted where floats are stored.
    for (std::string_view text : {
             "(size: (40, 30), base_ground: Grass, spawn: (64.0, 96.5))",
             "MapFile(size: (40, 30), base_ground: Grass, spawn: Vec2(64.0, 96.5),)",
             "(spawn: (64, 96.5), size: (40, 30), base_ground: Grass) // the village",
             "(size: (40, 30), base_ground: Grass, spawn: (64.0, 96.5), ground: [], plots: [])",
         }) {
        SCOPED_TRACE(text);
        auto m = parse_map_file(text);
        ASSERT_TRUE(m.ok()) << m.error().text();
        EXPECT_EQ(m->size, TilePair(40, 30));
        EXPECT_EQ(m->base_ground, GroundKind::Grass);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments; the preprocessor respects round brackets but not braces.
        EXPECT_EQ(m->spawn, (Vec2{64.0f, 96.5f}));
        EXPECT_TRUE(m->ground.empty() && m->shapes.empty() && m->props.empty() && m->scatter.empty());
        EXPECT_TRUE(m->mobs.empty() && m->npcs.empty() && m->workers.empty() && m->townsfolk.empty());
        EXPECT_TRUE(m->warps.empty() && m->pvp_areas.empty() && m->walls.empty() && m->plots.empty());
        // Daylight and fog have defaults other than 0, so a field that was left zeroed would be
        // noticed.
        EXPECT_EQ(m->daylight, 1.0f);
        EXPECT_EQ(m->fog, 0.5f);
        EXPECT_EQ(m->wall_look, WallLook::Plaster);
    }
}

// Every field of every record given once, with values that a swapped or misread field would show.
TEST(MapFile, ReadsEveryRecordAndField) {
    auto m = parse_map_file(R"(MapFile(
        size: (60, -40),
        base_ground: CaveWall,
        spawn: (100, 200),
        ground: [GroundArea(kind: Cobblestone, area: TileRect(1, 2, 3, 4))],
        shapes: [(kind: Water, points: [(1.5, 2), (3, 4.25)], width: 2.5)],
        props: [(kind: Furniture(Crate), pos: (10, 20)), (kind: Crate, pos: (1, 2)), (kind: Decor(255), pos: (0, 0))],
        scatter: [(kinds: [(Tree(Durian), 3), (DeadFruit(Durian), 1)], area: (0, 0, 10, 10),
                   exclude: [(2, 2, 4, 4)], off_paths: 1.5, count: 12, seed: 18446744073709551615)],
        mobs: [(kind: CaveSpider, area: (5, 6, 7, 8), count: 3, respawn_secs: 30.5, level: 4)],
        npcs: [(kind: Mayor, pos: (50, 60), shop: Some("land_office"))],
        workers: [(profile: "woodcutter", shop: "lumber_yard", home: (1, 2), unload: (3, 4), area: (5, 6, 7, 8))],
        townsfolk: [(id: "fisher", home: (1, 2), work: (3, 4), work_facing: Up, stall: (5, 6),
                     meal: Some((7, 8)), fire: Some(Vec2(9, 10)))],
        daylight: 0.3,
        fog: 0.0,
        warps: [(area: (10, 20, 0, 5), to_map: "cave", to: (64, 32))],
        pvp_areas: [(0, 0, 10, -4)],
        walls: [(1, 2.5, 0, -1)],
        wall_look: Logs,
        plots: [(key: "A1", at: (3, 4), size: Large)],
    ))");
    ASSERT_TRUE(m.ok()) << m.error().text();
    // A negative height is kept as written; the parser sets no lower limit on the size.
    EXPECT_EQ(m->size, TilePair(60, -40));
    EXPECT_EQ(m->base_ground, GroundKind::CaveWall);

    ASSERT_EQ(m->ground.size(), 1u);
    EXPECT_EQ(m->ground[0].kind, GroundKind::Cobblestone);
    EXPECT_EQ(m->ground[0].area, (TileRect{1, 2, 3, 4}));

    ASSERT_EQ(m->shapes.size(), 1u);
    EXPECT_EQ(m->shapes[0].kind, GroundKind::Water);
    EXPECT_EQ(m->shapes[0].points, (std::vector<Vec2>{{1.5f, 2.0f}, {3.0f, 4.25f}}));
    EXPECT_EQ(m->shapes[0].width, 2.5f);

    ASSERT_EQ(m->props.size(), 3u);
    // Crate is both a piece of furniture and a prop kind of its own. The two must stay distinct,
    // so both spellings stand in the list.
    EXPECT_EQ(m->props[0].kind, PropKind::furniture(Furniture::Crate));
    EXPECT_EQ(m->props[0].pos, (Vec2{10, 20}));
    EXPECT_EQ(m->props[1].kind, PropKind(PropKind::Crate));
    // 255 is the largest value an 8-bit payload can hold.
    EXPECT_EQ(m->props[2].kind, PropKind(PropKind::Decor, 255));

    ASSERT_EQ(m->scatter.size(), 1u);
    const Scatter& s = m->scatter[0];
    // A weighted kind is a plain pair of kind and weight. The same tree appears alive and dead, so
    // a parser that dropped the outer variant would give two equal kinds.
    EXPECT_EQ(s.kinds, (std::vector<WeightedKind>{{PropKind::tree(Tree::Durian), 3},
                                                  {PropKind::dead_fruit(Tree::Durian), 1}}));
    EXPECT_EQ(s.area, (TileRect{0, 0, 10, 10}));
    EXPECT_EQ(s.exclude, (std::vector<TileRect>{{2, 2, 4, 4}}));
    EXPECT_EQ(s.off_paths, 1.5f);
    EXPECT_EQ(s.count, 12u);
    // This is 2^64 - 1, the largest seed. It would not survive a detour through a double, which
    // holds 53 bits exactly, or through a signed 64-bit integer.
    EXPECT_EQ(s.seed, 18446744073709551615ull);

    ASSERT_EQ(m->mobs.size(), 1u);
    EXPECT_EQ(m->mobs[0].kind, combat::MobKind::CaveSpider);
    EXPECT_EQ(m->mobs[0].area, (TileRect{5, 6, 7, 8}));
    EXPECT_EQ(m->mobs[0].count, 3u);
    EXPECT_EQ(m->mobs[0].respawn_secs, 30.5f);
    EXPECT_EQ(m->mobs[0].level, 4u);

    ASSERT_EQ(m->npcs.size(), 1u);
    EXPECT_EQ(m->npcs[0].kind, NpcKind::Mayor);
    EXPECT_EQ(m->npcs[0].pos, (Vec2{50, 60}));
    // The text wraps the value in Some, and the wrapper must not end up in the string.
    EXPECT_EQ(m->npcs[0].shop, std::optional<std::string>("land_office"));

    ASSERT_EQ(m->workers.size(), 1u);
    const WorkerSpawn& w = m->workers[0];
    EXPECT_EQ(w.profile, "woodcutter");
    EXPECT_EQ(w.shop, "lumber_yard");
    EXPECT_EQ(w.home, (Vec2{1, 2}));
    EXPECT_EQ(w.unload, (Vec2{3, 4}));
    EXPECT_EQ(w.area, (TileRect{5, 6, 7, 8}));

    ASSERT_EQ(m->townsfolk.size(), 1u);
    const TownsfolkSpawn& t = m->townsfolk[0];
    EXPECT_EQ(t.id, "fisher");
    EXPECT_EQ(t.home, (Vec2{1, 2}));
    EXPECT_EQ(t.work, (Vec2{3, 4}));
    EXPECT_EQ(t.work_facing, Facing::Up);
    EXPECT_EQ(t.stall, (Vec2{5, 6}));
    // Both optional points are given, one as a bare tuple and one with the Vec2 name, and both
    // spellings must read the same.
    EXPECT_EQ(t.meal, std::optional<Vec2>(Vec2{7, 8}));
    EXPECT_EQ(t.fire, std::optional<Vec2>(Vec2{9, 10}));

    EXPECT_EQ(m->daylight, 0.3f);
    EXPECT_EQ(m->fog, 0.0f);  // given as 0, not the default
    ASSERT_EQ(m->warps.size(), 1u);
    EXPECT_EQ(m->warps[0].area, (Corners{10, 20, 0, 5}));  // corners kept as written
    EXPECT_EQ(m->warps[0].to_map, "cave");
    EXPECT_EQ(m->warps[0].to, (Vec2{64, 32}));
    // The second corner lies above the first and is not swapped here; sorting is left to the step
    // that builds the map.
    EXPECT_EQ(m->pvp_areas, (std::vector<TileRect>{{0, 0, 10, -4}}));
    EXPECT_EQ(m->walls, (std::vector<Corners>{{1, 2.5f, 0, -1}}));
    EXPECT_EQ(m->wall_look, WallLook::Logs);
    ASSERT_EQ(m->plots.size(), 1u);
    EXPECT_EQ(m->plots[0].key, "A1");
    EXPECT_EQ(m->plots[0].at, TilePair(3, 4));
    EXPECT_EQ(m->plots[0].size, PlotSize::Large);
}

TEST(MapFile, NestedRecordsTakeTheirDefaults) {
    // Where it can be done, a field is left out in one record and given its empty or zero form in
    // another. That tells apart a default filled in for a missing field and a value that was read.
    auto m = parse_map_file(map_with(R"(
        shapes: [(kind: Dirt, points: [])],
        scatter: [(kinds: [], area: (0, 0, 1, 1), count: 0, seed: 7)],
        mobs: [(kind: Slime, area: (0, 0, 1, 1), count: 2, respawn_secs: 10), (kind: Bat, area: (0, 0, 1, 1), count: 2, respawn_secs: 10, level: 0)],
        npcs: [(kind: Guard, pos: (1, 1)), (kind: Cook, pos: (1, 1), shop: None)],
        townsfolk: [(id: "x", home: (0, 0), work: (0, 0), stall: (0, 0), meal: None)],
    )"));
    ASSERT_TRUE(m.ok()) << m.error().text();
    EXPECT_EQ(m->shapes[0].width, 0.0f);  // a polygon
    EXPECT_TRUE(m->scatter[0].exclude.empty());
    EXPECT_EQ(m->scatter[0].off_paths, 0.0f);
    EXPECT_EQ(m->scatter[0].count, 0u);
    // A mob without a level is level 1, so an absent level and a written 0 give different results.
    EXPECT_EQ(m->mobs[0].level, 1u);
    EXPECT_EQ(m->mobs[1].level, 0u);  // given as 0, not the default
    // Leaving shop out and writing None mean the same thing.
    EXPECT_FALSE(m->npcs[0].shop.has_value());
    EXPECT_FALSE(m->npcs[1].shop.has_value());
    EXPECT_EQ(m->townsfolk[0].work_facing, Facing::Down);
    EXPECT_FALSE(m->townsfolk[0].meal.has_value());
    EXPECT_FALSE(m->townsfolk[0].fire.has_value());
}

// When several required fields are missing, the first in declaration order is named.
TEST(MapFile, MissingFieldsAreReportedInDeclarationOrder) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The cases go through the records in turn and leave out one required field at a time, often
    // together with later ones. The mob with only kind and count lacks both area and respawn_secs,
    // and area is named because it is declared earlier. Names are case-sensitive: Size and Kind
    // are passed over as unknown fields, so the real field counts as missing.
    const Case cases[] = {
        {"(base_ground: Grass)", "Unexpected missing field named `size` in `MapFile`"},
        {"(size: (1, 1), spawn: (0, 0))", "Unexpected missing field named `base_ground` in `MapFile`"},
        {"(size: (1, 1), base_ground: Grass)", "Unexpected missing field named `spawn` in `MapFile`"},
        {"(Size: (1, 1), base_ground: Grass, spawn: (0, 0))", "Unexpected missing field named `size` in `MapFile`"},
        {map_with("ground: [(area: (0, 0, 1, 1))]"), "Unexpected missing field named `kind` in `GroundArea`"},
        {map_with("ground: [(kind: Dirt)]"), "Unexpected missing field named `area` in `GroundArea`"},
        {map_with("shapes: [(width: 2)]"), "Unexpected missing field named `kind` in `GroundShape`"},
        {map_with("shapes: [(kind: Dirt, width: 2)]"), "Unexpected missing field named `points` in `GroundShape`"},
        {map_with("props: [(pos: (0, 0))]"), "Unexpected missing field named `kind` in `PropSpawn`"},
        {map_with("props: [(kind: Well)]"), "Unexpected missing field named `pos` in `PropSpawn`"},
        {map_with("scatter: [(seed: 1, count: 1, area: (0, 0, 1, 1))]"), "Unexpected missing field named `kinds` in `Scatter`"},
        {map_with("scatter: [(kinds: [], seed: 1, count: 1)]"), "Unexpected missing field named `area` in `Scatter`"},
        {map_with("scatter: [(kinds: [], area: (0, 0, 1, 1), exclude: [])]"), "Unexpected missing field named `count` in `Scatter`"},
        {map_with("scatter: [(kinds: [], area: (0, 0, 1, 1), count: 1)]"), "Unexpected missing field named `seed` in `Scatter`"},
        {map_with("mobs: [(area: (0, 0, 1, 1), respawn_secs: 1)]"), "Unexpected missing field named `kind` in `MobSpawn`"},
        {map_with("mobs: [(kind: Wolf, count: 1)]"), "Unexpected missing field named `area` in `MobSpawn`"},
        {map_with("mobs: [(kind: Wolf, area: (0, 0, 1, 1), level: 2)]"), "Unexpected missing field named `count` in `MobSpawn`"},
        {map_with("mobs: [(kind: Wolf, area: (0, 0, 1, 1), count: 1)]"), "Unexpected missing field named `respawn_secs` in `MobSpawn`"},
        {map_with("mobs: [(Kind: Wolf, area: (0, 0, 1, 1), count: 1, respawn_secs: 1)]"), "Unexpected missing field named `kind` in `MobSpawn`"},
        {map_with("npcs: [(shop: Some(\"x\"))]"), "Unexpected missing field named `kind` in `NpcSpawn`"},
        {map_with("npcs: [(kind: Guard)]"), "Unexpected missing field named `pos` in `NpcSpawn`"},
        {map_with("workers: [(home: (0, 0), unload: (0, 0), area: (0, 0, 1, 1))]"), "Unexpected missing field named `profile` in `WorkerSpawn`"},
        {map_with("workers: [(profile: \"p\", home: (0, 0), unload: (0, 0), area: (0, 0, 1, 1))]"), "Unexpected missing field named `shop` in `WorkerSpawn`"},
        {map_with("workers: [(profile: \"p\", shop: \"s\", area: (0, 0, 1, 1))]"), "Unexpected missing field named `home` in `WorkerSpawn`"},
        {map_with("workers: [(profile: \"p\", shop: \"s\", home: (0, 0))]"), "Unexpected missing field named `unload` in `WorkerSpawn`"},
        {map_with("workers: [(profile: \"p\", shop: \"s\", home: (0, 0), unload: (0, 0))]"), "Unexpected missing field named `area` in `WorkerSpawn`"},
        {map_with("townsfolk: [(home: (0, 0), stall: (0, 0))]"), "Unexpected missing field named `id` in `TownsfolkSpawn`"},
        {map_with("townsfolk: [(id: \"t\", work: (0, 0))]"), "Unexpected missing field named `home` in `TownsfolkSpawn`"},
        {map_with("townsfolk: [(id: \"t\", home: (0, 0), stall: (0, 0))]"), "Unexpected missing field named `work` in `TownsfolkSpawn`"},
        {map_with("townsfolk: [(id: \"t\", home: (0, 0), work: (0, 0), work_facing: Up)]"), "Unexpected missing field named `stall` in `TownsfolkSpawn`"},
        {map_with("warps: [(to: (0, 0))]"), "Unexpected missing field named `area` in `WarpSpawn`"},
        {map_with("warps: [(area: (0, 0, 1, 1), to: (0, 0))]"), "Unexpected missing field named `to_map` in `WarpSpawn`"},
        {map_with("warps: [(area: (0, 0, 1, 1), to_map: \"cave\")]"), "Unexpected missing field named `to` in `WarpSpawn`"},
        {map_with("plots: [(size: Small)]"), "Unexpected missing field named `key` in `PlotSpawn`"},
        {map_with("plots: [(key: \"A1\", size: Small)]"), "Unexpected missing field named `at` in `PlotSpawn`"},
        {map_with("plots: [(key: \"A1\", at: (0, 0))]"), "Unexpected missing field named `size` in `PlotSpawn`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the message is compared, since the rule under test is which field is named, not
        // where.
        EXPECT_EQ(error_message(parse_map_file(c.text)), c.message);
    }
}

// A repeated field fails at its second key (not after its value), even when the values agree.
TEST(MapFile, DuplicateFieldsFailAtTheSecondKey) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The end column is exclusive: the second daylight fills columns 31 to 38 and is reported as
    // 1:31-1:39. The first text also lacks base_ground and spawn, but the duplicate is met first,
    // as missing fields only show once the record closes. In the scatter case the second value, x,
    // is no number, yet the key is what fails. A field given as None still counts as given.
    const Case cases[] = {
        {"(daylight: 0.3, size: (1, 1), daylight: 0.3)", "1:31-1:39: Unexpected duplicate field named `daylight` in `MapFile`"},
        {"(size: (1, 1),\n base_ground: Grass, spawn: (0, 0), npcs: [(kind: Guard, pos: (1, 1), pos: (1, 1))])",
         "2:71-2:74: Unexpected duplicate field named `pos` in `NpcSpawn`"},
        {"(npcs: [(kind: Guard, shop: None, shop: Some(\"a\"))])", "1:35-1:39: Unexpected duplicate field named `shop` in `NpcSpawn`"},
        {"(townsfolk: [(meal: None, meal: None)])", "1:27-1:31: Unexpected duplicate field named `meal` in `TownsfolkSpawn`"},
        {"(scatter: [(seed: 1, seed: x)])", "1:22-1:26: Unexpected duplicate field named `seed` in `Scatter`"},
        {"(plots: [(size: Small, size: Small)])", "1:24-1:28: Unexpected duplicate field named `size` in `PlotSpawn`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_text(parse_map_file(c.text)), c.error);
    }
}

TEST(MapFile, UnknownFieldsAreSkippedWithTheirValues) {
    // The skipped value for weather nests a list, a map, a tuple, an option and a character. The
    // parser has to find its exact end, or base_ground after it would be misread. The prop adds a
    // raw identifier as a key with a unit value, just before its record closes.
    auto m = parse_map_file(R"((
        music: "village_theme",
        size: (40, 30),
        weather: Rain(strength: [1, {"a": (2, Some(3))}], 'c'),
        base_ground: Grass,
        spawn: (0, 0),
        props: [(kind: Well, pos: (1, 2), note: "by the square", r#raw: ())],
        mobs: [(kind: Wolf, area: (0, 0, 1, 1), count: 1, respawn_secs: 1, lvl: 9)],
    ))");
    ASSERT_TRUE(m.ok()) << m.error().text();
    // The prop's own fields survive the unknown ones that follow them in the same record.
    EXPECT_EQ(m->props[0].kind, PropKind(PropKind::Well));
    EXPECT_EQ(m->mobs[0].level, 1u);  // the misspelt key does not set it
}

// Errors inside nested elements carry the position of the offending text.
TEST(MapFile, ErrorsInNestedElementsArePositioned) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"(size: (1, 1), base_ground: Grass, spawn: (0, 0), ground: [\n"
         "  (kind: Dirt, area: (0, 0, 1, 1)),\n"
         "  (kind: Dirt, area: (0, 0, 1, 1)),\n"
         "  (kind: Mud, area: (0, 0, 1, 1)),\n"
         "])",
         "4:10-4:13: Unexpected variant named `Mud` in enum `GroundKind`, expected one of `Grass`, `ForestFloor`, "
         "`Dirt`, `Cobblestone`, `Water`, `CaveFloor`, `CaveWall`, `Stones`, `CaveFloorPurple`, `CaveWallPurple`, "
         "`Void`, `Planks`, `Flagstone`, `Carpet`, or `Rug` instead"},
        {"(props: [\n  (kind: Tree(Lemon), pos: (0, 0)),\n])",
         "2:15-2:20: Unexpected variant named `Lemon` in enum `Tree`, expected one of `YangNa`, `Takhian`, `Taku`, "
         "`YomHom`, `Sai`, `Krang`, `Sak`, `Pradu`, `Phayung`, `Chingchan`, `Makha`, `Daeng`, `Tabaek`, `Thongkwao`, "
         "`Maklua`, `Teng`, `Rang`, `Hiang`, `Phluang`, `MakhamPom`, `Kongkang`, `Samae`, `Lamphu`, `SonThale`, "
         "`Hukwang`, `Mamuang`, `Makham`, `Khanun`, `Maphrao`, `Tan`, `Durian`, `Mangkhut`, `Ngo`, `Lamyai`, "
         "`Krathon`, `Ratchaphruek`, `Inthanin`, `Nonsi`, `HangNokyung`, `Peep`, `Phikun`, `Leelawadee`, `Pho`, "
         "`Chamchuri`, `Kankrao`, `Sadao`, `Khilek`, or `Yangphara` instead"},
        {"(mobs: [(kind: Wolf, area: (0, 0, 1, 1),\n count: -1, respawn_secs: 1)])", "2:9-2:11: Integer is out of bounds"},
        {"(townsfolk: [(id: \"t\", home: (0, 0), work: (0, 0), stall: (0, 0), work_facing: down)])",
         "1:80-1:84: Unexpected variant named `down` in enum `Facing`, expected one of `Down`, `Left`, `Right`, or `Up` instead"},
        {"(plots: [(key: \"A\", at: (0, 0), size: Huge)])",
         "1:39-1:43: Unexpected variant named `Huge` in enum `PlotSize`, expected one of `Small`, `Medium`, or `Large` instead"},
        {"(wall_look: Stone)", "1:13-1:18: Unexpected variant named `Stone` in enum `WallLook`, expected either `Plaster` or `Logs` instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_text(parse_map_file(c.text)), c.error);
    }
}

// Values of the wrong shape, and what may follow the record.
TEST(MapFile, WrongShapesAndTrailingText) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Too few elements are counted in the message, while one too many fails where the closing
    // bracket was due. Sizes, corners and shape points are bare tuples: a name in front, such as
    // Rect or Vec2, is refused, although spawn does accept Vec2. A count of 1.5 is read as the
    // integer 1, and the rest then stands where a comma should be. After the record only
    // whitespace and comments may follow, not even a comma.
    const Case cases[] = {
        {"(size: (1, 1, 1))", "Expected closing `)`"},
        {"(size: (1))", "Expected a tuple of size 2 but found one element instead"},
        {"(walls: [(0, 0)])", "Expected a tuple of size 4 but found 2 elements instead"},
        {"(warps: [(area: (0, 0, 1))])", "Expected a tuple of size 4 but found 3 elements instead"},
        {"(warps: [(area: Rect(0, 0, 1, 1))])", "Expected opening `(`"},
        {"(shapes: [(kind: Dirt, points: [Vec2(0, 0)])])", "Expected opening `(`"},
        {"(scatter: [(kinds: [(Bush)])])", "Expected a tuple of size 2 but found one element instead"},
        {"(scatter: [(count: 1.5)])", "Expected comma"},
        {"(spawn: \"here\")", "Expected opening `(` for struct `Vec2`"},
        {"(\"size\": (1, 1))", "Expected identifier"},
        {"Map(size: (1, 1))", "Expected struct `MapFile` but found `Map`"},
        {"", "Expected opening `(` for struct `MapFile`"},
        {"(size: (1, 1), base_ground: Grass, spawn: (0, 0)) /* end */ // of file\n", "ok"},
        {"(size: (1, 1), base_ground: Grass, spawn: (0, 0)) (size: (1, 1), base_ground: Grass, spawn: (0, 0))",
         "Non-whitespace trailing characters"},
        {"(size: (1, 1), base_ground: Grass, spawn: (0, 0)),", "Non-whitespace trailing characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_message(parse_map_file(c.text)), c.message);
    }
}

TEST(WorldFile, ReadsTheListInOrder) {
    struct Case {
        std::string_view text;
        std::vector<std::pair<std::string, TilePair>> maps;
    };
    // Struct names are optional and the fields of an entry may come in either order. The third
    // text turns on the extension that demands struct names and also uses a raw string and
    // trailing commas. Origins may be negative.
    const Case cases[] = {
        {"(maps: [])", {}},
        {"WorldFile(maps: [WorldEntry(map: \"village\", origin: (0, 0)), (origin: (-60, -5), map: \"forest\")])",
         {{"village", {0, 0}}, {"forest", {-60, -5}}}},
        {"#![enable(explicit_struct_names)]\nWorldFile(maps: [WorldEntry(map: r\"cave\", origin: (1, 2),)],)",
         {{"cave", {1, 2}}}},
        // two entries of one name are both kept; which one warps find is the loader's business
        {"(maps: [(map: \"a\", origin: (0, 0)), (map: \"a\", origin: (9, 9))])", {{"a", {0, 0}}, {"a", {9, 9}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto w = parse_world_file(c.text);
        ASSERT_TRUE(w.ok()) << w.error().text();
        // The lengths are asserted to be equal before the loop indexes both lists.
        ASSERT_EQ(w->maps.size(), c.maps.size());
        for (std::size_t i = 0; i < c.maps.size(); ++i) {
            EXPECT_EQ(w->maps[i].map, c.maps[i].first);
            EXPECT_EQ(w->maps[i].origin, c.maps[i].second);
        }
    }
}

TEST(WorldFile, Errors) {
    struct Case {
        std::string_view text;
        std::string error;
    };
    // A missing field is reported at the bracket that closes its record: in "()" that is column 2,
    // in the first entry case column 24. Errors about a name that was read give a range, the
    // others here a single position. With the explicit-names extension a bare record fails at its
    // opening bracket, column 35. A map name without quotes is an identifier, not a string.
    const Case cases[] = {
        {"()", "1:2: Unexpected missing field named `maps` in `WorldFile`"},
        {"(maps: [(origin: (0, 0))])", "1:24: Unexpected missing field named `map` in `WorldEntry`"},
        {"(maps: [(map: \"a\")])", "1:18: Unexpected missing field named `origin` in `WorldEntry`"},
        {"(\"maps\": [])", "1:2: Expected identifier"},
        {"World(maps: [])", "1:1-1:6: Expected struct `WorldFile` but found `World`"},
        {"#![enable(explicit_struct_names)] (maps: [])",
         "1:35: Expected the explicit struct name `WorldFile`, but none was found"},
        {"(maps: [(map: village, origin: (0, 0))])", "1:15: Expected string"},
        {"(maps: [(map: \"a\", origin: (0, 0), map: \"b\")])", "1:36-1:39: Unexpected duplicate field named `map` in `WorldEntry`"},
        {"(maps: []) x", "1:12: Non-whitespace trailing characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_text(parse_world_file(c.text)), c.error);
    }
}

TEST(Buildings, ReadsLayoutsByName) {
    // The file is a map in braces with quoted names as keys, not a struct with fields. Unlike in a
    // shape of a map file, an outline point may carry the Vec2 name here. The order of door and
    // outline is free.
    auto b = parse_buildings_file(R"({
        "manor": BuildingLayout(outline: [(-100, 0), Vec2(100, 0), (100, 120), (-100, 120)], door: (-16, 16, 40)),
        r"woodshop": (door: (0, 0, 0), outline: []),
        "manor": (outline: [(0, 0)], door: (1, 2, 3)),
    })");
    ASSERT_TRUE(b.ok()) << b.error().text();
    // Three entries give two layouts, because a repeated key replaces the earlier layout, where a
    // repeated struct field would be an error.
    ASSERT_EQ(b->size(), 2u);
    // a repeated name keeps its later layout
    EXPECT_EQ(b->at("manor").outline, (std::vector<Vec2>{{0, 0}}));
    EXPECT_EQ(b->at("manor").door, (Door{1, 2, 3}));
    // An outline without points is accepted by the parser.
    EXPECT_TRUE(b->at("woodshop").outline.empty());

    // A file with no buildings is valid, but an empty text is not, as the first error case below
    // shows.
    auto empty = parse_buildings_file("{} // no buildings");
    ASSERT_TRUE(empty.ok()) << empty.error().text();
    EXPECT_TRUE(empty->empty());
}

TEST(Buildings, Errors) {
    struct Case {
        std::string_view text;
        std::string error;
    };
    // The position tells which way a tuple is wrong. A door of two values fails at its closing
    // bracket, column 32, with the number found; a door of four fails at the fourth value, column
    // 37, where the bracket was expected. An outline point with three values fails in the same way
    // at column 25. A second map after the first counts as trailing text, even though it is valid
    // by itself.
    const Case cases[] = {
        {"", "1:1: Expected opening `{`"},
        {"{manor: (outline: [], door: (0, 0, 0))}", "1:2: Expected string"},
        {"{\"a\" (outline: [], door: (0, 0, 0))}", "1:6: Expected colon"},
        {"{\"a\": (outline: [])}", "1:19: Unexpected missing field named `door` in `BuildingLayout`"},
        {"{\"a\": (door: (0, 0, 0))}", "1:23: Unexpected missing field named `outline` in `BuildingLayout`"},
        {"{\"a\": (outline: [], door: (0, 0))}", "1:32: Expected a tuple of size 3 but found 2 elements instead"},
        {"{\"a\": (outline: [], door: (0, 0, 0, 0))}", "1:37: Expected closing `)`"},
        {"{\"a\": (outline: [(0, 0, 0)], door: (0, 0, 0))}", "1:25: Expected closing `)`"},
        {"{\"a\": Building(outline: [], door: (0, 0, 0))}",
         "1:7-1:15: Expected struct `BuildingLayout` but found `Building`"},
        {"{\"a\": (outline: [], door: (0, 0, 0))} {}", "1:39: Non-whitespace trailing characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The position is compared as well, because several of these cases share a message and
        // differ in where it points.
        EXPECT_EQ(error_text(parse_buildings_file(c.text)), c.error);
    }
}

}  // namespace
