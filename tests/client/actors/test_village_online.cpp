// The village's life end to end against the game stand-in over real UDP on 127.0.0.1, both on
// stepped clocks: a keeper opens its stall at its hour and talking to it opens its shop; the
// foreman carries his logs to the woodshop's piles; a cottage goes up a stage under the hammer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "../../launcher/fixture.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/actors/townsfolk_view.hpp"
#include "client/actors/workers.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/app.hpp"
#include "client/shell/broken.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/input.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/lang.hpp"

namespace {

using namespace std::chrono_literals;
using shared::townsfolk::Activity;

constexpr std::chrono::nanoseconds kFrame{16'666'667};

struct Online : testing::Test {
    fixture::EnvGuard assets{"TOVEL_ASSETS", std::string(DM_SOURCE_DIR) + "/assets"};
    std::unique_ptr<standins::GameServer> server;
    std::unique_ptr<fixture::EnvGuard> addr;
    engine::App app;

    void SetUp() override {
        standins::GameOptions options;
        options.target.address = net::Address::loopback(0);
        options.manual_step = kFrame;
        options.bot = options.monster = options.ground_item = false;  // the village alone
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
        app.add_plugins(client::reconnect::ReconnectPlugin{}, client::player::PlayerPlugin{}, client::npc::NpcPlugin{},
                        client::townsfolk_view::TownsfolkViewPlugin{}, client::workers::WorkerViewPlugin{},
                        client::housing_view::HousingViewPlugin{});
        client::app::add_status(app);
        app.add_systems(engine::Schedule::Update, client::login::start_connection);
        app.insert_resource(client::login::DirectConnection{});
        ASSERT_TRUE(step_until([&] { return app.world().alive(me()) && app.world().get<shared::Position>(me()); }, 600));
    }
    engine::World& w() { return app.world(); }
    engine::World& sw() { return server->app().world(); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            app.update();
            server->update();
            w().resource_mut<engine::ButtonInput<engine::KeyCode>>().clear_just();
            std::this_thread::sleep_for(50us);
        }
    }
    bool step_until(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step();
        return done();
    }
    template <class Marker>
    std::size_t count() {
        return w().query<engine::Entity, engine::With<Marker>>().count();
    }
    engine::Entity me() {
        for (engine::Entity e : w().query<engine::Entity, engine::With<client::player::LocalPlayer>>()) return e;
        return {};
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
    void press(engine::KeyCode key) {
        w().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(key);
        step();
        w().resource_mut<engine::ButtonInput<engine::KeyCode>>().release(key);
    }
    std::string command(const std::string& line) {
        auto r = server->command(line);
        EXPECT_TRUE(r) << line << ": " << r.error();
        return r ? *r : "";
    }
};

TEST_F(Online, AKeeperOpensItsStallAtItsHourAndTalkingToItOpensItsShop) {
    const auto& map = w().resource<shared::world::WorldMap>();
    std::size_t lek = map.townsfolk.size();
    for (std::size_t i = 0; i < map.townsfolk.size(); ++i)
        if (map.townsfolk[i].id == "lek") lek = i;
    ASSERT_LT(lek, map.townsfolk.size());
    const shared::Vec2 stall = map.townsfolk[lek].stall;
    command("clock 8.9");  // at work until nine
    ASSERT_TRUE(move_to({stall.x + 40, stall.y - 30}));
    auto keeper = [&]() -> const shared::townsfolk::Townsfolk* {
        for (const auto& t : w().query<const shared::townsfolk::Townsfolk>())
            if (t.index == lek) return &t;
        return nullptr;
    };
    ASSERT_TRUE(step_until([&] { return keeper() && keeper()->activity == Activity::Work; }, 300));
    EXPECT_EQ(count<client::townsfolk_view::StallSign>(), 1u)
        << "the closed stall's sign";
    command("clock 9.02");  // the world clock runs by the wall clock: move it on to opening time
    ASSERT_TRUE(step_until([&] { return keeper()->activity == Activity::Shop && keeper()->arrived; }, 60 * 60))
        << "the keeper walked to its stall";
    step(2);
    EXPECT_EQ(count<client::townsfolk_view::StallSign>(), 0u);
    for (auto [folk, facing] : w().query<const shared::townsfolk::Townsfolk, const shared::Facing>())
        if (folk.index == lek) {
            EXPECT_EQ(facing, shared::Facing::Down) << "a keeper at its stall faces the street";
        }
    press(engine::KeyCode::KeyE);
    step();
    const auto& open = w().resource<client::npc::OpenShop>().shop;
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shop, "smithy");
    EXPECT_FALSE(open->knock);
}

TEST_F(Online, TheForemanCarriesHisLogsToTheWoodshopsPiles) {
    const shared::Vec2 unload = w().resource<shared::world::WorldMap>().workers.at(0).unload;
    ASSERT_TRUE(move_to({unload.x - 60, unload.y + 40}));
    auto wood = [&]() -> std::uint32_t {
        for (const auto& s : w().query<const shared::workers::ShopStock>())
            if (s.shop == "woodshop")
                for (const auto& [item, count] : s.stock)
                    if (item == "wood") return count;
        return 0;
    };
    ASSERT_TRUE(step_until([&] { return wood() > 0; }, 300));
    const std::uint32_t before = wood();
    EXPECT_GT(count<client::workers::StockPile>(), 0u);
    bool carried = false;
    ASSERT_TRUE(step_until(
        [&] {
            for (const auto& wk : w().query<const shared::workers::Worker>())
                carried |= std::holds_alternative<shared::workers::WorkerState::Carrying>(wk.state.value);
            return carried && wood() > before;
        },
        90 * 60))
        << "carried " << carried;
    // The piles stand at the unloading point, rebuilt for the new stock.
    for (const auto& t : w().query<const engine::Transform, engine::With<client::workers::StockPile>>())
        EXPECT_LT(std::hypot(t.translation.x - unload.x, t.translation.y - unload.y), 100.0f);
}

TEST_F(Online, ACottageGoesUpAStageUnderTheHammer) {
    command("plot 1 1 cottage");
    const auto& site = w().resource<shared::world::WorldMap>().plots.at(1).rect;
    ASSERT_TRUE(move_to({(site.min.x + site.max.x) / 2, site.min.y - 6}));
    auto plot = [&]() -> const shared::housing::Plot* {
        for (const auto& p : w().query<const shared::housing::Plot>())
            if (p.index == 1) return &p;
        return nullptr;
    };
    ASSERT_TRUE(step_until([&] { return plot() && plot()->stage == 1 && plot()->style; }, 300));
    EXPECT_EQ(w().resource<client::housing_view::NearPlot>().plot, std::optional<std::uint16_t>{1});
    int blows = 0;
    bool shook = false;
    while (plot()->stage == 1 && blows < 40) {
        press(engine::KeyCode::KeyF);
        ++blows;
        for (int i = 0; i < 6; ++i) {
            step();
            shook |= count<client::housing_view::Shake>() > 0;
        }
    }
    EXPECT_EQ(plot()->stage, 2);
    EXPECT_TRUE(shook) << "the house jolted under the blows";
    bool walls = false;
    for (const auto& b : w().resource<shared::world::CollisionMap>().owner_blockers) walls |= b.owner == 1;
    EXPECT_TRUE(walls) << "the posts stand in the client's collision map";
}

}  // namespace
