// The settings window in a headless app with the retained UI: built hidden, opened by the O
// key and the HUD button, driven by the pointer over its buttons, with its readouts following
// the live values, and the keys that must leave it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "client/shell/settings.hpp"
#include "client/login/login_screen.hpp"
#include "client/shell/settings_window.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace client::settings;
using client::fog::FogQuality;
namespace ui = engine::ui;

struct Heard {
    std::vector<std::string> keys;
};
void listen(engine::MessageReader<client::audio::Sfx> sfx, engine::ResMut<Heard> heard) {
    for (const auto& s : sfx.read()) heard->keys.emplace_back(s.key);
}

// The window's systems over live resources, with the UI's picking and layout.
struct WindowApp {
    engine::App app;
    engine::Entity window;

    WindowApp() {
        app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(16);
        app.add_plugins(ui::UiPlugin{});
        app.add_message<client::audio::Sfx>().init_resource<Heard>();
        auto lang = shared::lang::Lang::load("en");
        EXPECT_TRUE(lang) << lang.error();
        app.insert_resource(client::audio::Mixer{0.55f, 1, 1, 1, 1, false})
            .insert_resource([] {
            client::render::PixelView view;
            view.zoom = 3;
            return view;
        }())
            .insert_resource(FogQuality::High)
            .insert_resource(LanguageChoice{"th"})
            .insert_resource(client::ui_paint::UiArt{})
            .insert_resource(engine::Assets<engine::Image>{})
            .insert_resource(engine::ButtonInput<engine::KeyCode>{})
            .insert_resource(client::account_ui::BindView{})
            .insert_resource(client::account_ui::GuestAccount{})
            .insert_resource(ui::PointerInput{})
            .insert_resource(std::move(lang).value());
        window = app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        app.add_systems(engine::Schedule::PostStartup, engine::systems(spawn_window, spawn_button));
        app.add_systems(engine::Schedule::Update,
                        engine::systems(toggle_window, press_buttons, refresh, refresh_button, listen).chain());
        app.update();
    }
    engine::World& w() { return app.world(); }
    template <class T>
    T& res() {
        return w().resource_mut<T>();
    }
    bool open() { return *w().query<const ui::Visibility, engine::With<SettingsWindow>>().begin() != ui::Visibility::Hidden; }
    void key(engine::KeyCode k) {
        res<engine::ButtonInput<engine::KeyCode>>().press(k);
        app.update();
        res<engine::ButtonInput<engine::KeyCode>>().release(k);
        res<engine::ButtonInput<engine::KeyCode>>().clear_just();
    }
    // The button carrying this action (laid out in the last frame).
    engine::Entity button(const Action& a) {
        for (auto [e, action] : w().query<engine::Entity, const Action>())
            if (action.what == a.what) return e;
        ADD_FAILURE() << "no such button";
        return {};
    }
    // Moves the pointer onto the entity, then presses and releases it.
    void click(engine::Entity e) {
        const ui::Rect r = w().get<ui::ComputedNode>(e)->screen_rect();
        const ui::Vec2 at{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
        res<ui::PointerInput>() = {at, true, {false, false, false}};
        app.update();
        res<ui::PointerInput>().down[0] = true;
        app.update();
        res<ui::PointerInput>().down[0] = false;
        app.update();
    }
    void click(const Action& a) { click(button(a)); }
    std::string text_of(const Readout& r) {
        for (auto [readout, text] : w().query<const Readout, const ui::Text>())
            if (readout.what == r.what) return text.value;
        return "?";
    }
};

TEST(SettingsWindow, OpensWithOAndClosesWithEscapeOrTheCloseButton) {
    WindowApp a;
    EXPECT_FALSE(a.open());
    a.key(engine::KeyCode::Escape);
    EXPECT_FALSE(a.open());
    a.key(engine::KeyCode::KeyO);
    EXPECT_TRUE(a.open());
    EXPECT_EQ(a.text_of(Readout{readout::Zoom{}}), "\u00D73") << "filled in the frame it opens";

    // A text field of an immediate-mode window has the keyboard, or a chord key is held: neither
    // O nor Escape acts. A screen over the game (the login screen) holds neither back.
    for (auto focus : {engine::InterfaceFocus{.typing = true}, engine::InterfaceFocus{.chord = true}}) {
        a.app.insert_resource(focus);
        a.key(engine::KeyCode::KeyO);
        a.key(engine::KeyCode::Escape);
        EXPECT_TRUE(a.open());
    }
    a.app.insert_resource(engine::InterfaceFocus{.screen = true});
    a.key(engine::KeyCode::KeyO);
    EXPECT_FALSE(a.open());
    a.key(engine::KeyCode::KeyO);
    a.key(engine::KeyCode::Escape);
    EXPECT_FALSE(a.open());
    a.key(engine::KeyCode::KeyO);
    EXPECT_TRUE(a.open());
    a.res<engine::InterfaceFocus>() = {};
    a.key(engine::KeyCode::Escape);
    EXPECT_FALSE(a.open());

    a.key(engine::KeyCode::KeyO);
    a.click(*a.w().query<engine::Entity, engine::With<CloseButton>>().begin());
    EXPECT_FALSE(a.open());
    const auto& keys = a.res<Heard>().keys;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "ui.window_open"), 4);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "ui.window_close"), 4);
}

