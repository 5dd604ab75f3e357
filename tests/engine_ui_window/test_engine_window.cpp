// The retained UI in the engine's own window: the pointer comes from the engine's input, the
// text module from the window host, and the tree is painted under the immediate-mode windows.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/imgui/gui.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/window_glue.hpp"
#include "window/host.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

// Held through a shared_ptr that the observer and the update system copy into their lambdas, so
// what they record during the run can still be read after app.run() returns.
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
        // An ASSERT inside the lambda returns from the lambda alone: on a font failure no button
        // is spawned, yet the app still runs on to its exit.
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
        // The label lies over the button; IgnorePicking keeps it from taking the pointer, so hover
        // and click reach the button beneath.
        const Entity label = commands.spawn(Node{}, Text{"ผู้เล่น ที่นี่ Play"}, TextFont{"", 24, 0}, IgnorePicking{}).id();
        commands.entity(b).add_child(label);
    }));
    app.add_observer([seen](Trigger<Click>) { ++seen->clicks; });
    app.add_systems(Schedule::Update,
                    systems([seen, shot](Local<int> frame, ResMut<InputInjector> input, ResMut<ScreenshotRequests> shots,
                                         Query<const Interaction> buttons, MessageWriter<AppExit> exit) {
                        // The count starts at zero, so the first update is frame 1. The gaps
                        // between the steps leave frames for the input to take effect before the
                        // state is read at frame 14.
                        ++*frame;
                        // The button starts at (40, 60); with 2 of border and 20 by 10 of padding,
                        // its content starts at (62, 72). The point (60, 75) thus falls in the
                        // left padding and hits the button however wide the label turns out.
                        if (*frame == 5) input->move_cursor({60, 75});
                        if (*frame == 8) input->click(MouseButton::Left, {60, 75});
                        if (*frame == 14) {
                            // The button is the one entity spawned here with an Interaction, so
                            // the loop's last write is its state. By frame 14 the click is over,
                            // and the test expects it back at hovered rather than pressed.
                            for (const Interaction& i : buttons) seen->hovered = i == Interaction::Hovered;
                            shots->request(shot.string());
                        }
                        // Bounds the run: if no screenshot arrives, the app ends with code 2 and
                        // the check on app.run() fails instead of hanging.
                        if (*frame > 200) exit.write(AppExit{2});
                    }));
    app.add_observer([](Trigger<ScreenshotCaptured>, MessageWriter<AppExit> exit) { exit.write(AppExit{0}); });
    ASSERT_EQ(app.run(), 0);
    EXPECT_EQ(seen->clicks, 1);
    EXPECT_TRUE(seen->hovered);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// Art painted through the immediate-mode pass shows its own pixel values (the engine keeps
// pictures in sRGB textures, which sampling decodes to linear light), and the pass's own colours
// come out as given. Each of the picture's four pixels covers a 40 px square.
TEST(EngineWindow, APictureThroughTheImmediateModePassShowsItsOwnPixelValues) {
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "gui picture", .width = 320, .height = 240, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed}},
                    UiWindowPlugin{});
    // The wood of the decorated window's frame, a mid tone, a blue and near white.
    const std::uint8_t colours[4][3] = {{58, 39, 27}, {200, 150, 100}, {17, 80, 200}, {250, 250, 250}};
    std::vector<std::uint8_t> pixels;
    for (const auto& c : colours) pixels.insert(pixels.end(), {c[0], c[1], c[2], 255});
    const Handle<Image> picture = app.world().resource_mut<Assets<Image>>().add(Image::rgba8(2, 2, pixels));
    const std::filesystem::path path = std::filesystem::path(DM_SHOT_DIR) / "gui_picture.png";
    std::filesystem::create_directories(path.parent_path());
    app.add_systems(Schedule::Gui, systems([picture](World& world) {
                                       ImDrawList* dl = ImGui::GetForegroundDrawList();
                                       // The id can be null, in which case the picture is left out
                                       // of that frame; the screenshot is not requested until
                                       // frame 6.
                                       if (void* id = gui_texture_id(world, picture)) dl->AddImage(id, {40, 40}, {120, 120});
                                       // The two plain rectangles repeat picture colours 0 and 2
                                       // without a picture, so a mismatch here points at the
                                       // pass's own colours rather than at texture sampling.
                                       dl->AddRectFilled({160, 40}, {200, 80}, IM_COL32(58, 39, 27, 255));
                                       dl->AddRectFilled({160, 80}, {200, 120}, IM_COL32(17, 80, 200, 255));
                                   }).run_if(imgui::gui_context_exists));
    app.add_systems(Schedule::Update, systems([path](Local<int> frame, ResMut<ScreenshotRequests> shots, MessageWriter<AppExit> exit) {
                        if (++*frame == 6) shots->request(path.string());
                        if (*frame > 200) exit.write(AppExit{2});
                    }));
    auto shot = std::make_shared<Image>();
    app.add_observer([shot](Trigger<ScreenshotCaptured> t, MessageWriter<AppExit> exit) {
        *shot = t.event().image;
        exit.write(AppExit{0});
    });
    ASSERT_EQ(app.run(), 0);
    ASSERT_EQ(shot->width, 320u);
    auto at = [&](int x, int y) {
        // Four bytes a pixel, rows packed without gaps: (60, 100) starts at byte (100 * 320 + 60)
        // * 4 = 128240.
        const std::uint8_t* p = &shot->data[(static_cast<std::size_t>(y) * shot->width + static_cast<std::size_t>(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // One step of slack per channel allows for rounding in the sRGB round trip. A missing
    // conversion is far outside it: 58 decoded to linear light and shown unencoded would come out
    // near 11.
    auto same = [](std::array<int, 3> got, const std::uint8_t* want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 1) return false;
        return true;
    };
    struct Probe {
        int x, y;
        const std::uint8_t* want;
    };
    const std::uint8_t wood[3] = {58, 39, 27}, blue[3] = {17, 80, 200};
    // Each probe sits in the middle of a 40 px square, 20 px from its sides, so blending along the
    // borders does not reach it.
    const Probe probes[] = {{60, 60, colours[0]}, {100, 60, colours[1]}, {60, 100, colours[2]},
                            {100, 100, colours[3]}, {180, 60, wood},     {180, 100, blue}};
    for (const Probe& p : probes) {
        const auto got = at(p.x, p.y);
        EXPECT_TRUE(same(got, p.want)) << "at (" << p.x << ", " << p.y << "): got (" << got[0] << ", " << got[1] << ", "
                                       << got[2] << "), want (" << int(p.want[0]) << ", " << int(p.want[1]) << ", "
                                       << int(p.want[2]) << ")";
    }
}

}  // namespace
