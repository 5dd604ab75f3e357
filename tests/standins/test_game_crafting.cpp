// The game stand-in's crafting answers: reach, materials, level, and which fuel burns first.
#include <gtest/gtest.h>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "shared/protocol/craft.hpp"

namespace {

using namespace standins::testing;
using shared::items::ItemNotice;

// Each step removes the cause of the previous refusal: first distance, then materials, then level,
// until a craft goes through and the remaining items show what was burnt.
TEST(GameStandinCrafting, RefusesFromAfarWithoutMaterialsOrLevelAndBurnsOldBootsFirst) {
    Loopback net;
    TestClient& a = net.join(4101);
    ASSERT_TRUE(net.settle(a));
    engine::World& w = net.server->app().world();
    const auto& db = w.resource<shared::items::ItemDb>();
    const auto& recipes = db.recipes;
    // Turns an output's name into the recipe index that a Craft message carries. An unknown name
    // records a failure and returns 0, so the test goes on.
    auto recipe = [&](std::string_view output) {
        for (std::size_t i = 0; i < recipes.size(); ++i)
            if (recipes[i].output.first == output) return static_cast<std::uint16_t>(i);
        ADD_FAILURE() << output;
        return std::uint16_t{0};
    };
    // Counts the notices before sending, so the one returned has arrived since and is not left
    // from an earlier request.
    auto answer = [&](shared::craft::Craft m) {
        const std::size_t before = a.heard().notices.size();
        a.send(m);
        EXPECT_TRUE(net.step_until([&] { return a.heard().notices.size() > before; }));
        return a.heard().notices.back();
    };
    const engine::Entity me = standins::game::player_of(w, 4101);
    // A mutable reference to the server's own inventory: the assignments below change what the
    // server checks, with no message sent.
    auto& inv = w.get_mut<standins::game::Player>(me)->inventory;
    const std::uint16_t fish = recipe("grilled_fish");

    EXPECT_EQ(answer({fish, 1}), (ItemNotice{ItemNotice::TooFar{}}));
    // Ends up at the last campfire in the map's list; the player is then put 60 units to its
    // right, which is within reach.
    shared::Vec2 fire;
    for (const auto& p : w.resource<shared::world::WorldMap>().props)
        if (p.kind.variant == shared::world::PropKind::Campfire) fire = p.pos;
    *w.get_mut<shared::Position>(me) = {fire.x + 60, fire.y};
    // Empties the bag, starting items included, so that materials are the only thing lacking.
    inv = {};
    EXPECT_EQ(answer({fish, 1}), (ItemNotice{ItemNotice::MissingMaterials{}}));
    inv.bag[0] = shared::items::ItemStack{*db.index_of("fish"), 3, 0, 0, 0};
    inv.bag[1] = shared::items::ItemStack{*db.index_of("dry_branch"), 2, 0, 0, 0};
    // The boots lie in a later slot than the branches, so burning them first cannot come from bag
    // order.
    inv.bag[2] = shared::items::ItemStack{*db.index_of("old_boots"), 1, 0, 0, 0};
    inv.bag[3] = shared::items::ItemStack{*db.index_of("herb"), 4, 0, 0, 0};
    EXPECT_EQ(answer({recipe("herb_curry"), 1}), (ItemNotice{ItemNotice::NeedLevel{3}}));
    // Two dishes use 2 of the 3 fish and two pieces of fuel: the single pair of boots, then one of
    // the 2 branches. That leaves 1 fish and 1 branch.
    EXPECT_EQ(answer({fish, 2}), (ItemNotice{ItemNotice::Crafted{{*db.index_of("grilled_fish"), 2, 0, 0, 0}}}));
    // Taken from the client's latest snapshot, so the counts are what the player is told.
    const shared::items::Inventory& after = a.heard().snapshots.back().inventory;
    EXPECT_EQ(after.count_item(*db.index_of("old_boots")), 0u);
    EXPECT_EQ(after.count_item(*db.index_of("dry_branch")), 1u);
    EXPECT_EQ(after.count_item(*db.index_of("fish")), 1u);
}

}  // namespace
