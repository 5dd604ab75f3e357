// Presses under lag against the game stand-in over real UDP on 127.0.0.1, both on stepped clocks:
// with every answer held back a second, the coach window's Ride pressed twice sends one ride
// and takes one fare, and its button is greyed between the press and the answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "../../launcher/fixture.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/panels/travel_ui.hpp"
#include "client/shell/app.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "harness/headless_gui.hpp"
#include "harness/lagged_link.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/game_data.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/trade.hpp"
#include "social_app.hpp"

namespace {

using namespace std::chrono_literals;

struct Lagged {
    harness::LaggedLink link;
    standins::GameServer* server = link.server.get();
    harness::ClientApp client{harness::Options{harness::kFrame, false, false, "en", false}};
    std::optional<harness::HeadlessGui> gui;

    Lagged() {
        auto& app = client;
        harness::connect_directly(app);
        app.add_plugins(client::inventory::InventoryPlugin{}, client::travel_ui::TravelUiPlugin{});
        app.insert_resource(social_test::fake_art());
        gui.emplace(app);
    }

    void serve() {
        server->update();
        std::this_thread::sleep_for(50us);
    }
    // One frame of both, the client's inside a toolkit frame.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            gui->frame();
            serve();
        }
    }
    bool step_until(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step();
        return done();
    }
    void click(ImVec2 at) {
        gui->move(at);
        serve();
        gui->press();
        serve();
        gui->release();
        serve();
    }
    engine::Entity me() {
        auto one = client.w().query<engine::Entity, engine::With<client::player::LocalPlayer>>().single();
        return one ? *one : engine::Entity{};
    }
    bool in_world() {
        const engine::Entity e = me();
        return client.w().alive(e) && client.w().get<shared::PlayerName>(e) &&
               client.w().resource<client::reconnect::Link>().phase == client::reconnect::Phase::Live;
    }
    engine::Entity server_player() {
        const std::string name = client.w().get<shared::PlayerName>(me())->name;
        for (auto [e, n] : server->app().world().query<engine::Entity, const shared::PlayerName>())
            if (n.name == name) return e;
        return {};
    }
    std::uint32_t server_gold() {
        return server->app().world().get<standins::game::Player>(server_player())->inventory.gold;
    }
    std::uint32_t client_gold() { return client.w().resource<client::inventory::LocalInventory>().inventory.gold; }
    // How many messages of a kind the stand-in received, by the last part of the kind's name.
    std::uint64_t received(std::string_view kind) {
        for (const auto& [name, n] : server->counters().received)
            if (name == kind || name.ends_with("::" + std::string(kind))) return n;
        return 0;
    }
    std::optional<engine::imgui::DrawnButton> button(std::string_view label) {
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == label) return b;
        return std::nullopt;
    }
};

TEST(PressesUnderLag, RidePressedTwiceBeforeItsAnswerRidesOnceForOneFare) {
    Lagged w;
    ASSERT_TRUE(w.step_until([&] { return w.in_world(); }, 10 * 60));
    const auto& map = w.client.w().resource<shared::world::WorldMap>();
    const auto beside = harness::stand_beside_coachman(*w.server, w.server_player(), map);
    ASSERT_TRUE(beside);
    const shared::Vec2 coachman = *beside;
    ASSERT_TRUE(w.step_until([&] { return w.client_gold() == w.server_gold() && w.client_gold() > 0; }, 5 * 60));
    ASSERT_TRUE(w.server->command("latency 1000"));
    w.client.w().resource_mut<client::npc::OpenService>().service =
        client::npc::OpenService::Open{shared::world::NpcKind::Coachman, coachman};
    w.step(6);  // the toolkit sizes the window to its content
    const auto ride = w.button("Ride");
    ASSERT_TRUE(ride && ride->enabled);
    const std::uint32_t gold = w.server_gold();
    const ImVec2 at{(ride->min.x + ride->max.x) / 2, (ride->min.y + ride->max.y) / 2};

    w.click(at);
    w.step(18);  // 0.3 s on, the answer still most of a second away
    ASSERT_TRUE(w.button("Ride")) << "the window waits for the answer";
    EXPECT_FALSE(w.button("Ride")->enabled) << "greyed while the ride is on its way";
    w.click(at);

    ASSERT_TRUE(w.step_until([&] { return !w.client.w().resource<client::npc::OpenService>().service; }, 5 * 60))
        << "the ride's answer closes the window";
    w.step(3 * 60);  // long enough for a second ride's answer to come back too
    EXPECT_EQ(w.received("Ride"), 1u) << "one press, one request";
    EXPECT_EQ(w.server_gold(), gold - client::travel_ui::kFare) << "one fare";
    EXPECT_EQ(w.client_gold(), gold - client::travel_ui::kFare);
}

}  // namespace
