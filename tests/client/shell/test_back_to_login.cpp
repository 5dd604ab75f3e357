// Going back to the login screen in a headless app with the world's windows beside it: every
// window the session opened closes on the way back and stays closed when play starts again, the
// status line no longer tells how the last connection ended, and what is kept for later (the
// mall's tab, what was typed in the chat) is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/hud/minimap.hpp"
#include "client/hud/stats_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "client/login/account_ui.hpp"
#include "client/login/leave_play.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "client/login/reconnect.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/social_ui.hpp"
#include "client/shell/app.hpp"
#include "client/shell/loading.hpp"
#include "client/shell/settings_window.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/window.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"
#include "net/link.hpp"

namespace {

using namespace client;
namespace ui = engine::ui;
using shared::world::PropKind;

// Drives the client's plugins in a headless app through one round trip: play, back to the login
// screen, play again. The fixture puts the app into play by setting the login form, and
// open_everything then writes an open state straight into the windows' resources. The test sends a
// single BackToLogin message and reads the same resources afterwards. The systems that react to
// these writes run inside frames, so a change has to be followed by a few frames before its effect
// can be checked.
constexpr shared::Vec2 kWorkbench{800, 300};

class BackToLogin : public ::testing::Test {
protected:
    // The process id keeps two test programs running at the same time from deleting each other's
    // settings folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("back_to_login_" + std::to_string(::getpid()));
    harness::ClientApp app;
    // Optional because it is built on the app, and SetUp has to finish adding plugins and
    // resources before it can be constructed.
    std::optional<harness::HeadlessGui> gui;

