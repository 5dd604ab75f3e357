// Frame time of the world view at 1280 x 720 (goal: under 16 ms a frame on llvmpipe): a ground
// area over the screen, a water pond, 24 lights, 300 swaying plants and the composite, with the
// fog off and on (noise, height and firelight bleed). Prints the frame figures of frame_timing.hpp.
// Also the fog grid's step and the upload of its image per frame over a 1280 x 720 view (goal:
// under 2 ms), at zoom 1 and 2, with wind, a walker and obstacles.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "client/world_view/fog.hpp"
#include "client/world_view/fog_sim.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/sway.hpp"
#include "client/world_view/world_materials.hpp"
#include "engine/render/gl.hpp"
#include "engine/render/render.hpp"
#include "frame_timing.hpp"

using namespace engine;

namespace {

// Frame counts for run(); fog_frame() measures 600 steps and 200 uploads of its own.
constexpr int kWarmup = 20;
constexpr int kMeasured = 120;

Image checker(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
        // The column and row of the 8-pixel square are added, and an odd sum is lighter by 20:
        // pixel 8 lies in square (1, 0) and is lighter, pixel 520 in square (1, 1) and is not. A
        // channel above 235 would wrap round; the highest passed in is 160.
        std::uint8_t k = ((i % 64) / 8 + (i / 64) / 8) % 2 ? 20 : 0;
        px[static_cast<std::size_t>(i) * 4 + 0] = static_cast<std::uint8_t>(r + k);
        px[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(g + k);
        px[static_cast<std::size_t>(i) * 4 + 2] = static_cast<std::uint8_t>(b + k);
        px[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    return Image::rgba8(64, 64, std::move(px));
}

// Needs the PixelView resource with its composite material and fog image already in place, and
// fills in that material's uniforms itself.
void scene(World& w, bool fog) {
    auto& images = w.resource_mut<Assets<Image>>();
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& materials = w.resource_mut<Assets<Material>>();
    auto grass = images.add(checker(60, 120, 40));
    auto water = images.add(checker(30, 70, 140));
    auto earth = images.add(checker(100, 80, 50));
    client::map_view::GroundParams area{{-400, -300, 800, 600}, {64, 64, 12, 3}, {}};
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(800, 600))}, MeshMaterial2d{materials.add(client::map_view::ground_material(area, grass))},
            Transform::from_xyz(0, 0, 0.1f));
    client::map_view::ShapeParams pond;
    // An ellipse of 24 points around (100, 40), with half-axes of 90 and 60. The 220 x 160 quad
    // below has the same centre and leaves 20 units of room on each side.
    for (int i = 0; i < 24; ++i) {
        float a = static_cast<float>(i) * 6.2831853f / 24;
        pond.points[static_cast<std::size_t>(i)] = {100 + 90 * std::cos(a), 40 + 60 * std::sin(a), 0, 0};
    }
    pond.shape = {24, 0, 6, 1};
    pond.look = {64, 64, 1, 10};
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(220, 160))},
            MeshMaterial2d{materials.add(client::map_view::shape_material(pond, {water, earth, grass}))},
            Transform::from_xyz(100, 40, 0.2f));
    // The fixed seed puts lights and plants at the same places with the fog off and on, so the two
    // timings can be compared. The ranges span the 640 x 360 units seen at zoom 2.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-320, 320), y(-180, 180);
    auto light = materials.add(client::lighting::light_material());
    Sprite light_quad;
    light_quad.custom_size = Vec2{160, 160};
    for (int i = 0; i < 24; ++i)
        w.spawn(light_quad, SpriteMaterial{light, {1, 0.7f, 0.4f, 0.8f}}, Transform::from_xyz(x(rng), y(rng), 0),
                RenderLayers::layer(client::render::kLightLayer));
    auto plant_mesh = meshes.add(client::sway::plant_mesh());
    client::sway::SwayParams sway;
    sway.look = {1, 6, 0, 0};
    sway.wind = {12, 0, 0, 0};
    auto sway_material = materials.add(client::sway::sway_material(sway, images.add(checker(40, 160, 40))));
    // Plants share one mesh and one material, and the tag carries a difference between them: its
    // low byte stays 255 and bit 8 alternates, giving 255 and 511 in turn.
    for (std::uint32_t i = 0; i < 300; ++i)
        w.spawn(Mesh2d{plant_mesh}, MeshMaterial2d{sway_material}, MeshTag{255 | (i % 2) << 8},
                Transform::from_xyz(x(rng), y(rng), 5).with_scale({16, 20, 1}), client::render::YSort{0});
    auto& view = w.resource<client::render::PixelView>();
    Material* composite = w.resource_mut<Assets<Material>>().get_mut(view.composite);
    client::render::CompositeParams params;
    params.ambient = {0.6f, 0.6f, 0.7f, 1};
    if (fog) {
        // No fog grid is stepped in this run. The fog image gets one fixed byte, so the frames
        // show the cost of drawing fog and not of simulating it.
        w.resource_mut<Assets<Image>>().get_mut(view.fog_image)->data = {90};
        params.fog = {{0, 0, 640, 360}, {-320, -180, 640, 360}, {0.6f, 0.6f, 0.65f, 1}, {220, 1.2f, 1.0f, 1.3f},
                      {0, 0, 3, 1}, {0, 40, 1, 4}, {0.6f, 0.8f, 40, 1}};
    }
    // The copy is raw, so CompositeParams has to be trivially copyable and a whole number of Vec4
    // long: the division rounds down, and with a remainder memcpy would write past the end.
    composite->uniforms.resize(sizeof(params) / sizeof(Vec4));
    std::memcpy(static_cast<void*>(composite->uniforms.data()), &params, sizeof(params));
}

