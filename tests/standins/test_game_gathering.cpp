// The game stand-in's gathering, chopping and fishing against a client of the networking layer
// on real UDP over 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_fixture.hpp"
#include "game_parts.hpp"

namespace standins::testing {
namespace {

using shared::craft::FishState;
using shared::craft::GatherState;
using shared::craft::Profession;

// Plays gathering, felling and fishing from request to result. A test puts the player's Position
// straight into the server's world, sends a request from the client and steps the loopback until
// the answer appears in what the client has heard or in its replicated world. The map, the item
// data and the player's entity are read from the server, so expectations follow the data it plays
// by. SetUp settles the connection first, because me() looks the player up with at(), which throws
// while the id is absent.
struct Gathering : ::testing::Test {
    Loopback net;
    // Must stay declared after net: members are initialised in declaration order, and this one
    // calls net.join.
    TestClient& a = net.join(5001);
    engine::World& server() { return net.server->app().world(); }
    const shared::world::WorldMap& map() { return server().resource<shared::world::WorldMap>(); }
    const shared::items::ItemDb& db() { return server().resource<shared::items::ItemDb>(); }
    engine::Entity me() { return server().resource<game::GameState>().players.at(5001); }
    void SetUp() override { ASSERT_TRUE(net.settle(a)); }
    // The first node of the profession whose level the new player has.
    std::uint32_t node_of(Profession p) {
        // The index into the map's props is what Gather and the hit messages carry as the node, so
        // it is returned instead of the prop. Kinds with no gather entry are skipped. With no
        // match the test is marked failed but still runs on with node 0.
        for (std::size_t i = 0; i < map().props.size(); ++i) {
            auto it = db().gather.find(map().props[i].kind);
            if (it != db().gather.end() && it->second.profession == p && it->second.level <= 1) return static_cast<std::uint32_t>(i);
        }
        ADD_FAILURE() << "no node of that profession";
        return 0;
    }
    void stand_at(shared::Vec2 at) { server().get_mut<shared::Position>(me()).set_if_neq({at.x, at.y}); }
};

TEST_F(Gathering, AWorkHitsTheNodeGivesItsItemAndExperienceAndUsesItUp) {
    const std::uint32_t node = node_of(Profession::Mining);
    const shared::Vec2 at = map().props[node].pos;
    stand_at({at.x, at.y - 30});
    a.send(shared::craft::Gather{node});
    // Two states are awaited, Working and then Finished. The limit of 400 steps leaves time for
    // the work between them.
    ASSERT_TRUE(net.step_until([&] { return !a.heard().gathering.empty() && a.heard().gathering.size() >= 2; }, 400));
    EXPECT_EQ(a.heard().gathering.front(), (GatherState{GatherState::Working{node}}));
    EXPECT_EQ(a.heard().gathering.back(), (GatherState{GatherState::Finished{}}));
    ASSERT_EQ(a.heard().hits.size(), 3u);
    EXPECT_TRUE(a.heard().hits.back().last);
    ASSERT_FALSE(a.heard().xp.empty());
    EXPECT_EQ(a.heard().xp.back().profession, Profession::Mining);
    const auto item = *db().index_of(db().gather.at(map().props[node].kind).item);
    // The item arrives in an inventory snapshot, separate from the gathering states, so it needs a
    // wait of its own.
    ASSERT_TRUE(net.step_until([&] { return !a.heard().snapshots.empty() && a.heard().snapshots.back().inventory.count_item(item) > 0; }));
    ASSERT_TRUE(net.step_until([&] {
        for (const auto& d : a.world().query<const shared::craft::DepletedNode>())
            if (d.node == node) return true;
        return false;
    }));
    // A used-up node says so.
    a.send(shared::craft::Gather{node});
    // The previous last state was Finished, so this can pass only once the answer to the second
    // request has come.
    ASSERT_TRUE(net.step_until([&] { return a.heard().gathering.back() == GatherState{GatherState::Depleted{}}; }));
    // Out of reach, or a tree: refused.
    const std::uint32_t herb = node_of(Profession::Herbalism);
    stand_at({map().props[herb].pos.x + 200, map().props[herb].pos.y});
    a.send(shared::craft::Gather{herb});
    ASSERT_TRUE(net.step_until([&] { return a.heard().gathering.back() == GatherState{GatherState::TooFar{}}; }));
    // The player has not moved from beside the herb, so the missing axe is reported without it
    // standing at the tree.
    a.send(shared::craft::Gather{node_of(Profession::Woodcutting)});
    ASSERT_TRUE(net.step_until([&] { return a.heard().gathering.back() == GatherState{GatherState::NeedAxe{}}; }));
}

TEST_F(Gathering, AxeSwingsFellATreeAndItsWoodLandsBesideIt) {
    const std::uint32_t tree = node_of(Profession::Woodcutting);
    const shared::Vec2 at = map().props[tree].pos;
    stand_at({at.x - 20, at.y});
    std::size_t swings = 0;
    // Stops at the blow marked as the last one, or after 40 swings if none comes. The empty check
    // has to precede back().
    while (swings < 40 && (a.heard().hits.empty() || !a.heard().hits.back().last)) {
        a.send(shared::combat::Attack{shared::combat::Weapon::Axe, {1, 0}});  // east, at the tree
        ++swings;
        // The result is ignored on purpose: a swing that hits nothing costs up to 60 steps and the
        // loop swings again.
        net.step_until([&] { return a.heard().hits.size() >= swings; }, 60);
    }
    ASSERT_FALSE(a.heard().hits.empty());
    EXPECT_TRUE(a.heard().hits.back().last);
    EXPECT_EQ(a.heard().hits.back().node, tree);
    // The drop is looked for in the client's world, less than 48 from the tree. An item 30 off on
    // both axes is about 42.4 away and counts; one 40 and 30 off is 50 away and does not.
    ASSERT_TRUE(net.step_until([&] {
        std::size_t near = 0;
        for (auto [g, p] : a.world().query<const shared::items::GroundItem, const shared::Position>())
            near += std::hypot(p.x - at.x, p.y - at.y) < 48 ? 1 : 0;
        return near > 0;
    }));
}

TEST_F(Gathering, ACastLandsAFishBitesAndReelingInCatchesIt) {
    // A point of the village pond and a place beside it.
    shared::Vec2 water{};
    // Samples the ground every 16 units, row by row from y = 0. The flag sits in both loop
    // conditions so that the first water point found ends the whole scan and is not overwritten.
    bool found = false;
    for (float y = 0; y < map().size.y && !found; y += 16)
        for (float x = 0; x < map().size.x && !found; x += 16)
            if (map().ground_at(x, y) == shared::world::GroundKind::Water) {
                water = {x, y};
                found = true;
            }
    ASSERT_TRUE(found);
    stand_at({water.x, water.y + 100});
    // This target is about 1345 from the player (1000 across, 900 up), yet the expected answer is
    // NotWater and not TooFar: what lies at the target is judged before the distance.
    a.send(shared::craft::Cast{{water.x + 1000, water.y + 1000}});
    ASSERT_TRUE(net.step_until([&] { return !a.heard().fishing.empty(); }));
    EXPECT_EQ(a.heard().fishing.back(), (FishState{FishState::NotWater{}}));
    a.send(shared::craft::Cast{water});
    ASSERT_TRUE(net.step_until([&] { return a.heard().fishing.size() >= 2; }));
    EXPECT_EQ(a.heard().fishing.back(), (FishState{FishState::Waiting{water.x, water.y}}));
    ASSERT_TRUE(net.step_until([&] { return a.heard().fishing.back() == FishState{FishState::Bite{}}; }, 400));
    const auto fish = *db().index_of("fish");
    // Reeling in follows the heard bite; the cast is still Waiting before that.
    a.send(shared::craft::Reel{});
    ASSERT_TRUE(net.step_until([&] { return std::holds_alternative<FishState::Caught>(a.heard().fishing.back().value); }));
    ASSERT_TRUE(net.step_until([&] { return a.heard().snapshots.back().inventory.count_item(fish) > 0; }));
    // From too far away the water is out of reach.
    stand_at({water.x + 400, water.y + 400});
    // The player is now 400 off on both axes, about 566 from water that was in reach at 100.
    a.send(shared::craft::Cast{water});
    ASSERT_TRUE(net.step_until([&] { return a.heard().fishing.back() == FishState{FishState::TooFar{}}; }));
}

}  // namespace
}  // namespace standins::testing
