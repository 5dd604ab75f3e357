// The sample installation's world files: each parses, and they agree with each other where the
// world loader and the house rules will rely on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "file_cases.hpp"
#include "shared/housing.hpp"
#include "shared/world_files.hpp"

using namespace shared;
using namespace shared::world;

namespace {

// Built from a path fixed at compile time, so the tests do not depend on the directory they are
// started in.
const std::filesystem::path kAssets = std::filesystem::path(DM_SOURCE_DIR) / "assets";

// On a parse error it records the failure under the file's name and returns an empty value. The
// suite setup therefore goes on and reports every broken file in one run.
template <class T>
T parsed_or_fail(const ron::Parsed<T>& p, const std::string& name) {
    if (!p.ok()) {
        ADD_FAILURE() << name << ": " << p.error().text();
        return T{};
    }
    return p.value();
}

// The world list and its maps are parsed once for the suite and kept in static members. The tests
// only read them, so their order does not matter.
class SampleWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The world list comes first, because its entries name the map files to load.
        world_ = parsed_or_fail(parse_world_file(file_cases::asset_text("maps/world.ron")), "maps/world.ron");
        // The setup runs again in the same process under `--gtest_repeat`, so maps from an earlier
        // pass are dropped.
        maps_.clear();
        for (const WorldEntry& e : world_.maps) {
            std::string path = "maps/" + e.map + ".ron";
            maps_[e.map] = parsed_or_fail(parse_map_file(file_cases::asset_text(path)), path);
        }
    }
    static WorldFile world_;
    static std::map<std::string, MapFile> maps_;
};
WorldFile SampleWorld::world_;
std::map<std::string, MapFile> SampleWorld::maps_;

// The size is in tiles and positions are in units of 32 to a tile: a map 10 tiles wide reaches x =
// 320. The far edges count as inside.
bool inside_map(const MapFile& m, Vec2 p) {
    return p.x >= 0 && p.y >= 0 && p.x <= m.size.first * 32.0f && p.y <= m.size.second * 32.0f;
}

TEST_F(SampleWorld, EveryMapFileIsListedAndParses) {
    // If the world file failed to parse, the list is empty and the test stops here, before the
    // loops could pass without checking anything.
    ASSERT_GE(world_.maps.size(), 2u);
    std::set<std::string> listed;
    for (const WorldEntry& e : world_.maps) {
        // The parameter is `unsigned char` because `isupper` is undefined for negative values,
        // which a plain `char` may have.
        EXPECT_TRUE(std::none_of(e.map.begin(), e.map.end(), [](unsigned char c) { return std::isupper(c); })) << e.map;
        EXPECT_TRUE(listed.insert(e.map).second) << e.map << " listed twice";
    }
    // The opposite direction: a map file in the folder that the list does not mention is also an
    // error. The list itself lives in the same folder and is left out.
    for (const auto& file : std::filesystem::directory_iterator(kAssets / "maps")) {
        std::string stem = file.path().stem().string();
        if (stem != "world") {
            EXPECT_TRUE(listed.count(stem)) << file.path() << " is not in the world list";
        }
    }
}

TEST_F(SampleWorld, WarpsLeadToListedMapsAndLandOutsideTheirWarps) {
    std::size_t warps = 0;
    for (const auto& [name, map] : maps_) {
        for (const WarpSpawn& w : map.warps) {
            ++warps;
            SCOPED_TRACE(name + " -> " + w.to_map);
            // Fatal, because `at` on the next line throws for a map that is not loaded.
            ASSERT_TRUE(maps_.count(w.to_map));
            const MapFile& target = maps_.at(w.to_map);
            EXPECT_TRUE(inside_map(target, w.to));
            // Compares the arrival with every warp of the target map, not only the one that leads
            // back.
            for (const WarpSpawn& back : target.warps) {
                // The corners of an area may be given in either order, so each axis is sorted
                // first. With x0 = 64 and x1 = 32, an arrival at x = 40 is inside. It only counts
                // as standing in the warp when both axes match.
                bool in_x = w.to.x >= std::min(back.area.x0, back.area.x1) && w.to.x <= std::max(back.area.x0, back.area.x1);
                bool in_y = w.to.y >= std::min(back.area.y0, back.area.y1) && w.to.y <= std::max(back.area.y0, back.area.y1);
                EXPECT_FALSE(in_x && in_y) << "the arrival would warp straight back";
            }
        }
    }
    // Guards against a pass in which no warp was looked at.
    EXPECT_GE(warps, 2u);
}

