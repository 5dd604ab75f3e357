// The forge's Go under lag against the game stand-in over real UDP on 127.0.0.1, both on stepped
// clocks: with every answer held back a second, Go pressed, the same things laid again and Go
// pressed once more sends one request and pays once, and the button waits between the press and
// the answer. A table of the forge's two requests: a craft and an enhancement.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/window.hpp"
#include "game_parts.hpp"
#include "harness/client_app.hpp"
#include "harness/lagged_link.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace {

using namespace std::chrono_literals;
using namespace client;
using K = forge_ui::ForgeButton::Kind;
using shared::world::PropKind;

struct LaggedForge {
    harness::LaggedLink link;
    standins::GameServer* server = link.server.get();
    harness::ClientApp client{harness::Options{harness::kFrame, false, true, "en", true}};

    LaggedForge() {
        auto& app = client;
        harness::connect_directly(app);
        app.init_resource<engine::Assets<engine::Image>>();
        app.add_plugins(ui_kit::UiKitPlugin{}, inventory::InventoryPlugin{}, craft_ui::CraftUiPlugin{},
                        forge_ui::ForgeUiPlugin{});
        app.init_resource<npc::OpenShop>();
        app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(npc::NpcTalk{}));
        engine::Window window;
        window.physical_width = 1280;
        window.physical_height = 720;
        app.world().spawn(window, engine::PrimaryWindow{});
    }

    void serve() {
        server->update();
        std::this_thread::sleep_for(50us);
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            client.frame();
            serve();
        }
    }
    bool step_until(const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i) step();
        return done();
    }
    engine::Entity me() {
        auto one = client.w().query<engine::Entity, engine::With<player::LocalPlayer>>().single();
        return one ? *one : engine::Entity{};
    }
    bool in_world() {
        const engine::Entity e = me();
        return client.w().alive(e) && client.w().get<shared::PlayerName>(e) &&
               client.w().resource<reconnect::Link>().phase == reconnect::Phase::Live;
    }
    engine::Entity server_player() {
        const std::string name = client.w().get<shared::PlayerName>(me())->name;
        for (auto [e, n] : server->app().world().query<engine::Entity, const shared::PlayerName>())
            if (n.name == name) return e;
        return {};
    }
    standins::game::Player& server_state() { return *server->app().world().get_mut<standins::game::Player>(server_player()); }
    const shared::items::Inventory& bag() { return client.w().resource<inventory::LocalInventory>().inventory; }
    std::uint64_t received(std::string_view kind) {
        for (const auto& [name, n] : server->counters().received)
            if (name == kind || name.ends_with("::" + std::string(kind))) return n;
        return 0;
    }
    std::uint16_t item(std::string_view key) { return *client.w().resource<shared::items::ItemDb>().index_of(key); }
    engine::Entity go() {
        return client.node_where<forge_ui::ForgeButton>([](const forge_ui::ForgeButton& b) { return b.kind == K::Go; });
    }
    std::string go_label() { return client.text(client.w().get<engine::Children>(go())->entities().front()); }
    // Lays a bag or equipment slot on the forge, as a click in the bag does.
    void lay(forge_ui::LaidSource source, std::uint8_t slot) {
        auto& forge = client.w().resource_mut<forge_ui::Forge>();
        EXPECT_TRUE(forge_ui::lay_item(forge, source, slot, client.w().resource<inventory::LocalInventory>(),
                                       client.w().resource<shared::items::ItemDb>()));
        step();
    }
};

