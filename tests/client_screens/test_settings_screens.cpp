// The settings window in Thai and in English, and the fog panel, in a real window under Xvfb.
// The screenshots are written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/world_view/fog_panel.hpp"
#include "client/shell/settings.hpp"
#include "client/shell/settings_window.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/ui/ui.hpp"
#include "screens.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;

// Takes pictures of the settings window and the fog panel and checks a value in each after the
// frames have run. The settings window is retained UI, set up by settings_app from resources and
// systems and read back through the app's Text entities. The fog panel is immediate-mode, drawn by
// the shot's draw hook on plain local values, which the test inspects directly.
class SettingsScreens : public screens::Screens {
protected:
    void SetUp() override { open("settings", 1280, 800); }
};

// Takes the fonts as a parameter because host_ is a protected member of the fixture and this is a
// free function.
void settings_app(engine::App& app, window::text::Fonts& fonts, const std::string& code) {
    auto lang = shared::lang::Lang::load(code);
    ASSERT_TRUE(lang) << lang.error();
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, gui::GuiPlugin{}, ui_kit::UiKitPlugin{});
    app.add_message<audio::Sfx>();
    app.world().insert_resource(engine::ui::UiFonts{&fonts});
    app.insert_resource(audio::Mixer{0.8f, 0.55f, 1.0f, 0.3f, 0.04f, false})
        .insert_resource([] {
            // Called on the spot, so that only the zoom is set and every other field keeps its
            // default. The test expects to read this 3 back.
            render::PixelView view;
            view.zoom = 3;
            return view;
        }())
        .insert_resource(fog::FogQuality::Low)
        .insert_resource(settings::LanguageChoice{code})
        .insert_resource(engine::ButtonInput<engine::KeyCode>{})
        .insert_resource(account_ui::BindView{})
        .insert_resource(account_ui::GuestAccount{true})
        .insert_resource(std::move(lang).value());
    app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
    app.world().spawn(player::LocalPlayer{});
    using namespace settings;
    // Spawned during startup, so the window and its button exist before the first Update runs the
    // systems below.
    app.add_systems(engine::Schedule::PostStartup, engine::systems(spawn_window, spawn_button));
    // The chain fixes the order: opening and button presses are handled before the readouts are
    // refreshed, so a change shows in the same frame.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(toggle_window, press_buttons, refresh, refresh_button).chain());
}

TEST_F(SettingsScreens, SettingsWindowInThaiAndEnglish) {
    ::setenv("TOVEL_OPEN_SETTINGS", "1", 1);
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        settings_app(app, host_->fonts(), code);
        shoot(app, "settings_" + code + ".png");
        // Stays empty when no zoom readout is found, which makes the check below fail.
        std::string zoom;
        for (auto [r, t] : app.world().query<const settings::Readout, const engine::ui::Text>())
            if (std::holds_alternative<settings::readout::Zoom>(r.what)) zoom = t.value;
        // The escape is the multiplication sign, so the expected text is that sign followed by the
        // zoom of 3.
        EXPECT_EQ(zoom, "\u00D73");
    }
    ::unsetenv("TOVEL_OPEN_SETTINGS");
}

// The panel does not use the retained UI, but shoot reads the UiArt resource and paints that UI
// for every app, so the plugins are still added.
TEST_F(SettingsScreens, FogPanel) {
    engine::App app;
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, gui::GuiPlugin{}, ui_kit::UiKitPlugin{});
    // The three values live outside the draw hook, so what the panel changes in one frame is still
    // there in the next.
    fog::FogQuality quality = fog::FogQuality::High;
    fog::FogSettings settings;
    settings.amount = 5.0f;  // above its range: the shown slider holds it at 3
    fog_panel::PanelOpen panel{"saved /tmp/assets/data/fog.ron", true};
    screens::Shot shot;
    shot.draw = [&] {
        gui::WindowOptions options;
        options.anchored = true;
        options.anchor = {40, 30};
        options.open = &panel.open;
        options.size = ImVec2(440, 740);
        // The body is drawn only when the window reports it is visible, while end_window is called
        // either way, as ImGui's begin and end must pair.
        if (gui::begin_window("Fog & wind (F9)", "fog_panel", options)) fog_panel::body(quality, settings, panel);
        gui::end_window();
    };
    shoot(app, "fog_panel.png", shot);
    // The panel writes the held value back through the reference: 5 has become 3. The next check
    // makes sure that drawing leaves dusk at its default.
    EXPECT_EQ(settings.amount, 3.0f);
    EXPECT_EQ(settings.dusk, fog::FogSettings{}.dusk);
}

}  // namespace