TEST_F(SampleWorld, HoldsEveryKindOfCharacterMonsterAndPlot) {
    // These sets and flags gather over all maps, because no single map has to hold every kind.
    std::set<NpcKind> npcs;
    std::set<combat::MobKind> mobs;
    std::set<PlotSize> plots;
    std::set<std::string> plot_keys;
    bool weaponsmith_shop = false, land_office = false;
    std::size_t workers = 0, townsfolk = 0;
    for (const auto& [name, map] : maps_) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(inside_map(map, map.spawn));
        for (const NpcSpawn& n : map.npcs) {
            npcs.insert(n.kind);
            // Once set, the flag stays set, so one weaponsmith with a shop on any map is enough.
            weaponsmith_shop |= n.kind == NpcKind::Weaponsmith && n.shop.has_value();
            // An absent shop compares unequal to the text, so no check for presence is needed.
            land_office |= n.shop == "land_office";
            EXPECT_TRUE(inside_map(map, n.pos));
        }
        for (const MobSpawn& m : map.mobs) mobs.insert(m.kind);
        for (const PlotSpawn& p : map.plots) {
            plots.insert(p.size);
            // The set lives outside the map loop, so a plot key must be unique across the whole
            // world and not just within its map.
            EXPECT_TRUE(plot_keys.insert(p.key).second) << "plot " << p.key << " named twice";
        }
        for (const PropSpawn& p : map.props) {
            EXPECT_TRUE(inside_map(map, p.pos)) << p.pos.x << ", " << p.pos.y;
        }
        workers += map.workers.size();
        townsfolk += map.townsfolk.size();
    }
    // Sets drop repeats, so these are numbers of distinct kinds. A new kind must be added to the
    // sample maps and to the number here.
    EXPECT_EQ(npcs.size(), 8u);
    EXPECT_EQ(mobs.size(), 7u);
    EXPECT_EQ(plots.size(), 3u);
    EXPECT_TRUE(weaponsmith_shop);
    EXPECT_TRUE(land_office);
    EXPECT_GE(workers, 1u);
    EXPECT_GE(townsfolk, 1u);
}

TEST(SampleData, BuildingsHoldTheThreeOutlinesTheWorldAsksFor) {
    auto buildings = parse_buildings_file(file_cases::asset_text("data/buildings.ron"));
    ASSERT_TRUE(buildings.ok()) << buildings.error().text();
    for (const char* name : {"restaurant", "woodshop", "manor"}) {
        ASSERT_TRUE(buildings->count(name)) << name;
        // Fewer than three points cannot enclose an area.
        EXPECT_GE(buildings->at(name).outline.size(), 3u) << name;
    }
}

TEST(SampleData, HousesHoldEveryStyleWithFiveStages) {
    auto houses = housing::parse_houses_file(file_cases::asset_text("data/houses.ron"));
    ASSERT_TRUE(houses.ok()) << houses.error().text();
    for (auto style : {housing::HouseStyle::Cottage, housing::HouseStyle::WoodHouse, housing::HouseStyle::ThaiHouse}) {
        // Fatal, because the `at` calls below throw for a style that is missing.
        ASSERT_TRUE(houses->styles.count(style)) << data::variant_name(style);
        EXPECT_EQ(houses->styles.at(style).stages.size(), 5u) << data::variant_name(style);
        EXPECT_FALSE(houses->styles.at(style).sizes.empty()) << data::variant_name(style);
        // the finished house stands within every plot size the style is offered on
        const housing::WallBlock& w = houses->styles.at(style).walls;
        for (PlotSize size : houses->styles.at(style).sizes) {
            // Side length of the plot: 192, 256 and 320 are 6, 8 and 10 tiles of 32.
            float side = size == PlotSize::Small ? 192.0f : size == PlotSize::Medium ? 256.0f : 320.0f;
            // The width is stored as half, so it is doubled before comparing: a half width of 96
            // just fills a small plot.
            EXPECT_LE(2 * w.half_width, side) << data::variant_name(style);
            // In depth, a fixed 32 and the offset come before the walls. With an offset of 16, a
            // small plot leaves room for a depth of 144, since 32 + 16 + 144 = 192.
            EXPECT_LE(32 + w.y_offset + w.depth, side) << data::variant_name(style);
        }
    }
}

}  // namespace
