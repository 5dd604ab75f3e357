// Chopping, picking up and fishing end to end against the game stand-in over real UDP on
// 127.0.0.1, both on stepped clocks. The test sends what the combat display's clicks send (an axe
// Attack with its swing, Cast, Reel) through the client entity; the client's own modules show the
// answers: a village tree that flashes under the axe and falls with its planks, its wood dropping
// from the crown, picked up with F and flying to the player, and a fish caught in the pond.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "../../launcher/fixture.hpp"
#include "client/actors/chop_fx.hpp"
#include "client/actors/effects.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/loot_fly.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/inventory/inventory.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/app.hpp"
#include "client/shell/audio.hpp"
#include "client/shell/broken.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/map_entity.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/transform.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/session.hpp"

namespace {

using shared::Vec2;
using shared::craft::Profession;

constexpr std::chrono::nanoseconds kFrame{16'666'667};

struct GatherOnline : testing::Test {
    fixture::EnvGuard assets{"TOVEL_ASSETS", std::string(DM_SOURCE_DIR) + "/assets"};
    std::unique_ptr<standins::GameServer> server;
    std::unique_ptr<fixture::EnvGuard> addr;
    engine::App app;
    std::vector<std::string> lines;  // the on-screen log's lines
    std::vector<std::string> heard;  // sound keys

    void SetUp() override {
        standins::GameOptions options;
        options.target.address = net::Address::loopback(0);
        options.manual_step = kFrame;
        options.bot = options.monster = options.ground_item = false;  // only what the player makes
        server = std::make_unique<standins::GameServer>(std::move(options));
        auto started = server->start();
        ASSERT_TRUE(started) << started.error();
        addr = std::make_unique<fixture::EnvGuard>("TOVEL_SERVER_ADDR", server->address().to_string());

        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.insert_resource(client::broken::built_in_lang("en"));
        app.init_resource<engine::ButtonInput<engine::KeyCode>>();
        app.init_resource<client::ui_kit::ActionHints>();
        app.init_resource<engine::Assets<engine::Image>>();
        app.insert_resource(client::player::BotScript{});
        app.insert_resource(client::inventory::ItemIcons{});
        app.configure_sets(engine::Schedule::PostUpdate,
                           engine::sets(client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera,
                                        client::render::DrawPhase::Overlays)
                               .chain());
        app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(client::map_view::MapViewSystems{}));
        app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{}, shared::ProtocolPlugin{});
        app.add_plugins(client::reconnect::ReconnectPlugin{}, client::player::PlayerPlugin{},
                        client::inventory::InventoryPlugin{}, client::loot::LootPlugin{}, client::loot_fly::LootFlyPlugin{},
                        client::chop_fx::ChopFxPlugin{}, client::gather::GatherPlugin{}, client::fishing::FishingPlugin{});
        client::app::add_status(app);
        app.add_systems(engine::Schedule::Update, client::login::start_connection);
        app.insert_resource(client::login::DirectConnection{});
        app.add_systems(engine::Schedule::Last,
                        [this](engine::MessageReader<client::loot::LogMessage> log, engine::MessageReader<client::audio::Sfx> sfx) {
                            for (const auto& m : log.read()) lines.push_back(m.text);
                            for (const auto& s : sfx.read()) heard.emplace_back(s.key);
                        });
        ASSERT_TRUE(step_until([&] { return w().alive(me()) && w().get<shared::Position>(me()); }, 600));
    }
    engine::World& w() { return app.world(); }
    engine::World& sw() { return server->app().world(); }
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
    Vec2 my_place() {
        const auto* p = w().get<shared::Position>(me());
        return {p->x, p->y};
    }
    template <class M>
    void send(M m) {
        for (engine::Entity c : w().query<engine::Entity, engine::With<net::ClientMarker>>())
            w().get_mut<net::MessageSender<M>>(c)->template send<shared::ControlChannel>(std::move(m));
    }
    // The player put down at `at` by the server; the client's prediction takes the correction.
    bool move_to(Vec2 at) {
        for (auto [e, rep] : sw().query<engine::Entity, const net::Replicate>())
            if (rep.controlled_by && sw().get<shared::PlayerId>(e)) *sw().get_mut<shared::Position>(e) = shared::Position{at.x, at.y};
        return step_until([&] { return std::hypot(my_place().x - at.x, my_place().y - at.y) < 2.0f; }, 300);
    }
    template <class Marker>
    std::size_t count() {
        return w().query<engine::Entity, engine::With<Marker>>().count();
    }
    std::uint32_t in_bag(const char* key) {
        return w().resource<client::inventory::LocalInventory>().inventory.count_item(
            *w().resource<shared::items::ItemDb>().index_of(key));
    }
    bool heard_key(std::string_view key) { return std::ranges::find(heard, key) != heard.end(); }
};

