// Prop colliders: the fixed table, the payload kinds, bounding boxes, building strips and the
// building table's loading.
#include <gtest/gtest.h>

#include <vector>

#include "shared/colliders.hpp"
#include "shared/world.hpp"
#include "world_fixtures.hpp"

namespace shared::world {
namespace {

using world_fixtures::rect;

// The table is empty, so building kinds give no colliders here. The result is copied into a vector
// to compare it with a case's list in one step.
std::vector<Rect> colliders(PropKind k) {
    auto s = prop_colliders(k, BuildingTable{});
    return {s.begin(), s.end()};
}

TEST(PropColliders, ByKindAndPayload) {
    struct Case {
        const char* name;
        PropKind kind;
        std::vector<Rect> want;
    };
    // The rectangles are relative to the prop's position, with y growing from it. A dead fruit
    // tree keeps the trunk of its living tree. WallTorch exists both as furniture, which does not
    // block, and as a prop of its own, which does. The cave entrance is two sides and a back that
    // starts at y = 40, so a passage 40 wide stays open in front.
    const std::vector<Case> cases = {
        {"deer blocks", PropKind::Deer, {rect(-13, 0, 13, 8)}},
        {"rabbit does not", PropKind::Rabbit, {}},
        {"pebbles 0", {PropKind::Pebbles, 0}, {rect(-7, 0, 7, 6)}},
        {"pebbles 9", {PropKind::Pebbles, 9}, {rect(-7, 0, 7, 6)}},
        {"decor", {PropKind::Decor, 3}, {}},
        {"crop", {PropKind::Crop, 1}, {}},
        {"large tree", PropKind::tree(Tree::YangNa), {rect(-12, 0, 12, 12)}},
        {"large dead fruit tree", PropKind::dead_fruit(Tree::YangNa), {rect(-12, 0, 12, 12)}},
        {"small tree", PropKind::tree(Tree::Samae), {rect(-7, 0, 7, 8)}},
        {"medium tree", PropKind::tree(Tree::Taku), {rect(-9, 0, 9, 10)}},
        {"medium dead fruit tree", PropKind::dead_fruit(Tree::Yangphara), {rect(-9, 0, 9, 10)}},
        {"bed", PropKind::furniture(Furniture::Bed), {rect(-24, 0, 24, 40)}},
        {"torch on a wall as furniture", PropKind::furniture(Furniture::WallTorch), {}},
        {"torch on a wall as a prop", PropKind::WallTorch, {rect(-4, 0, 4, 4)}},
        {"cave entrance", PropKind::CaveEntrance, {rect(-100, 0, -20, 90), rect(20, 0, 100, 90), rect(-20, 40, 20, 90)}},
        {"mine door", PropKind::MineDoor, {rect(-36, 0, -18, 12), rect(18, 0, 36, 12)}},
        {"home", PropKind::HomeFisher, {rect(-64, 12, 64, 58)}},
        {"manor without a table", PropKind::Manor, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colliders(c.kind), c.want);
    }
}

// A prop without colliders gets a box of 4 units to each side of its position, so the fern at (10,
// 20) gives 6 to 14 and 16 to 24. Otherwise the box encloses the colliders, moved to the position.
TEST(PropColliders, BoundsJoinTheCollidersOrBoxThePosition) {
    EXPECT_EQ(prop_bounds({PropKind::Bridge, {0, 0}}, BuildingTable{}), rect(-108, 52, 108, 104));
    EXPECT_EQ(prop_bounds({PropKind::Fern, {10, 20}}, BuildingTable{}), rect(6, 16, 14, 24));
    EXPECT_EQ(prop_bounds({PropKind::Well, {100, 50}}, BuildingTable{}), rect(82, 50, 118, 68));
}

TEST(BuildingColliders, StripsWithTheDoorwayLeftOpen) {
    const std::vector<Vec2> box = {{-80, 0}, {80, 0}, {80, 96}, {-80, 96}};
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        Door door;
        std::size_t count;
        std::vector<Rect> first;  // the first rectangles, in order
    };
    // An outline is cut into strips 4 units high, so 96 units give 24. A door is left, right and
    // top. Cutting 8 strips in two gives 16 + 16 = 32 rectangles. A door that begins left of the
    // outline leaves no left piece, only the right one. A strip is as wide as the outline gets
    // within it: the triangle spans 2 to 8 at y = 4 and 4 to 6 at y = 8, so that strip takes 2 to
    // 8.
    const std::vector<Case> cases = {
        // 24 strips; the 8 below the door's top are cut in two around it
        {"door", box, {-14, 14, 30}, 32, {rect(-80, 0, -14, 4), rect(14, 0, 80, 4)}},
        {"door with right <= left cuts nothing", box, {14, -14, 30}, 24, {rect(-80, 0, 80, 4)}},
        {"door at the lowest y cuts nothing", box, {-14, 14, 0}, 24, {rect(-80, 0, 80, 4)}},
        {"door left of the outline", {{0, 0}, {100, 0}, {100, 8}, {0, 8}}, {-50, 10, 30}, 2,
         {rect(10, 0, 100, 4), rect(10, 4, 100, 8)}},
        {"flat outline", {{0, 5}, {10, 5}, {20, 5}}, {}, 0, {}},
        {"no points", {}, {}, 0, {}},
        // a spike between the strip's two lines widens the strip
        {"spike", {{0, 0}, {10, 0}, {10, 1}, {30, 2}, {10, 3}, {10, 4}, {0, 4}}, {}, 1, {rect(0, 0, 30, 4)}},
        // the last strip stops at the highest y
        {"triangle", {{0, 0}, {10, 0}, {5, 10}}, {}, 3, {rect(0, 0, 10, 4), rect(2, 4, 8, 8), rect(4, 8, 6, 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = building_colliders({c.outline, c.door});
        EXPECT_EQ(got.size(), c.count);
        // Both sizes bound the index, so a short result is reported by the count check and not
        // read past its end.
        for (std::size_t i = 0; i < c.first.size() && i < got.size(); ++i) EXPECT_EQ(got[i], c.first[i]) << i;
    }
    auto door = building_colliders({box, {-14, 14, 30}});
    // Index 14 is the left half of the eighth strip. It starts at 28, below the door's top of 30,
    // so it is cut over its full height up to 32. The strip from 32 on is whole.
    EXPECT_EQ(door[14], rect(-80, 28, -14, 32));
    EXPECT_EQ(door[16], rect(-80, 32, 80, 36));
    EXPECT_EQ(door.back(), rect(-80, 92, 80, 96));
}

// The table is keyed by layout names that can differ from the kinds: Cookhouse finds "restaurant"
// and WoodShed finds "woodshop". A kind without an entry gets a null layout and no colliders, not
// an error.
TEST(BuildingTable, BuildingKindsUseTheirLayouts) {
    BuildingTable table({{"restaurant", {{{-10, 0}, {10, 0}, {10, 4}, {-10, 4}}, {}}},
                         {"woodshop", {{{-20, 0}, {20, 0}, {20, 4}, {-20, 4}}, {}}}});
    EXPECT_EQ(std::vector<Rect>(prop_colliders(PropKind::Cookhouse, table).begin(),
                                prop_colliders(PropKind::Cookhouse, table).end()),
              std::vector<Rect>{rect(-10, 0, 10, 4)});
    EXPECT_EQ(prop_colliders(PropKind::WoodShed, table).size(), 1u);
    EXPECT_TRUE(prop_colliders(PropKind::Manor, table).empty());
    EXPECT_NE(table.layout(PropKind::WoodShed), nullptr);
    EXPECT_EQ(table.layout(PropKind::Manor), nullptr);
    EXPECT_EQ(table.layout(PropKind::Lodge), nullptr);
}

TEST(BuildingTable, LoadErrorsNameTheFile) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string error;  // empty: loads
    };
    // Parse errors carry the path and the position. The outline limit is checked on a text that
    // parses, so its message names the building and the point instead.
    const std::vector<Case> cases = {
        {"missing", {}, "data/buildings.ron: No such file or directory"},
        {"unparsable", {{"data/buildings.ron", "{ \"manor\": 5 }"}},
         "data/buildings.ron: 1:12: Expected opening `(` for struct `BuildingLayout`"},
        {"absurd outline", {{"data/buildings.ron", "{ \"manor\": (outline: [(0, 0), (1e30, 5)], door: (0, 0, 0)) }"}},
         "data/buildings.ron: building 'manor' has the outline point (1e+30, 5) beyond 131072 units"},
        {"loads", {{"data/buildings.ron", "{ \"manor\": (outline: [(0, 0), (5, 5)], door: (0, 0, 0)) }"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = load_buildings(world_fixtures::Files{c.files}.reader());
        if (c.error.empty()) {
            EXPECT_TRUE(got.ok()) << got.error();
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace shared::world
