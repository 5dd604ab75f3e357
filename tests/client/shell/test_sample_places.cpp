// The sample world's keepers and stations can be seen and reached: each stands on open ground, in
// front of every tall picture whose outline it stands within (a building, a stall, a tree), and a
// walk from the spawn point ends within reach of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/actors/npc.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/hud/stats_ui.hpp"
#include "client/world_view/prop_art.hpp"
#include "shared/data_pack.hpp"
#include "shared/path.hpp"
#include "shared/world.hpp"

using client::map_view::PropKind;
using shared::Vec2;
using shared::world::Rect;
using V = PropKind::Variant;

namespace {

const std::string kAssets = std::string(DM_SOURCE_DIR) + "/assets";

// A place a player goes to: what it is (for the failure message), where its feet are and how
// close the player must come to use it.
struct Place {
    std::string what;
    Vec2 at;
    float reach = 0;
    bool reached = true;  // false: a spot a townsfolk walks to, checked for sight only
};

// A picture standing on the ground: its outline in world units, from its foot up.
struct Picture {
    std::string what;
    Rect outline;
};

// Width and height of a picture at its drawn size: a plain picture is drawn at its own pixel size.
std::optional<Vec2> plain_size(const std::string& path) {
    std::ifstream in(kAssets + "/" + path, std::ios::binary);
    unsigned char head[24]{};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    auto be32 = [&](int at) {
        return static_cast<float>(std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
                                  std::uint32_t{head[at + 2]} << 8 | std::uint32_t{head[at + 3]});
    };
    return Vec2{be32(16), be32(20)};
}

std::string where(Vec2 p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Pictures taller than a character hide what stands behind them.
constexpr float kCharacterHeight = 48;
// A picture's top edge may cover this much of what stands just behind it: the feet, no more.
constexpr float kFeetCover = 8;

std::vector<Picture> tall_pictures(const shared::world::WorldMap& map) {
    using client::map_view::Placement;
    std::vector<Picture> out;
    for (const auto& prop : map.props) {
        if (client::map_view::prop_placement(prop.kind) == Placement::Flat) continue;
        std::optional<Vec2> size;
        if (auto hd = client::map_view::prop_hd_sprite(prop.kind, client::map_view::ArtView::Plain))
            size = Vec2{hd->width, hd->height};
        else if (client::map_view::atlas_cells(prop.kind) == 0)
            size = plain_size(client::map_view::prop_sprite(prop.kind));
        if (!size || size->y <= kCharacterHeight) continue;
        const Vec2 foot = prop.pos;
        out.push_back({client::map_view::prop_sprite(prop.kind) + " at " + where(foot),
                       Rect::from_corners({foot.x - size->x / 2, foot.y}, {foot.x + size->x / 2, foot.y + size->y})});
    }
    return out;
}

class SamplePlaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const shared::DataSource source(kAssets);
        auto loaded = shared::world::load_world(shared::world::world_source(shared::world::source_reader(source)), {});
        ASSERT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
        world_ = new shared::world::World(std::move(loaded).value());
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    static std::vector<Place> places() {
        std::vector<Place> out;
        const auto& map = world_->map;
        for (const auto& npc : map.npcs)
            out.push_back({std::string(shared::world::ron_enum(&npc.kind).variants[static_cast<std::size_t>(npc.kind)]) +
                               " at " + where(npc.pos),
                           npc.pos, client::npc::kTalkReach});
        for (const auto& folk : map.townsfolk) {
            out.push_back({folk.id + "'s stall spot", folk.stall, client::npc::kTalkReach});
            out.push_back({folk.id + "'s work spot", folk.work, 0, false});
            if (folk.meal) out.push_back({folk.id + "'s meal spot", *folk.meal, 0, false});
            if (folk.fire) out.push_back({folk.id + "'s fire spot", *folk.fire, 0, false});
        }
        for (const auto& prop : map.props) {
            // The smithy yard's forge, anvil and rack are where its keepers work: seen, not used.
            if (prop.kind.variant == V::Forge || prop.kind.variant == V::Anvil || prop.kind.variant == V::WeaponRack) {
                out.push_back({client::map_view::prop_sprite(prop.kind) + " at " + where(prop.pos), prop.pos, 0, false});
                continue;
            }
            const char* name = prop.kind.variant == V::Workbench  ? "workbench"
                               : prop.kind.variant == V::Campfire ? "campfire"
                               : prop.kind.variant == V::Dummy    ? "training dummy"
                                                                  : nullptr;
            if (!name) continue;
            const float reach = prop.kind.variant == V::Dummy ? client::stats_ui::kDummyReach : client::craft_ui::kUseReach;
            out.push_back({std::string(name) + " at " + where(prop.pos), prop.pos, reach});
        }
        return out;
    }

    static shared::world::World* world_;
};
shared::world::World* SamplePlaces::world_ = nullptr;

}  // namespace

TEST_F(SamplePlaces, EveryKeeperAndStationStandsInFrontOfTheTallPicturesAroundIt) {
    const auto pictures = tall_pictures(world_->map);
    ASSERT_FALSE(pictures.empty());
    const auto list = places();
    ASSERT_GE(list.size(), 10u);
    // Half a body to either side: a keeper half under a roof's corner is half hidden.
    constexpr float kHalfBody = 8;
    for (const Place& place : list) {
        for (const Picture& picture : pictures) {
            const Rect& r = picture.outline;
            const bool across = place.at.x > r.min.x - kHalfBody && place.at.x < r.max.x + kHalfBody;
            const bool behind = place.at.y > r.min.y && place.at.y + kFeetCover < r.max.y;
            EXPECT_FALSE(across && behind) << place.what << " stands behind " << picture.what;
        }
    }
}

TEST_F(SamplePlaces, EveryKeeperAndStationStandsOnOpenGround) {
    const auto& collision = world_->collision;
    for (const Place& place : places()) {
        // The feet's own box: a character's blocker starts at its feet, a prop's too, so a
        // point just above the feet lies inside only what stands there.
        std::size_t covering = 0;
        for (const Rect& b : collision.blockers)
            if (b.min.x < place.at.x && place.at.x < b.max.x && b.min.y < place.at.y + 1 && place.at.y + 1 < b.max.y)
                ++covering;
        bool walkable = false;
        for (const Rect& w : collision.walkable) walkable = walkable || w.contains(place.at);
        EXPECT_TRUE(walkable) << place.what << " is off the map";
        EXPECT_LE(covering, 1u) << place.what << " stands inside another prop's or building's collider";
    }
}

TEST_F(SamplePlaces, AWalkFromTheSpawnPointEndsWithinReachOfEveryKeeperAndStation) {
    const auto& map = world_->map;
    // The village and the forest, which the road joins; the cave is reached by a warp.
    Rect area = map.sections.front().rect;
    for (const auto& s : map.sections)
        if (s.rect.min.y <= area.max.y && s.rect.max.y >= area.min.y) area = area.joined(s.rect);
    const auto grid = shared::path::NavGrid::build(world_->collision, area.min, area.max);
    for (const Place& place : places()) {
        if (!place.reached || !area.contains(place.at)) continue;
        const auto path = shared::path::find_path(grid, map.spawn, place.at, true);
        ASSERT_TRUE(path) << place.what;
        const Vec2 end = path->empty() ? map.spawn : path->back();
        EXPECT_LE(std::hypot(end.x - place.at.x, end.y - place.at.y), place.reach)
            << place.what << ": the walk ends at " << where(end);
    }
}
