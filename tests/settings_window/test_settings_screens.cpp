// The settings window in Thai and in English, and the fog panel, in a real window under Xvfb.
// The screenshots are written to DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/world_view/fog_panel.hpp"
#include "client/shell/settings.hpp"
#include "client/shell/settings_window.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
#include "window/host.hpp"
#include "window/image.hpp"
#include "window/texture.hpp"

namespace {

using namespace client;
namespace gui = engine::imgui;
namespace fs = std::filesystem;

// Draws client UI in a real host window, saves a picture of each screen and checks a few values
// afterwards. The fixture opens the host and installs the font and look; each test then builds its
// own App and hands it to shoot, which runs the frames, paints the world's UI and calls the test's
// draw step. The checks come after shoot because they read what those frames left behind: text in
// the world, or settings that the panel edited in place.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Screens : public testing::Test {
protected:
    void SetUp() override {
        auto opened = window::host::Host::open({"settings", 1280, 800, false, IM_COL32(38, 52, 44, 255)});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so shoot can use host_
        // without checking it.
        ASSERT_TRUE(opened) << opened.error();
        host_ = std::move(*opened);
        font_ = file_bytes(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
        ASSERT_FALSE(font_.empty());
        const std::span<const std::byte> files[] = {std::as_bytes(std::span(font_.data(), font_.size()))};
        const float sizes[] = {16};
        ASSERT_TRUE(gui::install_fonts(host_->fonts(), "ui", files, sizes));
        gui::set_text({&host_->fonts(), "ui", 16, 22, 13, 1});
        gui::apply_look({});
        fs::create_directories(DM_SHOT_DIR);
    }

    // Runs frames until the screenshot of the tenth is written to `name`. `draw` runs each frame
    // after the app's update, inside the GUI frame.
    template <class Draw>
    void shoot(engine::App& app, const std::string& name, Draw draw) {
        // Canvases, textures and the UiArt handles share one index: textures must be pushed in
        // canvas order, or icons would show the wrong picture.
        const auto canvases = ui_paint::paint_art();
        std::vector<window::texture::Texture> textures;
        for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i) {
            const ui_paint::Canvas& c = canvases.at(i);
            const auto bytes = c.bytes();
            auto tex = window::texture::Texture::upload({c.width, c.height, {bytes.begin(), bytes.end()}},
                                                        window::texture::Filter::Nearest);
            // Fatal assertions here return from shoot only; the calling test goes on to its own
            // checks.
            ASSERT_TRUE(tex) << tex.error();
            textures.push_back(std::move(*tex));
        }
        bool saved = false;
        // Frames count from 1 and stop at 59. The request goes out on frame 10, which leaves 49
        // more frames for the picture to arrive.
        for (int frame = 1; !saved && frame < 60 && host_->begin_frame(); ++frame) {
            // Set before update, so that this frame's systems see the window's current size.
            app.world().insert_resource(engine::ui::UiViewport{{host_->size().x, host_->size().y}});
            app.update();
            const auto& art = app.world().resource<ui_paint::UiArt>();
            // Runs after update, to catch icons spawned in this frame, and before paint_ui, which
            // needs the texture ids. An icon whose handle matches no art keeps the texture it had.
            for (auto [picture, icon] : app.world().query<engine::ui::UiImage, const ui_kit::IconImage>()) {
                for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i)
                    if (art.at(i) == icon.image)
                        picture->texture = {textures[i].id(), static_cast<float>(textures[i].width()),
                                            static_cast<float>(textures[i].height())};
            }
            // ImGui renders the background list beneath its windows, so anything draw() opens
            // appears over the world's UI.
            engine::ui::DrawListPainter painter(ImGui::GetBackgroundDrawList(), host_->fonts());
            engine::ui::paint_ui(app.world(), painter);
            draw();
            if (frame == 10) host_->request_screenshot();
            host_->end_frame();
            if (auto shot = host_->take_screenshot()) {
                ASSERT_TRUE(window::image::write_png(fs::path(DM_SHOT_DIR) / name, *shot));
                saved = true;
            }
        }
        // Fails when the host stopped giving frames or the frame limit passed with no picture.
        EXPECT_TRUE(saved) << name;
    }

    std::unique_ptr<window::host::Host> host_;
    // SetUp passes a span over these bytes, so they live in the fixture instead of in a local.
    std::string font_;
};

// Loads the language first, so an unreadable one is reported before the app is changed; the loaded
// value is moved in as the last resource. The app keeps a pointer to the fonts, so they must
// outlive it.
void settings_app(engine::App& app, window::text::Fonts& fonts, const std::string& code) {
    auto lang = shared::lang::Lang::load(code);
    ASSERT_TRUE(lang) << lang.error();
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, gui::GuiPlugin{}, ui_kit::UiKitPlugin{});
    app.add_message<audio::Sfx>();
    app.world().insert_resource(engine::ui::UiFonts{&fonts});
    app.insert_resource(audio::Mixer{0.8f, 0.55f, 1.0f, 0.3f, 0.04f, false})
        .insert_resource([] {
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
    app.add_systems(engine::Schedule::PostStartup, engine::systems(spawn_window, spawn_button));
    // Chained so that the refresh systems run after the toggle and button systems within the same
    // update.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(toggle_window, press_buttons, refresh, refresh_button).chain());
}

TEST_F(Screens, SettingsWindowInThaiAndEnglish) {
    ::setenv("TOVEL_OPEN_SETTINGS", "1", 1);
    // Each language gets a fresh App on the same host, giving settings_th.png and settings_en.png.
    for (const std::string code : {"th", "en"}) {
        engine::App app;
        settings_app(app, host_->fonts(), code);
        // The draw step is empty because this window consists of world entities, which paint_ui
        // already draws.
        shoot(app, "settings_" + code + ".png", [] {});
        std::string zoom;
        for (auto [r, t] : app.world().query<const settings::Readout, const engine::ui::Text>())
            if (std::holds_alternative<settings::readout::Zoom>(r.what)) zoom = t.value;
        // The expected text is the multiplication sign and 3, from the view.zoom of 3 set in
        // settings_app. An empty string here means no Zoom readout was found.
        EXPECT_EQ(zoom, "\u00D73");
    }
    ::unsetenv("TOVEL_OPEN_SETTINGS");
}

TEST_F(Screens, FogPanel) {
    engine::App app;
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, gui::GuiPlugin{}, ui_kit::UiKitPlugin{});
    fog::FogQuality quality = fog::FogQuality::High;
    fog::FogSettings settings;
    settings.amount = 5.0f;  // above its range: the shown slider holds it at 3
    fog_panel::PanelOpen panel{"saved /tmp/assets/data/fog.ron", true};
    // Captured by reference, so every frame edits the same settings and the checks below see the
    // result.
    shoot(app, "fog_panel.png", [&] {
        gui::WindowOptions options;
        options.anchored = true;
        options.anchor = {40, 30};
        options.open = &panel.open;
        options.size = ImVec2(440, 740);
        // The body is skipped when begin_window returns false, but end_window is called either way
        // to keep the pair balanced.
        if (gui::begin_window("Fog & wind (F9)", "fog_panel", options)) fog_panel::body(quality, settings, panel);
        gui::end_window();
    });
    EXPECT_EQ(settings.amount, 3.0f);
    // The test never sets dusk, so drawing the panel must leave it at its default.
    EXPECT_EQ(settings.dusk, fog::FogSettings{}.dusk);
}

}  // namespace