void run(const char* what, bool fog) {
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = what, .width = 1280, .height = 720, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = DM_ASSETS_DIR},
                    client::render::PixelCameraPlugin{}, client::render::WorldRenderPlugin{});
    app.add_systems(Schedule::PostStartup, systems([fog](World& w) { scene(w, fog); }));
    bench_world_view::print_frames(what, bench_world_view::time_frames(app, kWarmup, kMeasured));
}

// The fog's work of one frame at `zoom` over 1280 x 720: fit, step and image bytes; then the
// image's upload in a real window.
void fog_frame(std::uint32_t zoom) {
    using namespace client::fog_sim;
    const client::fog::FogSettings settings;
    WorldMasks masks;
    masks.sections.push_back({{{-100000, -100000}, {100000, 100000}}, 0.6f});
    masks.obstacle_cell = 12;
    // 40 columns by 15 rows of single cells, 600 obstacles in all, on the same 12-unit cells that
    // fit() is given.
    for (int i = -60; i < 60; i += 3)
        for (int j = -30; j < 30; j += 4) masks.obstacles.insert(cell_key(i, j));
    Grid grid;
    std::vector<std::uint8_t> bytes;
    // Half the view in world units, widened by 35%: 864 x 486 at zoom 1 and 432 x 243 at zoom 2.
    // With 12-unit cells the whole area is about 144 x 81 or 72 x 41 cells.
    const float half_w = 1.35f * 1280 / static_cast<float>(zoom) / 2, half_h = 1.35f * 720 / static_cast<float>(zoom) / 2;
    constexpr int kFrames = 600;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        const float t = static_cast<float>(f) / 60;
        // Each frame moves the view 2/3 of a unit across and 1/6 up, so it passes a 12-unit cell
        // every 18 frames one way and every 72 the other.
        const float cx = 40 * t, cy = 10 * t;  // the camera follows a walker
        // The last two values grow at 0.6 of the 12 and 3 handed to step() below, so they have to
        // change together.
        const TargetContext target{settings, 0.85f, 12 * t * 0.6f, 3 * t * 0.6f};
        fit(grid, {{cx - half_w, cy - half_h}, {cx + half_w, cy + half_h}}, 12, masks, target);
        // 40 and 10 repeat the walker's speed in cx and cy above.
        const Stirrer walker{cx, cy, 40, 10, settings.stir_radius};
        step(grid, StepParams::from(settings), 12, 3, t, 1.0f / 60, std::span(&walker, 1), target);
        image_bytes(grid, bytes);
    }
    const double step_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;

    // The upload, as the renderer does it, in a window's GL context.
    double upload_ms = 0;
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "fog upload", .width = 320, .height = 200, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = DM_ASSETS_DIR});
    Image image{grid.columns, grid.rows, ImageFormat::R8Unorm, bytes, ImageSampler::linear(), true, false};
    // Capturing by reference works because app.run() returns before these locals go. The system
    // ends the app on its first frame; if the window does not run, upload_ms stays 0.
    app.add_systems(Schedule::Last, systems([&](Local<int> frame, MessageWriter<AppExit> exit) {
        engine::render::GpuImage gpu;
        // The first upload into the new GpuImage is left out of the measured time.
        engine::render::upload_image(gpu, image, ImageSampler::linear());
        auto at = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            // One bit changes before each upload, so the same data is not sent twice in a row. The
            // remainder keeps the index in range for images under 200 bytes.
            image.data[static_cast<std::size_t>(i) % image.data.size()] ^= 1;
            engine::render::upload_image(gpu, image, ImageSampler::linear());
        }
        upload_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count() / 200;
        engine::render::release_image(gpu);
        if (++*frame >= 1) exit.write(AppExit{0});
    }));
    app.run();
    std::printf("fog 1280x720 zoom %u (%ux%u cells): step %.3f ms + upload %.3f ms = %.3f ms a frame (goal 2)\n", zoom,
                grid.columns, grid.rows, step_ms, upload_ms, step_ms + upload_ms);
}

}  // namespace

int main() {
    fog_frame(1);
    fog_frame(2);
    run("world view 1280x720 (zoom 2), fog off", false);
    run("world view 1280x720 (zoom 2), fog on (noise, height, bleed)", true);
    return 0;
}
