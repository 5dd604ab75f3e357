// The combat bots against the game stand-in over real UDP on 127.0.0.1, both on stepped clocks:
// the fight bot walks to a monster the stand-in spawned beside it, swings until it dies, shows
// its hits floating and gains the kill's experience; the chop bot walks to the nearest tree,
// fells it and turns to the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "../../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/app.hpp"
#include "client/shell/broken.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/protocol/session.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kFrame{16'666'667};

standins::GameOptions quiet_world() {
    standins::GameOptions options;
    options.target.address = net::Address::loopback(0);
    options.manual_step = kFrame;
    options.bot = options.monster = options.ground_item = options.scene = false;  // nothing but the map's props
    return options;
}

// A client with the player's input, the combat display and a bot script, connected to its own
// stand-in.
class BotRun : public ::testing::Test {
protected:
    void start(const char* script) {
        ASSERT_TRUE(server.start());
        addr.emplace("TOVEL_SERVER_ADDR", server.address().to_string());
        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.insert_resource(client::broken::built_in_lang("en"));
        app.insert_resource(client::player::parse_bot(script));
        app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
        shared::register_protocol(app);
        auto data = shared::protocol::load_game_data(shared::DataSource(std::string(DM_SOURCE_DIR) + "/assets"));
        ASSERT_TRUE(data) << data.error();
        shared::insert_game_data(app, std::move(*data));
        app.add_plugins(client::reconnect::ReconnectPlugin{}, client::player::PlayerPlugin{}, client::combat_ui::CombatUiPlugin{});
        client::app::add_status(app);
        app.add_systems(engine::Schedule::Update, client::login::start_connection);
        app.insert_resource(client::login::DirectConnection{});
        ASSERT_TRUE(step_until([&] { return me().has_value() && app.world().get<shared::Position>(*me()); }, 10 * 60));
    }
    // Steps both sides a frame at a time until `done` holds; `each` watches every frame.
    bool step_until(const std::function<bool()>& done, int frames, const std::function<void()>& each = {}) {
        for (int i = 0; i < frames && !done(); ++i) {
            app.update();
            server.update();
            if (each) each();
            std::this_thread::sleep_for(100us);
        }
        return done();
    }
    std::optional<engine::Entity> me() {
        return app.world().query<engine::Entity, engine::With<client::player::LocalPlayer>>().single();
    }
    std::uint64_t received(std::string_view kind) {
        const auto counters = server.counters();
        auto it = std::ranges::find(counters.received, kind, &std::pair<std::string, std::uint64_t>::first);
        return it == counters.received.end() ? 0 : it->second;
    }

    standins::GameServer server{quiet_world()};
    std::optional<fixture::EnvGuard> addr;
    engine::App app;
};

TEST_F(BotRun, TheFightBotKillsAMonsterWithItsHitsFloatingAndGainsExperience) {
    start("fight");
    const shared::Position at = *app.world().get<shared::Position>(*me());
    auto spawned = server.command("spawn mob Slime 1 " + std::to_string(at.x + 60) + " " + std::to_string(at.y - 40));
    ASSERT_TRUE(spawned) << spawned.error();
    auto slimes = [&] { return server.app().world().query<engine::Entity, engine::With<shared::combat::MobKind>>().count(); };
    ASSERT_EQ(slimes(), 1u);
    std::size_t most_floaters = 0;
    ASSERT_TRUE(step_until([&] { return slimes() == 0; }, 30 * 60, [&] {
        most_floaters = std::max(most_floaters, app.world().query<engine::Entity, engine::With<client::combat_ui::Floater>>().count());
    })) << server.counters().text();

    EXPECT_GE(received("shared::combat::Attack"), 1u);
    EXPECT_GE(most_floaters, 1u) << "the hits floated over the monster";
    EXPECT_TRUE(step_until([&] {
        const auto* level = app.world().get<shared::combat::Level>(*me());
        return level->xp > 0 || level->level > 1;
    }, 60));
    EXPECT_EQ(app.world().resource<client::combat_ui::HeldWeapon>().weapon, shared::combat::Weapon::Sword);
    EXPECT_EQ(server.counters().decode_errors, 0u);
}

TEST_F(BotRun, TheChopBotFellsTheNearestTreeAndTurnsToTheNext) {
    start("chop");
    auto felled = [&] { return app.world().query<const shared::craft::DepletedNode>().count(); };
    ASSERT_TRUE(step_until([&] { return felled() >= 1; }, 60 * 60)) << server.counters().text();
    std::uint32_t first = 0;
    for (const auto& d : app.world().query<const shared::craft::DepletedNode>()) first = d.node;
    EXPECT_EQ(app.world().resource<client::combat_ui::HeldWeapon>().weapon, shared::combat::Weapon::Axe);
    EXPECT_GE(received("shared::combat::Attack"), 2u) << "a tree takes more than one stroke";

    // Then it walks to another tree (the goal leaves the felled one's side), or fells one that
    // stood in reach already.
    const auto& map = app.world().resource<shared::world::WorldMap>();
    const shared::world::Rect gone = shared::world::prop_bounds(map.props[first]);
    EXPECT_TRUE(step_until([&] {
        if (felled() >= 2) return true;
        const auto goal = app.world().resource<client::player::BotGoal>().at;
        if (!goal) return false;
        const float dx = std::max({gone.min.x - goal->x, 0.0f, goal->x - gone.max.x});
        const float dy = std::max({gone.min.y - goal->y, 0.0f, goal->y - gone.max.y});
        return std::hypot(dx, dy) > 20;
    }, 30 * 60)) << "the bot turned to another tree";
    EXPECT_EQ(server.counters().decode_errors, 0u);
}

}  // namespace