TEST(PressesUnderLag, ForgeGoPressedTwiceBeforeItsAnswerSendsOneRequestAndPaysOnce) {
    struct Case {
        const char* name;
        const char* request;  // the message kind the stand-in counts
        // Fills the stand-in's bag and says what to lay: a source and a slot.
        std::function<std::pair<forge_ui::LaidSource, std::uint8_t>(LaggedForge&)> fill;
        // What one request took, read from the stand-in's bag before and after.
        std::function<std::uint64_t(LaggedForge&)> count;
        std::uint64_t one_request;  // how much `count` changes for one request
    };
    const Case cases[] = {
        {"craft", "Craft",
         [](LaggedForge& w) {
             // The stand-in sends the bag with what it gives, so the client's matches.
             const auto given = w.server->command("give " + std::to_string(w.server_state().client_id) + " stone 4");
             EXPECT_TRUE(given) << given.error();
             EXPECT_TRUE(w.step_until([&] { return w.bag() == w.server_state().inventory; }, 5 * 60));
             const auto& bag = w.bag().bag;
             std::uint8_t slot = 0;
             while (slot + 1u < bag.size() && !(bag[slot] && bag[slot]->item == w.item("stone"))) ++slot;
             return std::pair{forge_ui::LaidSource::Bag, slot};
         },
         [](LaggedForge& w) { return std::uint64_t{w.server_state().inventory.count_item(w.item("stone"))}; }, 2},
        {"enhance", "Enhance",
         [](LaggedForge&) {
             return std::pair{forge_ui::LaidSource::Equipment,
                              static_cast<std::uint8_t>(shared::items::EquipSlot::Weapon)};
         },
         [](LaggedForge& w) { return std::uint64_t{w.server_state().inventory.gold}; },
         0},  // the gold of the first step, read from the data below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaggedForge w;
        ASSERT_TRUE(w.step_until([&] { return w.in_world(); }, 10 * 60));
        // Both sides stand beside the village's workbench; the stand-in crafts only there.
        shared::Vec2 bench{};
        for (const auto& p : w.client.w().resource<shared::world::WorldMap>().props)
            if (p.kind.variant == PropKind::Workbench) bench = p.pos;
        *w.server->app().world().get_mut<shared::Position>(w.server_player()) = shared::Position{bench.x, bench.y - 30};
        // The stations close when the player walks away: the client's player must have arrived.
        ASSERT_TRUE(w.step_until(
            [&] {
                const auto* at = w.client.w().get<shared::Position>(w.me());
                return at && std::hypot(at->x - bench.x, at->y - (bench.y - 30)) < 4;
            },
            5 * 60));
        const auto [source, slot] = c.fill(w);
        ASSERT_TRUE(w.step_until([&] { return w.bag() == w.server_state().inventory; }, 5 * 60));
        const std::uint64_t before = c.count(w);

        w.client.w().resource_mut<craft_ui::OpenStation>().station = craft_ui::Station{bench, PropKind(PropKind::Workbench)};
        // The window waits for the item icons, which load in the background.
        ASSERT_TRUE(w.step_until([&] { return w.client.count<engine::With<forge_ui::ForgeWindow>>() == 1; }, 5 * 60));
        w.client.pointer().click(w.client.node_where<forge_ui::ForgeButton>(
            [](const forge_ui::ForgeButton& b) { return b.kind == K::OpenForge; }));
        w.lay(source, slot);
        ASSERT_TRUE(w.server->command("latency 1000"));
        w.client.pointer().click(w.go());
        w.step(18);  // 0.3 s on, the answer still most of a second away
        w.lay(source, slot);  // still in the bag: nothing has been taken yet
        EXPECT_TRUE(w.go_label().ends_with(" \u2026")) << w.go_label();
        w.client.pointer().click(w.go());

        w.step(3 * 60);  // long enough for a second request's answer to come back too
        EXPECT_EQ(w.received(c.request), 1u) << "one press, one request";
        const std::uint64_t taken = before - c.count(w);
        const std::uint64_t one =
            c.one_request ? c.one_request : w.client.w().resource<shared::items::ItemDb>().enhance.steps[0].gold;
        EXPECT_EQ(taken, one) << "paid once";
        EXPECT_FALSE(w.go_label().ends_with(" \u2026")) << "the answer frees the button";
    }
}

}  // namespace
