// A reconnection after the game server restarts, against the game stand-in over real UDP on
// 127.0.0.1: the stand-in is stopped and a new one started on the same port while the client
// keeps running, as a server restart looks from the client. Both run on stepped clocks (one 60th
// of a second a frame).
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "../../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/app.hpp"
#include "client/shell/broken.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/session.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds kFrame{16'666'667};

std::unique_ptr<standins::GameServer> start_server(const net::Address& at) {
    standins::GameOptions options;
    options.target.address = at;
    options.manual_step = kFrame;
    options.bot = options.monster = options.ground_item = options.scene = false;  // only the player is replicated
    auto server = std::make_unique<standins::GameServer>(std::move(options));
    auto started = server->start();
    EXPECT_TRUE(started) << started.error();
    return server;
}

// The client's network half as the program has it: the layer with prediction, the protocol, the
// reconnection, the status line, the development connection and the local player.
struct Client {
    engine::App app;
    fixture::EnvGuard addr;

    explicit Client(const net::Address& server) : addr("TOVEL_SERVER_ADDR", server.to_string()) {
        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.insert_resource(client::broken::built_in_lang("en"));
        app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
        shared::register_protocol(app);
        app.add_plugins(client::reconnect::ReconnectPlugin{}, client::player::PlayerPlugin{});
        client::app::add_status(app);
        app.add_systems(engine::Schedule::Update, client::login::start_connection);
        app.insert_resource(client::login::DirectConnection{});
    }
    std::vector<engine::Entity> players() {
        std::vector<engine::Entity> out;
        for (engine::Entity e : app.world().query<engine::Entity, engine::With<client::player::LocalPlayer>>())
            out.push_back(e);
        return out;
    }
    // In the world: exactly one local player, with a position (what the loading curtain waits
    // for), on a link the server has welcomed.
    bool in_world() {
        const auto p = players();
        return p.size() == 1 && app.world().get<shared::Position>(p.front()) &&
               app.world().get<net::Controlled>(p.front()) &&
               app.world().resource<client::reconnect::Link>().phase == client::reconnect::Phase::Live;
    }
};

// The stand-in's player entities that have filed input from their client.
std::size_t players_steered(standins::GameServer& server) {
    std::size_t n = 0;
    for (auto [e, rep] : server.app().world().query<engine::Entity, const net::Replicate>())
        n += rep.controlled_by && server.app().world().get<net::InputHistory<shared::MoveInput>>(e) != nullptr;
    return n;
}

TEST(RejoinWorld, AfterTheGameServerRestartsTheClientIsBackInTheWorldWithOnePlayerThatItSteers) {
    auto server = start_server(net::Address::loopback(0));
    const net::Address address = server->address();
    Client client(address);
    auto step = [&](int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            client.app.update();
            if (server) server->update();
            std::this_thread::sleep_for(100us);
        }
    };
    auto step_until = [&](const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step();
        return done();
    };
    ASSERT_TRUE(step_until([&] { return client.in_world() && players_steered(*server) == 1; }, 10 * 60));
    const engine::Entity before = client.players().front();

    // The server goes away without a word (a crash or a stop), and a new one comes up on the
    // same port with a world of its own.
    server.reset();
    step(30);
    server = start_server(address);
    ASSERT_TRUE(step_until([&] { return client.app.world().resource<client::reconnect::Link>().attempt >= 1; }, 10 * 60))
        << "the client saw the drop";
    ASSERT_TRUE(step_until([&] { return client.in_world() && players_steered(*server) == 1; }, 20 * 60))
        << client.players().size() << " local players";
    EXPECT_FALSE(client.app.world().alive(before)) << "the old server's player went with its link";
    EXPECT_EQ(client.app.world().query<const net::Replicated>().count(),
              server->app().world().query<const net::Replicate>().count())
        << "only the new server's entities";
    // Its inputs keep reaching the player it controls, and nothing it sent was unreadable.
    step(60);
    EXPECT_EQ(players_steered(*server), 1u);
    EXPECT_EQ(server->counters().decode_errors, 0u);
    EXPECT_TRUE(client.app.world().resource<net::TimeSync>().synced);
}

}  // namespace
