// What the world view's window tests share: a run of the pixel camera in a real window that
// ends with a screenshot, pixel comparisons within a tolerance, stored golden pictures, and the
// shaders' arithmetic done on the CPU.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "client/world_view/render.hpp"
#include "client/world_view/world_materials.hpp"
#include "engine/render/render.hpp"
#include "window/image.hpp"

namespace world_window {

using namespace engine;
namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

inline ::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 3) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}
inline int byte(float linear) { return static_cast<int>(std::lround(linear_to_srgb(std::clamp(linear, 0.0f, 1.0f)) * 255)); }

// ---- the shaders' arithmetic on the CPU

inline float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// The composite's vignette factor at texture coordinate (u, v).
inline float vignette(float u, float v, float strength) {
    float e = std::hypot(u - 0.5f, (v - 0.5f) * 0.75f);
    return 1 - smoothstep(0.3f, 0.75f, e) * strength;
}
// The vignette at window pixel (x, y) of the 320 x 240 window, default strength.
inline float v(int x, int y) { return vignette((static_cast<float>(x) + 0.5f) / 320, (static_cast<float>(y) + 0.5f) / 240, 0.25f); }
// A linear world colour after the default grade (saturation 0.9) and a factor.
inline Rgb graded(float r, float g, float b, float f) {
    float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return Rgb{byte((luma + 0.9f * (r - luma)) * f), byte((luma + 0.9f * (g - luma)) * f), byte((luma + 0.9f * (b - luma)) * f)};
}
// The world camera's clear colour as window pixel (x, y) shows it.
inline Rgb clear_at(int x, int y) { return graded(srgb_to_linear(0.08f), srgb_to_linear(0.1f), srgb_to_linear(0.07f), v(x, y)); }

// ---- a run in a window

struct Shot {
    Image image;
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &image.data[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Makes `link` a link to the folder `target`. A folder left by an earlier process with the same
// id may hold a link to another checkout's folder, or to one that is gone: it is made anew.
inline void link_folder(const fs::path& target, const fs::path& link) {
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::create_directory_symlink(target, link);
}

// An asset folder of this process: with a link to the shaders, or empty as in a release build.
inline fs::path asset_root(bool with_shaders) {
    fs::path d = fs::temp_directory_path() / ("world_window_" + std::to_string(::getpid()) + (with_shaders ? "_dev" : "_release"));
    fs::create_directories(d);
    if (with_shaders) link_folder(DM_SHADER_DIR, d / "shaders");
    return d;
}

struct RunOptions {
    bool with_shaders = true;
    int shot_frame = 5;
    // Added to the app before it runs (more plugins, systems, a fixed clock).
    std::function<void(App&)> extend;
};

// Runs the pixel camera in a 320 x 240 window with `setup` after start-up and returns the
// screenshot of frame `shot_frame`; the picture is also kept in the build tree for a look.
inline Shot render(const std::string& name, const std::function<void(World&)>& setup, const RunOptions& options = {}) {
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = name, .width = 320, .height = 240, .scale_factor_override = {}, .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = asset_root(options.with_shaders)},
                    client::render::PixelCameraPlugin{}, client::render::WorldRenderPlugin{});
    if (options.extend) options.extend(app);
    app.add_systems(Schedule::PostStartup, systems([setup](World& w) { setup(w); }));
    auto shot = std::make_shared<Shot>();
    fs::create_directories(DM_SHOT_DIR);
    std::string path = (fs::path(DM_SHOT_DIR) / (name + ".png")).string();
    int at = options.shot_frame;
    app.add_systems(Schedule::Last, systems([path, at](Local<int> frame, ResMut<ScreenshotRequests> shots, MessageWriter<AppExit> exit) {
                        if (++*frame == at) shots->request(path);
                        if (*frame > at + 200) exit.write(AppExit{2});
                    }));
    app.add_observer([shot](Trigger<ScreenshotCaptured> t, MessageWriter<AppExit> exit) {
        shot->image = t.event().image;
        exit.write(AppExit{0});
    });
    EXPECT_EQ(app.run(), 0) << name;
    return *shot;
}

// Every frame lasts 1/60 s, so whatever moves with time is drawn the same on every run.
inline void fixed_clock(App& app) { app.world().resource_mut<TimeSource>().manual_step = std::chrono::microseconds(16667); }

void set_composite(World& w, const client::render::CompositeParams& params);

// ---- golden pictures

// Compares a shot with the stored picture tests/world_window/golden/<name>.png (golden::matches).
::testing::AssertionResult matches_golden(const Shot& shot, const std::string& name, int tolerance = 3);

}  // namespace world_window
