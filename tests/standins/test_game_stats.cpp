// The game stand-in's stat answers over real UDP: spending what the level grants and no more,
// perks by tier and level, respecs by price (gold only at the training dummy), and the level
// control line.
#include <gtest/gtest.h>

#include "game_fixture.hpp"
#include "game_parts.hpp"
#include "shared/stats_rules.hpp"

namespace standins::testing {
namespace {

using shared::stats::StatAction;
using shared::stats::StatSheet;

// Each test joins one client to a server in the same process, sends stat actions as that client
// and checks the sheet the server holds. An action goes through `act`, which sends it, steps the
// network and waits until the client's copy agrees, so every check after it sees a settled state.
// Levels go in through the server's command line, while tokens, gold and position are written
// straight into its world. State builds up within a test, so its steps can't be reordered; each
// test starts from a new loop.
struct StatsLoop {
    Loopback net;
    // Refers to the client that `net` hands out, so `net` must stay declared first: members are
    // initialised in that order.
    TestClient& me = net.join(701);

    StatsLoop() { EXPECT_TRUE(net.settle(me)); }
    engine::Entity server_player() {
        return net.server->app().world().resource<game::GameState>().players.at(701);
    }
    const StatSheet& sheet() { return *net.server->app().world().get<StatSheet>(server_player()); }
    // Sends the action and waits for the client's copy of the sheet to match the server's.
    void act(StatAction action) {
        me.send(std::move(action));
        // These steps give the server time to answer. A refused action leaves both sheets equal
        // from the start, so the wait below could end before the action had arrived.
        net.step(6);
        net.step_until([&] { return *me.world().get<StatSheet>(me.me()) == sheet(); });
    }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    void level(std::uint32_t n) { ASSERT_TRUE(net.server->command("level 701 " + std::to_string(n))); }
};

TEST(GameStandinStats, SpendsOnlyThePointsTheLevelGrants) {
    StatsLoop s;
    s.act(StatAction{StatAction::Spend{1, 0, 0, 0}});
    EXPECT_TRUE(s.sheet().is_blank()) << "level 1 grants nothing";
    s.level(3);  // 6 points at 3 a level
    s.act(StatAction{StatAction::Spend{4, 0, 3, 0}});
    EXPECT_EQ(s.sheet().body, 0) << "7 is more than 6";
    s.act(StatAction{StatAction::Spend{2, 0, 1, 0}});
    EXPECT_EQ((std::array{s.sheet().body, s.sheet().agility, s.sheet().strength, s.sheet().pulse}),
              (std::array<std::uint16_t, 4>{2, 0, 1, 0}));
    EXPECT_EQ(*s.me.world().get<StatSheet>(s.me.me()), s.sheet()) << "the client sees the new sheet";
}

TEST(GameStandinStats, PicksOnePerkPerUnlockedTier) {
    StatsLoop s;
    s.act(StatAction{StatAction::Pick{0, 1}});
    EXPECT_FALSE(s.sheet().perks[0]) << "tier 0 opens at level 5";
    s.level(5);
    // Tier 0 is open by now, so only the perk number can be the reason for a refusal.
    s.act(StatAction{StatAction::Pick{0, 9}});
    EXPECT_FALSE(s.sheet().perks[0]) << "no such perk";
    s.act(StatAction{StatAction::Pick{0, 1}});
    EXPECT_EQ(s.sheet().perks[0], std::optional<std::uint8_t>(1));
    s.act(StatAction{StatAction::Pick{0, 0}});
    EXPECT_EQ(s.sheet().perks[0], std::optional<std::uint8_t>(1)) << "one pick per tier";
    s.act(StatAction{StatAction::Pick{40, 0}});
    EXPECT_TRUE(s.net.server->command("counters")) << "a tier past the table is refused, nothing breaks";
}

TEST(GameStandinStats, RespecsAreFreeThenByTokenThenByGoldAtTheDummy) {
    StatsLoop s;
    s.level(3);
    s.act(StatAction{StatAction::Spend{1, 0, 0, 0}});
    ASSERT_FALSE(s.sheet().is_blank());
    s.act(StatAction{StatAction::Respec{}});
    EXPECT_TRUE(s.sheet().is_blank()) << "free up to level 10";

    s.level(11);
    s.net.server->app().world().get_mut<StatSheet>(s.server_player())->respec_tokens = 1;
    // Something must be spent first, or a blank sheet after the respec would prove nothing.
    s.act(StatAction{StatAction::Spend{1, 0, 0, 0}});
    s.act(StatAction{StatAction::Respec{}});
    EXPECT_TRUE(s.sheet().is_blank()) << "a token, anywhere";
    EXPECT_EQ(s.sheet().respec_tokens, 0) << "the token is used up";

    s.level(30);
    s.act(StatAction{StatAction::Spend{1, 0, 0, 0}});
    const std::uint32_t gold = s.net.server->app().world().get<game::Player>(s.server_player())->inventory.gold;
    s.act(StatAction{StatAction::Respec{}});
    EXPECT_FALSE(s.sheet().is_blank()) << "gold, away from the dummy: refused";
    EXPECT_EQ(s.net.server->app().world().get<game::Player>(s.server_player())->inventory.gold, gold);

    const auto& map = s.net.server->app().world().resource<shared::world::WorldMap>();
    // Stays at the origin if the map has no dummy; with several, the last one wins.
    shared::Vec2 dummy{};
    for (const auto& prop : map.props)
        if (prop.kind.variant == shared::world::PropKind::Dummy) dummy = prop.pos;
    s.net.server->app().world().insert(s.server_player(), shared::Position{dummy.x + 40, dummy.y});
    // Enough for the price at level 30: 30 * 25 = 750, which leaves 250. The point spent before
    // the refusal is still there to be cleared.
    s.net.server->app().world().get_mut<game::Player>(s.server_player())->inventory.gold = 1000;
    s.act(StatAction{StatAction::Respec{}});
    EXPECT_TRUE(s.sheet().is_blank());
    EXPECT_EQ(s.net.server->app().world().get<game::Player>(s.server_player())->inventory.gold, 1000u - 30 * 25);
}

}  // namespace
}  // namespace standins::testing
