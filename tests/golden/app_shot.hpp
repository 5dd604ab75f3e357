// A screenshot of the game's own application for the window tests: a Last system asks for the
// picture at a chosen frame and an observer ends the run once it is saved. Call before app.run().
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "engine/app.hpp"
#include "engine/render/render.hpp"
#include "window/image.hpp"

namespace golden {

// What the app exits with: 0 once the picture is saved, 3 when saving failed, 2 when no picture
// came 200 frames after the shot frame, and whatever `before` returns when it is not 0 (it runs
// every frame with the frame number, from 1; `shot` tells it this is the shot frame).
using BeforeShot = std::function<int(engine::World& world, int frame, bool shot)>;

inline void screenshot_at(engine::App& app, std::string path, int shot_frame, BeforeShot before = {}) {
    app.add_systems(engine::Schedule::Last, engine::systems([path, shot_frame, before](engine::World& world, engine::Local<int> frame) {
                        ++*frame;
                        if (*frame > shot_frame + 200) world.write_message(engine::AppExit{2});
                        if (before)
                            if (const int code = before(world, *frame, *frame == shot_frame); code != 0) {
                                world.write_message(engine::AppExit{code});
                                return;
                            }
                        if (*frame == shot_frame) world.resource_mut<engine::ScreenshotRequests>().request(path);
                    }));
    app.add_observer([](engine::Trigger<engine::ScreenshotCaptured> t, engine::MessageWriter<engine::AppExit> exit) {
        if (!t.event().save_error.empty()) std::fprintf(stderr, "%s\n", t.event().save_error.c_str());
        exit.write(engine::AppExit{t.event().save_error.empty() ? 0 : 3});
    });
}

// Runs the app and ends the process with its exit code, leaving the window system's libraries to
// the operating system (for the child process of EXPECT_EXIT).
[[noreturn]] inline void run_and_exit(engine::App& app) {
    const int code = app.run();
    std::fflush(nullptr);
    std::_Exit(code);
}

// The PNG picture at `path`; none when it is missing or unreadable.
inline std::optional<window::image::Image> read_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto decoded = window::image::decode_png(std::as_bytes(std::span(bytes.data(), bytes.size())), 64u << 20);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

}  // namespace golden
