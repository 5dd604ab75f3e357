// A screenshot of the game's own application for the window tests of the in-game screens: the
// client's plugin table on the installed data, the login over, frames of 1/60 s, the scene's
// developer switches and what it adds to the app; the developer switches the caller's
// environment may hold are cleared first. Runs in a child process and returns the decoded
// picture, empty on a failure; the pictures are kept in DM_SHOT_DIR, which the test program's
// build paths give.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "app_shot.hpp"
#include "client/login/login_flow.hpp"
#include "client/shell/app.hpp"
#include "window/image.hpp"

namespace golden {

// The frame shot: the screens have settled well before it.
inline constexpr int kGameShotFrame = 60;

// What a shot sets up: its name (the picture's file), its switches, and what it adds to the app
// once the app is built.
struct Scene {
    std::string name;
    std::vector<std::pair<const char*, const char*>> env;
    std::function<void(engine::App&)> setup;
};

inline window::image::Image shoot(const Scene& scene) {
    const std::filesystem::path dir = DM_SHOT_DIR;
    const std::filesystem::path shot = dir / (scene.name + ".png");
    std::filesystem::create_directories(dir);
    std::filesystem::remove(shot);
    for (const char* name : {"TOVEL_TIME", "TOVEL_ISO", "TOVEL_ZOOM", "TOVEL_SHOT", "TOVEL_LANG", "TOVEL_BOT", "TOVEL_OPEN_MAP",
                             "TOVEL_OPEN_STATS", "TOVEL_OPEN_SETTINGS"})
        ::unsetenv(name);
    EXPECT_EXIT(
        {
            for (const auto& [name, value] : scene.env) ::setenv(name, value, 1);
            engine::App app;
            client::app::add_engine(app);
            client::app::build(app, client::patcher::PatchStatus::unchecked());
            app.world().resource_mut<client::login::LoginForm>().playing = true;
            app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
            scene.setup(app);
            screenshot_at(app, shot.string(), kGameShotFrame);
            run_and_exit(app);
        },
        ::testing::ExitedWithCode(0), "");
    return read_png(shot).value_or(window::image::Image{});
}

// Pixels of the box whose colour is within `tolerance` (sum of channel differences) of `c`.
inline int near_colour(const window::image::Image& img, int x0, int y0, int x1, int y1, std::array<int, 3> c, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p =
                &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4];
            n += std::abs(p[0] - c[0]) + std::abs(p[1] - c[1]) + std::abs(p[2] - c[2]) <= tolerance;
        }
    return n;
}

}  // namespace golden
