// The client with the developer gathering bot (TOVEL_BOT=gather) against the account and game
// stand-ins, in a real window (under Xvfb): set down beside a rock, the bot asks to gather until
// the stand-in reports its works done, and the rock's stone lands in the player's bag. A picture
// of the window is kept in the build tree for a look.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>

#include "../launcher/fixture.hpp"
#include "account_service.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "shared/protocol/craft.hpp"
#include "process.hpp"
#include "serving.hpp"
#include "x_shot.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kClient = DM_CLIENT_EXE;
const fs::path kShots = DM_SHOT_DIR;

TEST(GatherBot, GathersAtTheNearestRockUntilItsStoneIsInTheBag) {
    fixture::TempDir dir;
    e2e::Services services = e2e::start_services();
    ASSERT_FALSE(::testing::Test::HasFailure());
    standins::GameServer& game = *services.game;
    standins::AccountService& account = *services.account;

    auto started = standins::process::spawn(
        {kClient.string()}, e2e::client_env(account.base(), dir / "config", "Gatherer", {{"TOVEL_BOT", "gather"}}), {},
        dir / "run.log");
    ASSERT_TRUE(started) << started.error();
    standins::process::Child client = *started;
    auto log = [&] { return fixture::read(dir / "run.log").value_or(""); };
    auto serve_until = [&](std::chrono::milliseconds limit, auto done) { return e2e::serve_until(game, limit, done); };

    engine::World& w = game.app().world();
    auto player = [&] {
        const auto& players = w.resource<standins::game::GameState>().players;
        return players.empty() ? engine::Entity() : players.begin()->second;
    };
    ASSERT_TRUE(serve_until(45s, [&] { return w.alive(player()); })) << log();

    // The rock nearest the spawn that a new player may mine, and a place 30 units below it.
    const auto& map = w.resource<shared::world::WorldMap>();
    const auto& db = w.resource<shared::items::ItemDb>();
    std::optional<std::size_t> rock;
    for (std::size_t i = 0; i < map.props.size(); ++i) {
        auto it = db.gather.find(map.props[i].kind);
        if (it == db.gather.end() || it->second.profession != shared::craft::Profession::Mining || it->second.level > 1) continue;
        auto d = [&](std::size_t k) { return std::hypot(map.props[k].pos.x - map.spawn.x, map.props[k].pos.y - map.spawn.y); };
        if (!rock || d(i) < d(*rock)) rock = i;
    }
    ASSERT_TRUE(rock);
    const shared::Vec2 at = map.props[*rock].pos;
    const auto stone = *db.index_of(db.gather.at(map.props[*rock].kind).item);
    const std::uint32_t had = w.get<standins::game::Player>(player())->inventory.count_item(stone);
    w.get_mut<shared::Position>(player()).set_if_neq({at.x, at.y - 30});

    const bool gathered = serve_until(60s, [&] {
        return w.alive(player()) && w.get<standins::game::Player>(player())->inventory.count_item(stone) > had;
    });
    const auto picture = e2e::capture_window("Dunmarsh Online");
    fs::create_directories(kShots);
    if (picture) (void)window::image::write_png(kShots / "gather_bot.png", *picture);
    EXPECT_TRUE(gathered) << log();
    std::size_t used_up = 0;
    for (const auto& d : w.query<const shared::craft::DepletedNode>()) used_up += d.node == *rock ? 1 : 0;
    EXPECT_EQ(used_up, 1u) << "the rock is used up after the work";

    ::kill(client.pid, SIGTERM);
    (void)standins::process::wait(client, 10s);
}

}  // namespace
