// What the actors' tests share: the client harness's app with its game data and fake client,
// frames one network tick long (so every frame runs exactly one fixed tick), the keyboard held
// directly, and a predicted player this client controls; and, for the tests played against the
// game stand-in, a client app connected to it over loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "../../launcher/fixture.hpp"
#include "harness/client_app.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/app.hpp"
#include "client/shell/broken.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/input.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace actors_app {

// A hair over the tick, so that rounding never leaves a frame without its tick.
inline constexpr engine::Duration kTickFrame{33'333'334};

inline harness::Options actor_options(engine::Duration frame) {
    harness::Options o;
    o.frame = frame;
    o.ui = false;  // keys are held on ButtonInput itself, without the window's events
    o.fonts = false;
    return o;
}

struct ClientApp : harness::ClientApp {
    explicit ClientApp(engine::Duration frame = kTickFrame) : harness::ClientApp(actor_options(frame)) {
        init_resource<engine::ButtonInput<engine::KeyCode>>();
    }
    // A player the server says this client controls, at `at`.
    engine::Entity spawn_local_player(shared::Position at) {
        engine::Entity e = world().spawn(net::Replicated{}, shared::Position{at}, shared::Facing{}, shared::PlayerId{});
        world().insert(e, net::Predicted{}, net::Controlled{});
        return e;
    }
    engine::ButtonInput<engine::KeyCode>& keys() { return world().resource_mut<engine::ButtonInput<engine::KeyCode>>(); }
    shared::MoveInput input() { return world().resource<net::LocalInput<shared::MoveInput>>().value; }
};

// The three drawing stages of PostUpdate in their order, as the world view sets them up.
inline void chain_draw_phases(engine::App& app) {
    app.configure_sets(engine::Schedule::PostUpdate,
                       engine::sets(client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera,
                                    client::render::DrawPhase::Overlays)
                           .chain());
}

// An open 2000 x 2000 field: one walkable rectangle, nothing in the way.
inline shared::world::CollisionMap open_field() {
    shared::world::CollisionMap map;
    map.walkable.push_back({{0, 0}, {2000, 2000}});
    return map;
}

// The game stand-in over real UDP on 127.0.0.1 and a client of it, both on stepped clocks of
// 1/60 s: the stand-in spawns no bot, monster or ground item of its own, and the client has the
// network layer, prediction, reconnection, the player's modules, the status line and a direct
// connection, with the test's own modules beside them.
struct OnlineClient : testing::Test {
    static constexpr std::chrono::nanoseconds kFrame{16'666'667};

    fixture::EnvGuard assets{"TOVEL_ASSETS", std::string(DM_SOURCE_DIR) + "/assets"};
    std::unique_ptr<standins::GameServer> server;
    std::unique_ptr<fixture::EnvGuard> addr;
    engine::App app;

    // For SetUp: starts the stand-in, builds the client with `modules` adding the test's own
    // resources, plugins and systems after the player's, and steps until the local player stands
    // in the world (a fatal failure when it does not within 600 frames).
    void connect(const std::function<void()>& modules) {
        standins::GameOptions options;
        options.target.address = net::Address::loopback(0);
        options.manual_step = kFrame;
        options.bot = options.monster = options.ground_item = false;  // only what the test makes
        server = std::make_unique<standins::GameServer>(std::move(options));
        auto started = server->start();
        ASSERT_TRUE(started) << started.error();
        addr = std::make_unique<fixture::EnvGuard>("TOVEL_SERVER_ADDR", server->address().to_string());

        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.insert_resource(client::broken::built_in_lang("en"));
        app.init_resource<engine::ButtonInput<engine::KeyCode>>();
        app.init_resource<client::ui_kit::ActionHints>();
        app.insert_resource(client::player::BotScript{});
        app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{}, shared::ProtocolPlugin{});
        app.add_plugins(client::reconnect::ReconnectPlugin{}, client::player::PlayerPlugin{});
        modules();
        client::app::add_status(app);
        app.add_systems(engine::Schedule::Update, client::login::start_connection);
        app.insert_resource(client::login::DirectConnection{});
        ASSERT_TRUE(step_until([&] { return w().alive(me()) && w().get<shared::Position>(me()); }, 600));
    }

    engine::World& w() { return app.world(); }
    engine::World& sw() { return server->app().world(); }
    // `frames` frames of the client, each followed by one of the stand-in; a key's press or
    // release counts for the one frame.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            app.update();
            server->update();
            w().resource_mut<engine::ButtonInput<engine::KeyCode>>().clear_just();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    bool step_until(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step();
        return done();
    }
    engine::Entity me() {
        for (engine::Entity e : w().query<engine::Entity, engine::With<client::player::LocalPlayer>>()) return e;
        return {};
    }
    template <class Marker>
    std::size_t count() {
        return w().query<engine::Entity, engine::With<Marker>>().count();
    }
    // The player put down at `at` by the server; the client's prediction takes the correction.
    bool move_to(shared::Vec2 at) {
        for (auto [e, rep] : sw().query<engine::Entity, const net::Replicate>())
            if (rep.controlled_by && sw().get<shared::PlayerId>(e)) *sw().get_mut<shared::Position>(e) = shared::Position{at.x, at.y};
        return step_until([&] {
            const auto* p = w().get<shared::Position>(me());
            return p && std::hypot(p->x - at.x, p->y - at.y) < 2.0f;
        }, 300);
    }
};

}  // namespace actors_app
