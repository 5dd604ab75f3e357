// A walking crowd: 100 animated characters with shadows over a lit meadow at night with a
// campfire, at 1280 x 720 (zoom 2) in a window, then the animation pass alone without one.
// Prints the frame figures of frame_timing.hpp, and the animation's CPU time per frame.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/world_view/anim.hpp"
#include "client/world_view/fire.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/shadow.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/sprite.hpp"
#include "crowd.hpp"
#include "frame_timing.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"

using namespace engine;

namespace {

// Frame counts of the windowed run only; headless() has its own, 50 unmeasured updates and 2000
// measured ones. Both runs use kCrowd walkers.
constexpr int kWarmup = 20;
constexpr int kMeasured = 120;
constexpr int kCrowd = 100;

// A 4 x 4 sheet of plain 16 x 24 figures.
Image sheet() {
    // Zeroed pixels have alpha 0, so whatever the loop skips stays transparent.
    std::vector<std::uint8_t> px(64 * 96 * 4, 0);
    for (std::uint32_t y = 0; y < 96; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            // cx and cy are the pixel's place within its own cell, so the same figure repeats in
            // all 16: columns 4 to 11 and rows 2 to 23, with the head above row 8. Pixel (20, 30)
            // gives cx 4 and cy 6, which is head.
            std::uint32_t cx = x % 16, cy = y % 24;
            if (cx < 4 || cx > 11 || cy < 2) continue;
            std::uint8_t* p = &px[(y * 64 + x) * 4];
            p[0] = cy < 8 ? 228 : 70, p[1] = cy < 8 ? 186 : 90, p[2] = cy < 8 ? 150 : 170, p[3] = 255;
        }
    return Image::rgba8(64, 96, std::move(px));
}

void crowd(World& w) {
    bench_world_view::CrowdLook look;
    look.body = Sprite::from_image(w.resource_mut<Assets<Image>>().add(sheet()));
    look.body.atlas = TextureAtlas{w.resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({16, 24}, 4, 4)), 0};
    look.body.anchor = Anchor::bottom_center();
    look.walk.frames = {0, 1, 2, 3};
    look.walk.columns = 4;
    look.walk.mirror_right = true;
    look.walk.footsteps = true;
    look.walk.step_every = 2;
    // Centres run from -270 to 270 across and from -150 to 156 up, so with a radius of 12 the
    // circles stay inside the 640 x 360 units seen around the origin at zoom 2.
    bench_world_view::spawn_crowd(w, kCrowd, look, {-270, -150}, {60, 34});
}

void meadow(World& w) {
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& materials = w.resource_mut<Assets<Material>>();
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(800, 500))},
            MeshMaterial2d{materials.add(Material::color(Srgba::rgb(0.36f, 0.55f, 0.26f)))}, Transform{});
    shared::world::WorldMap map;
    map.props = {{shared::world::PropKind::Campfire, {0, 0}}, {shared::world::PropKind::Lantern, {-200, 60}}};
    w.insert_resource(map);
    crowd(w);
}

// Sets TOVEL_TIME before the app is built, replacing any value it had, so a plugin that reads it
// while being added already finds night.
void in_window() {
    ::setenv("TOVEL_TIME", "night", 1);
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "crowd", .width = 1280, .height = 720, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = DM_ASSETS_DIR},
                    client::render::PixelCameraPlugin{}, client::render::WorldRenderPlugin{}, client::shadow::ShadowPlugin{},
                    client::anim::AnimPlugin{}, client::lighting::LightingPlugin{}, client::fire::FirePlugin{});
    app.add_systems(Schedule::PostStartup, systems([](World& w) { meadow(w); }));
    app.add_systems(Schedule::Update, systems(bench_world_view::walk_circles));
    bench_world_view::print_frames("100 walkers with shadows, campfire, night, 1280x720 (zoom 2)",
                                   bench_world_view::time_frames(app, kWarmup, kMeasured));
}

// The animation pass alone: 100 walkers moved and animated per frame, no window.
void headless() {
    App app;
    // A fixed 16 ms step makes walk_circles cover the same path however fast the updates run: at 1
    // radian a second and radius 12, about 0.19 units a frame.
    app.world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
    // DefaultPlugins is left out here, so the image store is put in by hand.
    app.world().init_resource<Assets<Image>>();
    app.add_plugins(client::anim::AnimPlugin{});
    app.add_systems(Schedule::Update, systems(bench_world_view::walk_circles));
    for (int i = 0; i < kCrowd; ++i) {
        client::anim::WalkAnim a;
        a.frames = {0, 1, 2, 3};
        a.columns = 4;
        a.footsteps = true;
        Sprite body;
        // The atlas has no sheet behind it, as no renderer is added to draw one.
        body.atlas = TextureAtlas{{}, 0};
        // The result of make is dereferenced directly, so the frames and columns set above have to
        // be ones it accepts.
        app.world().spawn(shared::Position{}, shared::Facing::Down, *client::anim::WalkAnim::make(a), body, Transform{},
                          client::render::YSort{}, bench_world_view::Circle{{static_cast<float>(i) * 20, 0}, 12, 1});
    }
    constexpr int kFrames = 2000;
    // Unmeasured updates come first, to keep first-run costs out of the mean.
    for (int i = 0; i < 50; ++i) app.update();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) app.update();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFrames;
    std::printf("%-60s %6.1f us a frame (whole headless frame)\n", "100 walkers moved and animated", us);
}

}  // namespace

int main() {
    // Goes first, while TOVEL_TIME is still as the caller left it.
    headless();
    in_window();
    return 0;
}