    void SetUp() override {
        // Settings left by an earlier process with the same id would change the start state, so
        // the folder goes before the app is set up.
        std::filesystem::remove_all(dir);
        ::setenv("TOVEL_SETTINGS", (dir / "settings.ron").c_str(), 1);
        auto& w = app.world();
        // The camera, the primary window of 1280 by 720 and the resources below are in place
        // before the plugins are added and the first frame runs.
        w.spawn(render::WindowCamera{}, engine::Camera{}, ui::IsDefaultUiCamera{});
        engine::Window window;
        window.physical_width = 1280;
        window.physical_height = 720;
        w.spawn(window, engine::PrimaryWindow{});
        app.insert_resource(audio::Mixer{})
            .insert_resource(render::PixelView{})
            .insert_resource(fog::FogQuality::High)
            .insert_resource(account_ui::GuestAccount{})
            .insert_resource(harness::map_with({{PropKind(PropKind::Workbench), kWorkbench}}));
        app.init_resource<engine::Assets<engine::Image>>().init_resource<settings::SettingsOpen>();
        app.add_plugins(ui_kit::UiKitPlugin{}, login::LoginPlugin{}, reconnect::ReconnectPlugin{}, loading::LoadingPlugin{});
        app.add_plugins(npc::NpcPlugin{}, inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{});
        app.add_plugins(craft_ui::CraftUiPlugin{}, forge_ui::ForgeUiPlugin{}, trade_ui::TradeUiPlugin{});
        app.add_plugins(stats_ui::StatsUiPlugin{}, minimap::MinimapPlugin{}, mall::MallPlugin{}, social_ui::SocialUiPlugin{});
        app.add_plugins(housing_ui::HousingUiPlugin{}, account_ui::AccountUiPlugin{});
        app::add_status(app);
        // The player stands 40 units from the workbench on the map, the same spot that
        // open_everything uses as the open station.
        w.spawn(player::LocalPlayer{}, shared::Position{kWorkbench.x, kWorkbench.y + 40});
        gui.emplace(app);
        // Two frames on the login screen come first, so that play begins as a change from login
        // and not as the app's starting state.
        gui->frames(2);
        auto& form = w.resource_mut<login::LoginForm>();
        form.username = "alice";
        // Play is entered by setting the flag; no login request is sent.
        form.playing = true;
        gui->frames(2);
    }
    void TearDown() override {
        // The gui goes before the variable and the folder, while the app it was built on is still
        // alive.
        gui.reset();
        ::unsetenv("TOVEL_SETTINGS");
        std::filesystem::remove_all(dir);
    }
    template <class R>
    R& res() {
        return app.world().resource_mut<R>();
    }
    // The visibility of the one root marked M.
    template <class M>
    ui::Visibility root() {
        // Returns at the first match, so it suits markers carried by a single root. With no match
        // the failure is recorded but the test runs on, and the Hidden returned below cannot turn
        // a missing root into a pass.
        for (auto [e, marker, v] : app.world().query<engine::Entity, const M, const ui::Visibility>()) return v;
        ADD_FAILURE() << "no such root";
        return ui::Visibility::Hidden;
    }
    template <class M>
    void show() {
        // Without const in the query the visibility comes as a pointer that can be written
        // through. Every root with the marker is shown, not just the first.
        for (auto [e, marker, v] : app.world().query<engine::Entity, const M, ui::Visibility>()) *v = ui::Visibility::Inherited;
    }
    std::string status() {
        for (auto [e, marker, text] : app.world().query<engine::Entity, const app::StatusText, const ui::Text>())
            return text.value;
        // This text equals no expected status, so a missing line fails the comparison with a
        // readable message.
        return "(no status line)";
    }
    void open_everything() {
        // The station is what brings up the forge window; the test counts that window before and
        // after the way back.
        res<craft_ui::OpenStation>().station = craft_ui::Station{kWorkbench, PropKind(PropKind::Workbench)};
        res<npc::OpenShop>().shop = npc::TownTalker{"herbalist", "npc.herbalist", {100, 100}, false};
        res<npc::OpenService>().service = npc::OpenService::Open{shared::world::NpcKind::Coachman, {200, 200}};
        res<npc::OpenOffice>().state = npc::OpenOffice::State::Open;
        res<housing_ui::PlotWindow>().plot = 0;
        res<trade_ui::Trade>().invite = "bob";
        res<stats_ui::StatsWindow>().open = true;
        res<mall::MallView>().open = true;
        // This tab and the chat input below are set to be found again later, while the password
        // typed in the bind window must be gone.
        res<mall::MallView>().tab = mall::Tab::History;
        res<social_ui::Social>().friends_open = true;
        res<social_ui::Social>().guild_open = true;
        res<social_ui::Social>().party_invite = "carol";
        res<social_ui::Chat>().open = true;
        res<social_ui::Chat>().input = "see you";
        res<account_ui::BindView>().open = true;
        res<account_ui::BindView>().password = "hunter22";
        // The bag and the full map are opened through the visibility of their roots, since no
        // resource is set for them here.
        show<inventory_ui::BagWindow>();
        show<minimap::FullMap>();
        gui->frames(2);
    }
};

TEST_F(BackToLogin, EveryWindowOfTheSessionClosesAndStaysClosedWhenPlayStartsAgain) {
    open_everything();
    // Without this check the later count of zero would also pass if the forge had never opened.
    ASSERT_EQ(app.count<engine::With<forge_ui::ForgeWindow>>(), 1u) << "the forge is up before";
    for (auto [e, marker, v] : app.world().query<engine::Entity, const inventory_ui::BagWindow, const ui::Visibility>())
        ASSERT_NE(v, ui::Visibility::Hidden);
    // Stands in for a link that ended badly. The text is written by hand because no connection is
    // dropped in this test.
    for (auto [e, marker, text] : app.world().query<engine::Entity, const app::StatusText, ui::Text>())
        text->value = "Disconnected: Disconnected by peer";

    // The message is the only trigger; the login form is not touched here, so the Login screen
    // below shows that the handler ended play.
    app.world().resource_mut<engine::Messages<leave_play::BackToLogin>>().write(leave_play::BackToLogin{});
    gui->frames(2);
    ASSERT_EQ(login::screen_of(app.world().resource<login::LoginForm>(), nullptr), login::Screen::Login);
    EXPECT_EQ(status(), "Connecting...") << "what a fresh start says, not how the last link ended";

    // Logging in again brings back the world, not the last session's windows.
    res<login::LoginForm>().playing = true;
    // The windows are checked after play has resumed, which catches one that closes on the login
    // screen but comes back with the world.
    gui->frames(3);
    EXPECT_FALSE(app.world().resource<craft_ui::OpenStation>().station);
    EXPECT_EQ(app.count<engine::With<forge_ui::ForgeWindow>>(), 0u);
    EXPECT_FALSE(app.world().resource<forge_ui::Forge>().forging);
    EXPECT_FALSE(app.world().resource<npc::OpenShop>().shop);
    EXPECT_FALSE(app.world().resource<npc::OpenService>().service);
    EXPECT_EQ(app.world().resource<npc::OpenOffice>().state, npc::OpenOffice::State::Closed);
    EXPECT_FALSE(app.world().resource<housing_ui::PlotWindow>().plot);
    // Comparing with a fresh Trade covers more than the invite that was set, so other leftovers of
    // a trade would show too.
    EXPECT_EQ(app.world().resource<trade_ui::Trade>(), trade_ui::Trade{});
    EXPECT_FALSE(app.world().resource<stats_ui::StatsWindow>().open);
    EXPECT_FALSE(app.world().resource<mall::MallView>().open);
    const auto& social = app.world().resource<social_ui::Social>();
    // One expectation covers three flags: it fails if the friends list, the guild window or the
    // party invite is still there.
    EXPECT_FALSE(social.friends_open || social.guild_open || social.party_invite);
    EXPECT_FALSE(app.world().resource<social_ui::Chat>().open);
    const auto& bind = app.world().resource<account_ui::BindView>();
    EXPECT_FALSE(bind.open);
    EXPECT_TRUE(bind.password.empty()) << "a typed password is not kept for the next player at the keyboard";
    // A loop and not root, because two windows carry this marker and root would look at the first
    // one alone.
    for (auto [e, marker, v] : app.world().query<engine::Entity, const inventory_ui::BagWindow, const ui::Visibility>())
        EXPECT_EQ(v, ui::Visibility::Hidden) << "bag and mall bag";
    EXPECT_EQ(root<minimap::FullMap>(), ui::Visibility::Hidden);
    // Checked a second time because starting play again could have brought the old text back.
    EXPECT_EQ(status(), "Connecting...");

    // What is kept while a window is closed is kept.
    EXPECT_EQ(app.world().resource<mall::MallView>().tab, mall::Tab::History);
    EXPECT_EQ(app.world().resource<social_ui::Chat>().input, "see you");
}

}  // namespace
