// A walking crowd: 100 animated characters with shadows over a lit meadow at night with a
// campfire, at 1280 x 720 (zoom 2) in a window, then the animation pass alone without one.
// Prints the mean and worst frame, and the animation's CPU time per frame.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "client/anim.hpp"
#include "client/fire.hpp"
#include "client/lighting.hpp"
#include "client/render.hpp"
#include "client/shadow.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"

using namespace engine;

namespace {

constexpr int kWarmup = 20;
constexpr int kMeasured = 120;
constexpr int kCrowd = 100;

// A 4 x 4 sheet of plain 16 x 24 figures.
Image sheet() {
    std::vector<std::uint8_t> px(64 * 96 * 4, 0);
    for (std::uint32_t y = 0; y < 96; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint32_t cx = x % 16, cy = y % 24;
            if (cx < 4 || cx > 11 || cy < 2) continue;
            std::uint8_t* p = &px[(y * 64 + x) * 4];
            p[0] = cy < 8 ? 228 : 70, p[1] = cy < 8 ? 186 : 90, p[2] = cy < 8 ? 150 : 170, p[3] = 255;
        }
    return Image::rgba8(64, 96, std::move(px));
}

// Walkers go round circles of their own, so every frame moves all of them.
struct Circle {
    Vec2 centre;
    float radius, speed;
};

void crowd(World& w) {
    auto image = w.resource_mut<Assets<Image>>().add(sheet());
    auto layout = w.resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({16, 24}, 4, 4));
    auto shadow = w.resource<client::shadow::ShadowImage>().image;
    for (int i = 0; i < kCrowd; ++i) {
        Circle c{{static_cast<float>(i % 10) * 60 - 270, static_cast<float>(i / 10) * 34 - 150}, 12, 0.8f + 0.01f * i};
        client::anim::WalkAnim walk;
        walk.frames = {0, 1, 2, 3};
        walk.columns = 4;
        walk.mirror_right = true;
        walk.footsteps = true;
        walk.step_every = 2;
        Sprite body = Sprite::from_image(image);
        body.atlas = TextureAtlas{layout, 0};
        body.anchor = Anchor::bottom_center();
        Sprite under = Sprite::from_image(shadow);
        under.custom_size = Vec2{18, 8};
        auto e = w.spawn(shared::Position{c.centre.x + c.radius, c.centre.y}, shared::Facing::Down,
                         *client::anim::WalkAnim::make(walk), body, Transform{}, client::render::YSort{}, c);
        // The shadow rides as a child, under the body.
        auto s = w.spawn(under, Transform::from_xyz(0, 0, -0.5f));
        w.add_child(e, s);
    }
}

void walk(Res<Time> time, Query<shared::Position, shared::Facing, const Circle> walkers) {
    auto t = static_cast<float>(time->elapsed_secs());
    for (auto [p, facing, c] : walkers) {
        float a = t * c.speed;
        p->x = c.centre.x + c.radius * std::cos(a);
        p->y = c.centre.y + c.radius * std::sin(a);
        float dx = -std::sin(a), dy = std::cos(a);
        *facing = std::abs(dx) > std::abs(dy) ? (dx < 0 ? shared::Facing::Left : shared::Facing::Right)
                                              : (dy < 0 ? shared::Facing::Down : shared::Facing::Up);
    }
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

void in_window() {
    ::setenv("TOVEL_TIME", "night", 1);
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "crowd", .width = 1280, .height = 720, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = DM_ASSETS_DIR},
                    client::render::PixelCameraPlugin{}, client::render::WorldRenderPlugin{}, client::shadow::ShadowPlugin{},
                    client::anim::AnimPlugin{}, client::lighting::LightingPlugin{}, client::fire::FirePlugin{});
    app.add_systems(Schedule::PostStartup, systems([](World& w) { meadow(w); }));
    app.add_systems(Schedule::Update, systems(walk));
    auto frames = std::make_shared<std::vector<double>>();
    app.add_systems(Schedule::Last, systems([frames](Local<int> frame, Local<std::chrono::steady_clock::time_point> last,
                                                      MessageWriter<AppExit> exit) {
        auto now = std::chrono::steady_clock::now();
        if (*frame > kWarmup) frames->push_back(std::chrono::duration<double, std::milli>(now - *last).count());
        *last = now;
        if (++*frame > kWarmup + kMeasured) exit.write(AppExit{0});
    }));
    if (app.run() != 0 || frames->empty()) {
        std::fprintf(stderr, "crowd: the window did not run\n");
        return;
    }
    double sum = 0, worst = 0;
    for (double ms : *frames) sum += ms, worst = std::max(worst, ms);
    std::printf("%-60s mean %6.2f ms  worst %6.2f ms\n", "100 walkers with shadows, campfire, night, 1280x720 (zoom 2)",
                sum / static_cast<double>(frames->size()), worst);
}

// The animation pass alone: 100 walkers moved and animated per frame, no window.
void headless() {
    App app;
    app.world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
    app.world().init_resource<Assets<Image>>();
    app.add_plugins(client::anim::AnimPlugin{});
    app.add_systems(Schedule::Update, systems(walk));
    for (int i = 0; i < kCrowd; ++i) {
        client::anim::WalkAnim a;
        a.frames = {0, 1, 2, 3};
        a.columns = 4;
        a.footsteps = true;
        Sprite body;
        body.atlas = TextureAtlas{{}, 0};
        app.world().spawn(shared::Position{}, shared::Facing::Down, *client::anim::WalkAnim::make(a), body, Transform{},
                          client::render::YSort{}, Circle{{static_cast<float>(i) * 20, 0}, 12, 1});
    }
    constexpr int kFrames = 2000;
    for (int i = 0; i < 50; ++i) app.update();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) app.update();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kFrames;
    std::printf("%-60s %6.1f us a frame (whole headless frame)\n", "100 walkers moved and animated", us);
}

}  // namespace

int main() {
    headless();
    in_window();
    return 0;
}