TEST_F(GatherOnline, AnAxeFellsAVillageTreeWhoseWoodDropsFromTheCrownAndFPicksItUp) {
    const auto& map = w().resource<shared::world::WorldMap>();
    const auto& db = w().resource<shared::items::ItemDb>();
    std::optional<std::uint32_t> tree;
    for (std::size_t i = 0; i < map.props.size() && !tree; ++i) {
        auto it = db.gather.find(map.props[i].kind);
        if (it != db.gather.end() && it->second.profession == Profession::Woodcutting && it->second.level <= 1 &&
            it->second.item == "wood")
            tree = static_cast<std::uint32_t>(i);
    }
    ASSERT_TRUE(tree) << "a tree of wood in the sample world";
    const Vec2 at = map.props[*tree].pos;
    // The tree as the map view shows it: a loaded picture, drawn 40 x 150.
    const auto picture = w().resource_mut<engine::Assets<engine::Image>>().add(
        engine::Image::rgba8(4, 8, std::vector<std::uint8_t>(4 * 8 * 4, 200)));
    engine::Sprite sprite = engine::Sprite::from_image(picture);
    sprite.custom_size = engine::Vec2{40, 150};
    w().spawn(client::map_view::PropView{*tree}, sprite, engine::Transform::from_xyz(at.x, at.y, 0));
    ASSERT_TRUE(move_to({at.x - 20, at.y}));
    const std::uint32_t wood_before = in_bag("wood");

    bool flashed = false, felled = false;
    std::size_t planks = 0;
    for (int swing = 0; swing < 40 && !felled; ++swing) {
        send(shared::combat::Attack{shared::combat::Weapon::Axe, at});
        w().write_message(client::effects::SwingFx{me(), shared::combat::Weapon::Axe, {1, 0}, 20});
        for (int i = 0; i < 12 && !felled; ++i) {
            step();
            flashed |= count<client::chop_fx::TreeFlash>() > 0;
            felled = w().resource<client::gather::Felled>().left.contains(*tree);
        }
    }
    ASSERT_TRUE(felled) << "the tree fell under the axe";
    EXPECT_TRUE(flashed) << "the standing tree flashed white under a hit";
    step();
    planks = count<client::chop_fx::Plank>();
    EXPECT_EQ(planks, 12u);
    EXPECT_TRUE(heard_key("gather.tree_fall"));
    // Its wood arrives beside it and drops from the crown, landing with the logs' sound.
    bool dropped = false;
    ASSERT_TRUE(step_until(
        [&] {
            for (auto [e, pos] : w().query<engine::Entity, const shared::Position, engine::With<shared::items::GroundItem>>())
                dropped |= std::hypot(pos.x - at.x, pos.y - at.y) < 48 && w().get<client::chop_fx::FallingLoot>(e);
            return dropped;
        },
        36));
    ASSERT_TRUE(step_until([&] { return count<client::chop_fx::FallingLoot>() == 0; }, 120));
    EXPECT_TRUE(heard_key("gather.logs_land"));
    ASSERT_TRUE(step_until(
        [&] {
            for (const auto& d : w().query<const shared::craft::DepletedNode>())
                if (d.node == *tree) return true;
            return false;
        },
        120))
        << "the server holds the tree as felled";

    // F beside a log asks for it; the server's notice and inventory follow, and the log flies.
    std::optional<Vec2> log_at;
    for (const shared::Position& pos : w().query<const shared::Position, engine::With<shared::items::GroundItem>>())
        log_at = Vec2{pos.x, pos.y};
    ASSERT_TRUE(log_at);
    ASSERT_TRUE(move_to(*log_at));
    lines.clear();
    w().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::KeyF);
    step();
    w().resource_mut<engine::ButtonInput<engine::KeyCode>>().release(engine::KeyCode::KeyF);
    bool flew = false;
    ASSERT_TRUE(step_until(
        [&] {
            flew |= count<client::loot_fly::Flying>() > 0;
            return in_bag("wood") > wood_before && flew;
        },
        120));
    EXPECT_EQ(lines, std::vector<std::string>{"+ Wood"});
    ASSERT_TRUE(step_until([&] { return heard_key("loot.collect"); }, 60)) << "the flight ends at the player";
}

TEST_F(GatherOnline, ACastLandsInThePondAFishBitesAndReelingInCatchesIt) {
    const auto& map = w().resource<shared::world::WorldMap>();
    // A point of the pond with dry ground 60 units below it, nearest the player.
    std::optional<Vec2> water;
    const Vec2 from = my_place();
    for (float y = 0; y < map.size.y; y += 8)
        for (float x = 0; x < map.size.x; x += 8)
            if (map.ground_at(x, y) == shared::world::GroundKind::Water &&
                map.ground_at(x, y - 60) != shared::world::GroundKind::Water &&
                (!water || std::hypot(x - from.x, y - from.y) < std::hypot(water->x - from.x, water->y - from.y)))
                water = Vec2{x, y};
    ASSERT_TRUE(water);
    ASSERT_TRUE(move_to({water->x, water->y - 60}));
    if (!w().get<engine::Transform>(me())) w().insert(me(), engine::Transform::from_xyz(water->x, water->y - 60, 0));
    const std::uint32_t fish_before = in_bag("fish");
    const auto& view = w().resource<client::fishing::FishingView>();

    send(shared::craft::Cast{*water});
    ASSERT_TRUE(step_until([&] { return view.cast_out; }, 60));
    EXPECT_EQ(view.spot, *water);
    EXPECT_EQ(count<client::fishing::Float>(), 2u);
    ASSERT_TRUE(step_until([&] { return view.flight >= 1; }, 60)) << "the bobber flew out";
    EXPECT_TRUE(heard_key("gather.herb")) << "its splash";
    ASSERT_TRUE(step_until([&] { return view.bite; }, 240));
    EXPECT_NE(std::ranges::find(lines, "A bite! Click now"), lines.end());

    send(shared::craft::Reel{});
    ASSERT_TRUE(step_until([&] { return view.reeling; }, 60)) << "caught: the bobber comes back";
    EXPECT_TRUE(heard_key("item.pickup"));
    ASSERT_TRUE(step_until([&] { return !view.reeling && !view.drawn && in_bag("fish") > fish_before; }, 120));
    EXPECT_EQ(count<client::fishing::Float>(), 0u);

    // The dry ground is no water.
    lines.clear();
    send(shared::craft::Cast{{water->x, water->y - 60}});
    ASSERT_TRUE(step_until([&] { return !lines.empty(); }, 60));
    EXPECT_EQ(lines, std::vector<std::string>{"Cast into the water"});
}

}  // namespace
