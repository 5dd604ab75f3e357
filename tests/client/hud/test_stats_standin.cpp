// The stats window's module against the game stand-in over real UDP: with TOVEL_BOT_STATS the
// client spends the points its level grants and picks the first perk of every open tier, and
// the stand-in's answers come back as the new replicated sheet.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/actors/player.hpp"
#include "client/hud/stats_ui.hpp"
#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "harness/client_app.hpp"
#include "net/prediction.hpp"

namespace {

using shared::stats::StatSheet;

// The client's own entity as the player plugin marks it.
void mark_local(engine::World& w) {
    std::vector<engine::Entity> found;
    for (engine::Entity e : w.query<engine::Entity, engine::With<net::Controlled>, engine::Without<client::player::LocalPlayer>>())
        found.push_back(e);
    for (engine::Entity e : found) w.insert(e, client::player::LocalPlayer{});
}

TEST(StatsStandin, TheBotSpendsItsPointsAndPicksAPerkAtTheStandin) {
    setenv("TOVEL_BOT_STATS", "1", 1);
    standins::testing::Loopback net;
    standins::testing::TestClient& me = net.join(801);
    const auto data = harness::fixture_data();
    me.app.insert_resource(data.balance).insert_resource(data.perks);
    me.app.add_plugins(client::stats_ui::StatsUiPlugin{});
    me.app.add_systems(engine::Schedule::PreUpdate, mark_local);
    ASSERT_TRUE(net.settle(me));
    // Level 6: 15 points, and the tier of level 5 open.
    ASSERT_TRUE(net.server->command("level 801 6"));
    const engine::Entity player = net.server->app().world().resource<standins::game::GameState>().players.at(801);
    const auto sheet = [&] { return *net.server->app().world().get<StatSheet>(player); };
    EXPECT_TRUE(net.step_until([&] { return sheet().body == 9 && sheet().perks[0].has_value(); }));
    unsetenv("TOVEL_BOT_STATS");
    EXPECT_EQ(sheet().body, 9);
    EXPECT_EQ(sheet().strength, 6);
    EXPECT_EQ(sheet().perks[0], std::optional<std::uint8_t>(0));
    net.step_until([&] { return *me.world().get<StatSheet>(me.me()) == sheet(); });
    EXPECT_EQ(*me.world().get<StatSheet>(me.me()), sheet()) << "the client holds the stand-in's sheet";
}

}  // namespace
