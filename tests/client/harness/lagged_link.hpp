// A game stand-in on 127.0.0.1 on the harness's stepped clock, and the networking half of a
// client app that connects to it directly (no login), for the tests of what a window sends while
// the stand-in holds its answers back (`latency MS`). Header only: the test programs that use it
// link the stand-ins.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "../../launcher/fixture.hpp"
#include "client/actors/player.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/app.hpp"
#include "game_server.hpp"
#include "harness/client_app.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/world.hpp"

namespace harness {

// The stand-in without its bot, monsters and ground items, started, its address in the
// environment for as long as this lives; a failure to start fails the test.
struct LaggedLink {
    std::unique_ptr<standins::GameServer> server;
    std::optional<fixture::EnvGuard> addr;  // TOVEL_SERVER_ADDR: where the direct connection goes

    LaggedLink() {
        standins::GameOptions options;
        options.target.address = net::Address::loopback(0);
        options.manual_step = kFrame;
        options.bot = options.monster = options.ground_item = false;
        server = std::make_unique<standins::GameServer>(std::move(options));
        auto started = server->start();
        EXPECT_TRUE(started) << started.error();
        addr.emplace("TOVEL_SERVER_ADDR", server->address().to_string());
    }
};

// The networking layer's client with prediction, the protocol and the game data, the
// reconnection, the player, the status line, and a direct connection started in Update.
inline void connect_directly(engine::App& app) {
    app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
    shared::register_protocol(app);
    auto data = shared::protocol::load_game_data();
    EXPECT_TRUE(data) << data.error();
    shared::insert_game_data(app, std::move(*data));
    app.add_plugins(client::reconnect::ReconnectPlugin{}, client::player::PlayerPlugin{});
    client::app::add_status(app);
    app.add_systems(engine::Schedule::Update, client::login::start_connection);
    app.insert_resource(client::login::DirectConnection{});
}

// Puts the stand-in's `player` 20 units east of the map's coachman, in reach of the coach
// service, and returns where the coachman stands; none (with a test failure) when the map has no
// coachman or the player is gone.
inline std::optional<shared::Vec2> stand_beside_coachman(standins::GameServer& server, engine::Entity player,
                                                         const shared::world::WorldMap& map) {
    for (const auto& npc : map.npcs) {
        if (npc.kind != shared::world::NpcKind::Coachman) continue;
        auto pos = server.app().world().get_mut<shared::Position>(player);
        if (!pos) break;
        pos->x = npc.pos.x + 20;
        pos->y = npc.pos.y;
        return npc.pos;
    }
    ADD_FAILURE() << "no coachman on the map, or no such player on the stand-in";
    return std::nullopt;
}

}  // namespace harness
