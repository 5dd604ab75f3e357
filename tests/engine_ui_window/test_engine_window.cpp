// The retained UI in the engine's own window: the pointer comes from the engine's input, the
// text module from the window host, and the tree is painted under the immediate-mode windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/window_glue.hpp"
#include "window/host.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

struct Seen {
    int clicks = 0;
    bool hovered = false;
};

TEST(EngineWindow, AButtonInTheEnginesWindowIsDrawnHoveredAndClicked) {
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "ui", .width = 480, .height = 240, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed}},
                    UiWindowPlugin{});
    auto seen = std::make_shared<Seen>();
    const std::filesystem::path shot = std::filesystem::path(DM_SHOT_DIR) / "engine_window.png";
    std::filesystem::create_directories(shot.parent_path());
    app.init_resource<FontFiles>();
    app.add_systems(Schedule::Startup, systems([](Res<WindowHost> host, ResMut<FontFiles> files, Commands commands) {
        auto& fonts = host->host->fonts();
        auto kanit = font_from_path(fonts, *files, std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
        ASSERT_TRUE(kanit) << kanit.error();
        ASSERT_TRUE(fonts.set_family("ui", {*kanit}));
        Node button;
        button.position = Position::Absolute;
        button.left = px(40);
        button.top = px(60);
        button.padding = Edges::axes(px(20), px(10));
        button.border = Edges::all(px(2));
        const Entity b = commands
                             .spawn(button, Interaction::None, BackgroundColour{Colour::srgb(0.3f, 0.25f, 0.2f)},
                                    BorderColour{Colour::srgb(0.78f, 0.62f, 0.34f)}, BorderRadius{8})
                             .id();
        const Entity label = commands.spawn(Node{}, Text{"ผู้เล่น ที่นี่ Play"}, TextFont{"", 24, 0}, IgnorePicking{}).id();
        commands.entity(b).add_child(label);
    }));
    app.add_observer([seen](Trigger<Click>) { ++seen->clicks; });
    app.add_systems(Schedule::Update,
                    systems([seen, shot](Local<int> frame, ResMut<InputInjector> input, ResMut<ScreenshotRequests> shots,
                                         Query<const Interaction> buttons, MessageWriter<AppExit> exit) {
                        ++*frame;
                        if (*frame == 5) input->move_cursor({60, 75});
                        if (*frame == 8) input->click(MouseButton::Left, {60, 75});
                        if (*frame == 14) {
                            for (const Interaction& i : buttons) seen->hovered = i == Interaction::Hovered;
                            shots->request(shot.string());
                        }
                        if (*frame > 200) exit.write(AppExit{2});
                    }));
    app.add_observer([](Trigger<ScreenshotCaptured>, MessageWriter<AppExit> exit) { exit.write(AppExit{0}); });
    ASSERT_EQ(app.run(), 0);
    EXPECT_EQ(seen->clicks, 1);
    EXPECT_TRUE(seen->hovered);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
