// A game stand-in and clients of the networking layer on real UDP over 127.0.0.1, all stepped
// on this thread with fixed frames; each client keeps what the server sent it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "game_client.hpp"
#include "game_server.hpp"
#include "net/prediction.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/trade.hpp"

namespace standins::testing {

// Runs a real server and its clients in lockstep on one thread, so a test decides how many frames
// pass and then looks at what arrived. Loopback starts the server, join adds clients built from
// that server's token and collision map, and step updates the clients, then the server. Systems
// put on each client move incoming messages into its Heard resource, where they pile up for the
// test to read. A joined client is ready only after settle returns true.
inline constexpr std::chrono::nanoseconds kFrame{16'666'667};

// Port 0 lets the system pick a free port, so test runs side by side do not clash.
inline GameOptions test_options() {
    GameOptions o;
    o.target.address = net::Address::loopback(0);
    o.manual_step = kFrame;
    return o;
}

// What a client heard on the control channel.
struct Heard {
    std::vector<shared::ServerWelcome> welcomes;
    std::vector<shared::chat::ChatLine> lines;
    std::vector<shared::items::InventorySnapshot> snapshots;
    std::vector<shared::items::ItemNotice> notices;
    std::vector<shared::WorldTime> times;
    std::vector<shared::combat::CombatEvent> combat;
    std::vector<shared::combat::BossSlam> slams;
    std::vector<shared::chat::PartyState> parties;
    std::vector<shared::chat::FriendList> friends;
    std::vector<shared::trade::TradeState> trades;
    std::vector<shared::trade::TradeClosed> trades_closed;
    std::vector<shared::craft::GatherState> gathering;
    std::vector<shared::craft::NodeHit> hits;
    std::vector<shared::craft::ProfessionXp> xp;
    std::vector<shared::craft::FishState> fishing;
};

// The pointer to member picks the list, so one template serves every message type. A new type
// needs both a list in Heard and a keep line in TestClient, or its messages are not recorded.
template <class M>
void keep(engine::App& app, std::vector<M> Heard::*list) {
    app.add_systems(engine::Schedule::Update, [list](engine::Query<net::MessageReceiver<M>> q, engine::ResMut<Heard> heard) {
        for (auto r : q)
            for (auto& m : r->take()) ((*heard).*list).push_back(std::move(m));
    });
}

struct TestClient {
    engine::App app;
    engine::Entity link;

    TestClient(const GameServer& server, std::uint64_t client_id, const shared::world::CollisionMap& collision,
               std::uint32_t protocol = 37, std::string_view character = {}) {
        app.init_resource<Heard>();
        keep(app, &Heard::welcomes);
        keep(app, &Heard::lines);
        keep(app, &Heard::snapshots);
        keep(app, &Heard::notices);
        keep(app, &Heard::times);
        keep(app, &Heard::combat);
        keep(app, &Heard::slams);
        keep(app, &Heard::parties);
        keep(app, &Heard::friends);
        keep(app, &Heard::trades);
        keep(app, &Heard::trades_closed);
        keep(app, &Heard::gathering);
        keep(app, &Heard::hits);
        keep(app, &Heard::xp);
        keep(app, &Heard::fishing);
        auto token = server.token(client_id, character);
        EXPECT_TRUE(token) << token.error();
        auto started = start_game_client(app, *token, collision, {protocol, kFrame});
        EXPECT_TRUE(started) << started.error();
        link = *started;
    }

    engine::World& world() { return app.world(); }
    Heard& heard() { return app.world().resource_mut<Heard>(); }
    bool connected() { return world().get<net::Connected>(link) != nullptr; }
    const net::Disconnected* disconnected() { return world().get<net::Disconnected>(link); }
    template <class M>
    void send(M m) {
        // The sender is dereferenced unchecked, so M must be a type whose MessageSender sits on
        // the link entity.
        world().get_mut<net::MessageSender<M>>(link)->template send<shared::ControlChannel>(std::move(m));
    }
    // The player this client controls; null entity before it arrives.
    engine::Entity me() {
        for (engine::Entity e : world().query<engine::Entity, engine::With<net::Controlled>>()) return e;
        return {};
    }
    void move(std::int8_t x, std::int8_t y) { world().resource_mut<net::LocalInput<shared::MoveInput>>().value = {x, y}; }
};

// Clients are held by pointer so that the references join returns stay valid while the vector
// grows. Being declared after the server, they are destroyed before it.
struct Loopback {
    std::unique_ptr<GameServer> server;
    std::vector<std::unique_ptr<TestClient>> clients;

    explicit Loopback(GameOptions options = test_options()) : server(std::make_unique<GameServer>(std::move(options))) {
        auto st = server->start();
        EXPECT_TRUE(st) << st.error();
    }
    TestClient& join(std::uint64_t client_id, std::uint32_t protocol = 37, std::string_view character = {}) {
        const auto& collision = server->app().world().resource<shared::world::CollisionMap>();
        clients.push_back(std::make_unique<TestClient>(*server, client_id, collision, protocol, character));
        return *clients.back();
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // With clients first, a request can reach the server within the same frame, but its
            // answer is seen in the next frame at the earliest.
            for (auto& c : clients) c->app.update();
            server->update();
            // Real time for the sockets to deliver; the game clock moves by kFrame, whatever this
            // sleep takes.
            std::this_thread::sleep_for(std::chrono::microseconds(150));
        }
    }
    // Steps until `done` holds, at most `frames` frames; returns whether it held.
    bool step_until(const std::function<bool()>& done, int frames = 900) {
        // The test comes before each step, so a condition that already holds costs no frame. The
        // default 900 frames are about 15 seconds of game time.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    // Until the client is welcomed, controls its player and keeps time with the server.
    bool settle(TestClient& c) {
        // A welcome alone proves little, since an UpdateRequired answer lands in the same list;
        // the live player and the synced clock show that the client was let in.
        return step_until([&] {
            return !c.heard().welcomes.empty() && c.world().alive(c.me()) && c.world().resource<net::TimeSync>().synced;
        });
    }
    template <class C>
    const C& on_server(engine::Entity e) {
        // Looks in the server's world, so pass the server's entity, not the one from me(). Read
        // the reference before stepping again, as a step may move or remove the component.
        return *server->app().world().get<C>(e);
    }
};

}  // namespace standins::testing
