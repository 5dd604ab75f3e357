// A frame of the sample village at 1280 x 720 in a window (goal: under 16 ms on llvmpipe): the
// sample world and its installed art, the camera on the spawn point at the default zoom, every
// streamed prop around it (shadows, tufts, swaying plants), map lights and fires by day and at
// night, and a crowd of 100 walkers in the hero's sheet going round the square (and, to tell the
// crowd's share, the village alone). Prints the frame figures of frame_timing.hpp and the
// streamed entities. With a folder as its argument it also saves a screenshot of each run's
// first measured frame there, to look at.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/world_view/fire.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/prop_stream.hpp"
#include "client/world_view/sway.hpp"
#include "client/world_view/wind.hpp"
#include "crowd.hpp"
#include "frame_timing.hpp"
#include "shared/data_pack.hpp"
#include "shared/world.hpp"

using namespace engine;

namespace {

constexpr int kWarmup = 30;
constexpr int kMeasured = 150;
constexpr int kCrowd = 100;

// The hero's sheet: 9 columns of 96 x 80 cells, drawn at half size; column 0 stands, 1 to 8 walk.
bench_world_view::CrowdLook hero(World& w) {
    bench_world_view::CrowdLook look;
    look.body = Sprite::from_image(w.resource_mut<AssetServer>().load_image(w.resource_mut<Assets<Image>>(), "game/art/hd_hero_walk.png"));
    look.body.atlas = TextureAtlas{w.resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({96, 80}, 9, 32)), 0};
    look.body.custom_size = Vec2{48, 40};
    look.body.anchor = Anchor::bottom_center();
    look.walk.frames = {1, 2, 3, 4, 5, 6, 7, 8};
    look.walk.columns = 9;
    look.walk.fps = 12;
    look.walk.footsteps = true;
    look.walk.step_every = 4;
    look.shadow = {22, 9};
    return look;
}

void village(World& w, const shared::world::WorldMap& map, int walkers) {
    const Vec2 spawn{map.spawn.x, map.spawn.y};
    w.insert_resource(map);
    std::vector<Entity> cameras;
    for (auto e : w.query<Entity, With<client::render::WorldCamera>>()) cameras.push_back(e);
    for (Entity e : cameras) {
        auto t = w.get_mut<Transform>(e);
        t->translation.x = spawn.x, t->translation.y = spawn.y;
    }
    // Ten rows of ten over the view, 64 x 34 apart, around the spawn point.
    bench_world_view::spawn_crowd(w, walkers, hero(w), {spawn.x - 288, spawn.y - 150}, {64, 34});
}

std::size_t streamed(World& w) {
    std::size_t n = 0;
    for (auto in : w.query<const client::map_view::InCell>()) n += (static_cast<void>(in), 1);
    return n;
}

void run(const char* what, const char* time_of_day, int walkers, const shared::world::WorldMap& map, const char* shot_dir) {
    ::setenv("TOVEL_TIME", time_of_day, 1);
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = what, .width = 1280, .height = 720, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = shared::assets_dir()},
                    client::render::PixelCameraPlugin{}, client::iso::IsoPlugin{}, client::render::WorldRenderPlugin{});
    // In the client's order.
    app.add_plugins(client::map_view::MapViewPlugin{}, client::shadow::ShadowPlugin{}, client::anim::AnimPlugin{},
                    client::map_view::PropStreamPlugin{});
    app.add_plugins(client::lighting::LightingPlugin{}, client::wind::WindPlugin{});
    app.add_plugins(client::fire::FirePlugin{}, client::sway::SwayPlugin{});
    app.add_systems(Schedule::PostStartup, systems([&map, walkers](World& w) { village(w, map, walkers); }));
    app.add_systems(Schedule::Update, systems(bench_world_view::walk_circles));
    // The art is decoded before the measured frames.
    app.add_systems(Schedule::Last, systems([](Local<int> frame, ResMut<AssetServer> server) {
                        if (++*frame == 3) server->wait_idle();
                    }));
    if (shot_dir) {
        std::string path = std::string(shot_dir) + "/village_" + time_of_day + "_" + std::to_string(walkers) + ".png";
        app.add_systems(Schedule::Last, systems([path](Local<int> frame, ResMut<ScreenshotRequests> shots) {
                            if (++*frame == kWarmup) shots->request(path);
                        }));
    }
    std::size_t entities = 0;
    app.add_systems(Schedule::Last, systems([&entities](World& w) { entities = streamed(w); }));
    bench_world_view::print_frames(what, bench_world_view::time_frames(app, kWarmup, kMeasured));
    std::printf("%-52s %zu streamed entities (props, shadows, tufts) in %zu cells\n", "", entities,
                app.world().resource<client::map_view::PropCells>().loaded.size());
    ::unsetenv("TOVEL_TIME");
}

}  // namespace

int main(int argc, char** argv) {
    const char* shot_dir = argc > 1 ? argv[1] : nullptr;
    auto loaded = shared::world::load_world();
    if (!loaded) {
        std::fprintf(stderr, "bench_village: %s\n", loaded.error().c_str());
        return 1;
    }
    const shared::world::WorldMap& map = loaded->map;
    std::printf("sample world: %zu props, spawn (%.0f, %.0f)\n", map.props.size(), map.spawn.x, map.spawn.y);
    run("village, no walkers, day, 1280x720", "day", 0, map, shot_dir);
    run("village, 100 walkers, day, 1280x720", "day", kCrowd, map, shot_dir);
    run("village, 100 walkers, night, 1280x720", "night", kCrowd, map, shot_dir);
    return 0;
}
