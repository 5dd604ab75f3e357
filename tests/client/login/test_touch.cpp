// The touch plugin in a headless app with scripted taps: the bar scaled for a short window,
// hidden until the player is in the world, a tap pressing its key for one frame with a click
// sound, and a first touch turning touch mode on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/shell/audio.hpp"
#include "client/actors/player.hpp"
#include "client/login/touch.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace client;
using namespace client::touch;
namespace ui = engine::ui;

constexpr float kWidth = 960, kHeight = 540;

// A 960 x 540 window at 60 frames a second with the interface and touch plugins.
void touch_app(engine::App& app) {
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    app.add_plugins(engine::InputPlugin{}, ui::UiPlugin{}, TouchPlugin{});
    engine::Window window;
    window.physical_width = static_cast<std::uint32_t>(kWidth);
    window.physical_height = static_cast<std::uint32_t>(kHeight);
    app.world().spawn(std::move(window), engine::PrimaryWindow{});
    app.insert_resource(ui::UiViewport{{kWidth, kHeight}});
}

// The screen centre of the button pressing `key`, once laid out.
ui::Vec2 button_centre(engine::App& app, engine::KeyCode key) {
    for (auto [k, node] : app.world().query<const TouchKey, const ui::ComputedNode>()) {
        if (k.key != key) continue;
        const auto r = node.screen_rect();
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    ADD_FAILURE() << "no button";
    return {};
}

class TouchApp : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("TOVEL_TOUCH");
        ::unsetenv("TOVEL_TEST_TAPS");
    }
};

TEST_F(TouchApp, a_short_window_scales_the_interface_but_not_the_buttons) {
    ::setenv("TOVEL_TOUCH", "1", 1);
    engine::App app;
    touch_app(app);
    for (int i = 0; i < 3; ++i) app.update();
    EXPECT_NEAR(app.world().resource<ui::UiScale>().scale, 0.9f, 1e-6);
    int buttons = 0;
    for (auto [key, node, computed] : app.world().query<const TouchKey, const ui::Node, const ui::ComputedNode>()) {
        ++buttons;
        EXPECT_NEAR(node.width.value, 50 / 0.9f, 1e-3);
        EXPECT_NEAR(computed.screen_rect().width(), 50, 1e-3);  // the same size on the screen
    }
    EXPECT_EQ(buttons, 9);
    // Hidden until the player is in the world.
    for (const ui::ComputedNode& bar : app.world().query<const ui::ComputedNode, engine::With<TouchBar>>())
        EXPECT_FALSE(bar.visible);

    // A change of 0.01 or less is not worth a new layout.
    for (auto w : app.world().query<engine::Window>()) w->physical_height = 545;
    app.update();
    EXPECT_NEAR(app.world().resource<ui::UiScale>().scale, 0.9f, 1e-6);
    for (auto w : app.world().query<engine::Window>()) w->physical_height = 1080;
    app.update();
    EXPECT_EQ(app.world().resource<ui::UiScale>().scale, 1.0f);
}

TEST_F(TouchApp, scripted_taps_press_their_key_for_one_frame_with_a_click) {
    ::setenv("TOVEL_TOUCH", "1", 1);
    ui::Vec2 chat, fight;
    {
        engine::App probe;
        touch_app(probe);
        probe.world().spawn(player::LocalPlayer{});
        for (int i = 0; i < 3; ++i) probe.update();
        chat = button_centre(probe, engine::KeyCode::Enter);
        fight = button_centre(probe, engine::KeyCode::KeyF);
    }
    const std::string taps = std::to_string(chat.x) + " , " + std::to_string(chat.y) + ";oops;" +
                             std::to_string(fight.x) + "," + std::to_string(fight.y);
    ::setenv("TOVEL_TEST_TAPS", taps.c_str(), 1);

    engine::App app;
    touch_app(app);
    app.world().spawn(player::LocalPlayer{});
    engine::MessageCursor<audio::Sfx> sounds;
    std::vector<std::pair<int, engine::KeyCode>> presses, releases;
    int clicks = 0, over = 0;
    for (int frame = 0; frame < 60 * 8 + 30; ++frame) {
        app.update();
        const auto& keys = app.world().resource<engine::ButtonInput<engine::KeyCode>>();
        for (auto k : {engine::KeyCode::Enter, engine::KeyCode::KeyF}) {
            if (keys.just_pressed(k)) presses.emplace_back(frame, k);
            if (keys.just_released(k)) releases.emplace_back(frame, k);
        }
        for (const auto& s : sounds.read(app.world().resource<engine::Messages<audio::Sfx>>()))
            clicks += s.key == "ui.click";
        over += app.world().resource<TouchPointer>().over_interface;
    }
    // Two taps (the broken item skipped), at 6 s and 7 s; each key held for exactly one frame.
    ASSERT_EQ(presses.size(), 2u);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(presses[0].second, engine::KeyCode::Enter);
    EXPECT_EQ(presses[1].second, engine::KeyCode::KeyF);
    EXPECT_NEAR(presses[0].first, 6 * 60, 2);
    EXPECT_NEAR(presses[1].first, 7 * 60, 2);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(releases[i].first, presses[i].first + 1);
    EXPECT_EQ(clicks, 2);
    // The finger is on a button for about 0.2 s of each tap.
    EXPECT_GE(over, 2 * 10);
    EXPECT_LE(over, 2 * 14);
}

TEST_F(TouchApp, the_first_touch_turns_touch_mode_on_and_shows_the_bar) {
    ::setenv("TOVEL_TEST_TAPS", "100,200", 1);
    engine::App app;
    touch_app(app);
    app.update();
    EXPECT_FALSE(app.world().resource<TouchMode>().on);
    EXPECT_EQ((app.world().query<engine::Entity, engine::With<TouchBar>>().count()), 0u);
    bool began = false;
    for (int frame = 0; frame < 60 * 6 + 10; ++frame) {
        app.update();
        const auto& p = app.world().resource<TouchPointer>();
        if (p.began) {
            began = true;
            ASSERT_TRUE(p.position);
            EXPECT_EQ(p.position->x, 100);
            EXPECT_EQ(p.position->y, 200);
            EXPECT_FALSE(p.over_interface);
        }
    }
    EXPECT_TRUE(began);
    EXPECT_TRUE(app.world().resource<TouchMode>().on);
    EXPECT_EQ((app.world().query<engine::Entity, engine::With<TouchBar>>().count()), 1u);
}

}  // namespace
