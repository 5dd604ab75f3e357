// One screenshot of the game's own application in a real window, for the village's window tests:
// the client's plugin table on the installed data, a developer connection's state (the login
// screen over, the HUD showing), frames of 1/60 s, the world clock pinned to a day fraction plus
// the frames' time, the local player at a point and, optionally, entities a server would have
// sent. Runs in a child process (which ends as the program does, leaving the window system's
// libraries to the operating system) and returns the decoded picture, empty on a failure.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include <stdlib.h>

#include "../golden/app_shot.hpp"
#include "client/actors/player.hpp"
#include "client/login/login_flow.hpp"
#include "client/shell/app.hpp"
#include "client/world_view/lighting.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/env.hpp"
#include "window/image.hpp"

namespace client_shot {

// A world clock (Unix seconds on the server's clock) at which the day is at `fraction`: the day
// starts 0.35 in at a multiple of its length, and this one lies in 2027.
inline double clock_at(float fraction) {
    const double days = 1'500'000.0 + std::fmod(static_cast<double>(fraction) - 0.35 + 1.0, 1.0);
    return days * client::lighting::kDaySecs;
}

// The frames: the loading curtain holds 0.45 s once the player appears and fades over a third of
// a second; the pictures are waited for well before that, and the fire has burnt a while.
inline constexpr int kShotFrame = 90;

// What a scene adds to the world after the local player (the entity given) is spawned.
using Stage = std::function<void(engine::World&, engine::Entity)>;

inline window::image::Image shoot(const std::filesystem::path& shot, shared::Vec2 at, float day, Stage stage = {}) {
    std::filesystem::create_directories(shot.parent_path());
    std::filesystem::remove(shot);
    // The developer switches that would change the picture.
    for (const char* name : {"TOVEL_TIME", "TOVEL_ISO", "TOVEL_ZOOM", "TOVEL_FOG", "TOVEL_TOUCH", "TOVEL_SHOT", "TOVEL_OPEN_SETTINGS"}) ::unsetenv(name);
    EXPECT_EXIT(
        {
            engine::App app;
            client::app::add_engine(app);
            client::app::build(app, client::patcher::PatchStatus::unchecked());
            engine::World& world = app.world();
            world.resource_mut<client::login::LoginForm>().playing = true;
            world.resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
            const double start = clock_at(day);
            app.add_systems(engine::Schedule::First,
                            engine::systems([start](engine::Res<engine::Time> time,
                                                    engine::ResMut<client::lighting::ClockOffset> offset) {
                                offset->seconds = start + time->elapsed_secs() - shared::unix_time();
                            }));
            app.add_systems(engine::Schedule::PostStartup, engine::systems([at, stage](engine::World& w) {
                                const engine::Entity player = w.spawn(client::player::LocalPlayer{}, shared::Position{at.x, at.y});
                                if (stage) stage(w, player);
                            }));
            // The props stream in over the first frames; their pictures arrive the frame after.
            golden::screenshot_at(app, shot.string(), kShotFrame, [](engine::World& w, int frame, bool shot_frame) {
                auto& server = w.resource_mut<engine::AssetServer>();
                if (frame == 3 || frame == 20) server.wait_idle();
                if (!shot_frame) return 0;
                for (const engine::Sprite& s : w.query<const engine::Sprite>())
                    if (server.load_state(s.image) == engine::LoadState::Loading) {
                        std::fprintf(stderr, "a picture is still loading\n");
                        return 4;
                    }
                return 0;
            });
            golden::run_and_exit(app);
        },
        ::testing::ExitedWithCode(0), "");
    auto decoded = golden::read_png(shot);
    if (!decoded) return {};
    return std::move(decoded).value();
}

}  // namespace client_shot
