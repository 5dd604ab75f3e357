// The settings window over the login screen: O opens it there, it shows through the window's
// camera while the login screen keeps the HUD's camera unbound, and the login form steps aside
// while it is open; a text field or a chord still holds O back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "client/login/login_plugin.hpp"
#include "client/login/login_screen.hpp"
#include "client/shell/settings_window.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/ui/ui.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"

namespace {

using namespace client::settings;
namespace ui = engine::ui;
using K = engine::KeyCode;

// The login screen as the game starts it, with the settings window's systems beside it.
class SettingsOverLogin : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("settings_over_login_" + std::to_string(::getpid()));
    harness::ClientApp app;
    std::optional<harness::HeadlessGui> gui;

    void SetUp() override {
        std::filesystem::remove_all(dir);
        ::setenv("TOVEL_SETTINGS", (dir / "settings.ron").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        app.world().spawn(client::render::WindowCamera{}, engine::Camera{}, ui::IsDefaultUiCamera{});
        app.insert_resource(client::audio::Mixer{})
            .insert_resource(client::render::PixelView{})
            .insert_resource(client::fog::FogQuality::High)
            .insert_resource(LanguageChoice{"en"})
            .insert_resource(client::ui_paint::UiArt{})
            .insert_resource(client::account_ui::BindView{})
            .insert_resource(client::account_ui::GuestAccount{});
        app.init_resource<engine::Assets<engine::Image>>().init_resource<SettingsOpen>();
        app.add_plugins(client::login::LoginPlugin{});
        app.add_systems(engine::Schedule::PostStartup, engine::systems(spawn_window));
        app.add_systems(engine::Schedule::Update, engine::systems(toggle_window, press_buttons, refresh, publish_open).chain());
        gui.emplace(app);
        gui->frames(3);
    }
    void TearDown() override {
        gui.reset();
        ::unsetenv("TOVEL_SETTINGS");
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir);
    }
    engine::Entity panel() { return app.node<SettingsPanel>(); }
    bool shown() {
        const auto* cn = app.world().get<ui::ComputedNode>(panel());
        return cn && cn->visible && ui::node_camera_shows(app.world(), *cn, ui::ui_camera_shows(app.world()));
    }
    bool login_drawn() { return gui->window("login").has_value(); }
};

TEST_F(SettingsOverLogin, OOpensTheWindowOverTheLoginScreenAndTheFormStepsAside) {
    ASSERT_TRUE(login_drawn());
    ASSERT_FALSE(ui::ui_camera_shows(app.world())) << "the login screen hides the HUD";
    EXPECT_FALSE(shown());

    // The user-name field has the keyboard as the form shows; once it lets go, O is the key.
    gui->press_key(K::Escape);
    gui->press_key(K::KeyO);
    gui->frame();
    EXPECT_TRUE(app.world().resource<SettingsOpen>().open);
    EXPECT_TRUE(shown()) << "drawn through the window's camera";
    EXPECT_FALSE(login_drawn());
    EXPECT_FALSE(ui::ui_camera_shows(app.world())) << "the rest of the HUD stays hidden";

    gui->press_key(K::Escape);
    gui->frame();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(login_drawn());
}

TEST_F(SettingsOverLogin, OIsHeldBackByATextFieldAndByAChord) {
    // Into the user-name field: O is a letter of the name.
    const auto field = engine::imgui::field_rect("username");
    ASSERT_TRUE(field);
    gui->click({(field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2});
    gui->press_key(K::KeyO);
    gui->frame();
    EXPECT_FALSE(app.world().resource<SettingsOpen>().open);

    gui->press_key(K::Escape);  // the field lets go of the keys
    gui->click({2, 2});
    for (K held : {K::ControlLeft, K::AltLeft}) {
        app.window_event(engine::KeyboardInput{held, engine::ButtonState::Pressed});
        gui->press_key(K::KeyO);
        app.window_event(engine::KeyboardInput{held, engine::ButtonState::Released});
        gui->frame();
        EXPECT_FALSE(app.world().resource<SettingsOpen>().open) << "a chord is not O";
    }
    gui->press_key(K::KeyO);
    gui->frame();
    EXPECT_TRUE(app.world().resource<SettingsOpen>().open);
}

}  // namespace