TEST(SettingsWindow, ButtonsChangeTheLiveValuesAndTheReadoutsFollow) {
    WindowApp a;
    a.key(engine::KeyCode::KeyO);
    EXPECT_EQ(a.text_of(Readout{readout::VolumePercent{0}}), "55%");
    a.click(Action{action::Volume{0, true}});
    EXPECT_FLOAT_EQ(a.res<client::audio::Mixer>().master, 0.6f);
    EXPECT_EQ(a.text_of(Readout{readout::VolumePercent{0}}), "60%");
    a.click(Action{action::Volume{0, false}});
    a.click(Action{action::Volume{0, false}});
    EXPECT_FLOAT_EQ(a.res<client::audio::Mixer>().master, 0.4f);

    a.click(Action{action::ToggleMute{}});
    EXPECT_TRUE(a.res<client::audio::Mixer>().muted);
    EXPECT_EQ(a.text_of(Readout{readout::Sound{}}), "Off");

    for (int i = 0; i < 6; ++i) a.click(Action{action::Zoom{1}});
    EXPECT_EQ(a.res<client::render::PixelView>().zoom, 8u);

    std::vector<FogQuality> fog;
    for (int i = 0; i < 3; ++i) {
        a.click(Action{action::CycleFog{}});
        fog.push_back(a.res<FogQuality>());
    }
    EXPECT_EQ(fog, (std::vector<FogQuality>{FogQuality::Low, FogQuality::Off, FogQuality::High}));

    a.w().get_mut<engine::Window>(a.window)->mode = engine::WindowMode::Fullscreen;
    a.click(Action{action::ToggleFullscreen{}});
    EXPECT_EQ(a.w().get<engine::Window>(a.window)->mode, engine::WindowMode::Windowed);
    a.click(Action{action::ToggleFullscreen{}});
    EXPECT_EQ(a.w().get<engine::Window>(a.window)->mode, engine::WindowMode::BorderlessFullscreen);

    a.click(Action{action::Language{"en"}});
    EXPECT_EQ(a.res<LanguageChoice>().code, "en");
    EXPECT_EQ(a.res<shared::lang::Lang>().code, "en") << "the texts stay as loaded";

    const auto& keys = a.res<Heard>().keys;
    EXPECT_GE(std::count(keys.begin(), keys.end(), "ui.click"), 16);
    EXPECT_GE(std::count(keys.begin(), keys.end(), "ui.hover"), 1);
}

TEST(SettingsWindow, TheAccountSectionShowsToGuestsAndOpensBinding) {
    WindowApp a;
    a.key(engine::KeyCode::KeyO);
    auto display = [&] { return (*a.w().query<const ui::Node, engine::With<GuestOnly>>().begin()).display; };
    EXPECT_EQ(display(), ui::Display::None);
    a.res<client::account_ui::GuestAccount>().guest = true;
    a.app.update();
    EXPECT_EQ(display(), ui::Display::Flex);
    a.app.update();  // laid out
    a.click(Action{action::BindAccount{}});
    EXPECT_TRUE(a.res<client::account_ui::BindView>().open);
    EXPECT_FALSE(a.open());
}

}  // namespace

namespace {

// O pressed on the login screen opens the window there (it shows over the screen, see
// test_settings_over_login); a press acts on the screen it was made on, so the window closed
// there stays closed once the world is entered, and O in the world acts in the world.
TEST(SettingsWindow, OPressedOnTheLoginScreenActsThereAndIsNotCarriedIntoTheWorld) {
    WindowApp a;
    a.app.init_resource<engine::InterfaceFocus>().init_resource<client::login::LoginForm>();
    a.app.add_systems(engine::Schedule::First, engine::systems(client::login::claim_input));
    a.app.update();
    a.key(engine::KeyCode::KeyO);
    EXPECT_TRUE(a.open()) << "on the login screen";
    a.key(engine::KeyCode::KeyO);
    EXPECT_FALSE(a.open());
    a.res<client::login::LoginForm>().playing = true;
    for (int i = 0; i < 3; ++i) a.app.update();
    EXPECT_FALSE(a.open()) << "in the world";
    a.key(engine::KeyCode::KeyO);
    EXPECT_TRUE(a.open()) << "a press made in the world acts there";
}

}  // namespace
