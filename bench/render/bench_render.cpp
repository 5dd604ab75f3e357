// Frame times at 1280 x 720 for two scenes: 10,000 sprites from 4 atlases (goal: under 16 ms a
// frame on llvmpipe) and 2,000 meshes with a custom material. Prints the mean and worst frame
// over the measured frames and the draw calls of the last one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "engine/render/render.hpp"

using namespace engine;

namespace {

// Runs each chosen scene in an App and window of its own and prints the time between its frames.
// main picks scenes by name and hands run a setup function, which fills the world once the plugins
// and the camera are in place. A system in the Last schedule then takes a time stamp each frame
// and asks the app to exit when enough are measured. Its figures reach run through a shared
// object, and print sums them up. The scenes seed their random generators with constants, so a
// layout repeats from run to run.
constexpr int kWarmup = 30;
constexpr int kMeasured = 200;

// Frame times are in milliseconds. `last` is overwritten each frame and so ends up with the
// statistics of the final one.
struct Figures {
    std::vector<double> frames;
    RenderStats last;
};

// An atlas picture of 16 x 16 cells of 16 pixels, each cell a shade of `base`.
Image atlas_image(std::uint8_t base) {
    std::vector<std::uint8_t> px(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* p = &px[static_cast<std::size_t>(y * 256 + x) * 4];
            // Numbers the cells row by row from 0 to 255, which fits a colour byte: the pixel at x
            // 40, y 20 lies in cell 1 * 16 + 2 = 18.
            int cell = (y / 16) * 16 + x / 16;
            p[0] = base, p[1] = static_cast<std::uint8_t>(cell), p[2] = static_cast<std::uint8_t>(255 - cell);
            // The first row and column of each cell are transparent, which leaves a gap between
            // neighbouring cells.
            p[3] = (x % 16 == 0 || y % 16 == 0) ? 0 : 255;
        }
    return Image::rgba8(256, 256, std::move(px));
}

Figures run(const char* title, const std::function<void(App&)>& setup) {
    App app;
    // With vsync on, frames would wait for the display and the times would show its refresh rate
    // instead of the cost of the scene.
    app.add_plugins(DefaultPlugins{.window = {.title = title, .width = 1280, .height = 720, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed}});
    app.world().spawn(Camera{}, Transform{});
    setup(app);
    // Shared with the system that fills it, so that the figures can still be read here after the
    // app has run.
    auto fig = std::make_shared<Figures>();
    app.add_systems(Schedule::Last, systems([fig](Local<int> frame, Local<std::chrono::steady_clock::time_point> last,
                                                   Res<RenderStats> stats, MessageWriter<AppExit> exit) {
        auto now = std::chrono::steady_clock::now();
        // The frame counter starts at 0, so frames 31 to 230 are recorded, which makes 200.
        // Earlier frames only set the time stamp that the next difference needs.
        if (*frame > kWarmup) fig->frames.push_back(std::chrono::duration<double, std::milli>(now - *last).count());
        *last = now;
        fig->last = *stats;
        if (++*frame > kWarmup + kMeasured) exit.write(AppExit{0});
    }));
    if (app.run() != 0) std::fprintf(stderr, "%s: the window did not run\n", title);
    return *fig;
}

void print(const char* what, const Figures& f) {
    // No frames are recorded if the window did not run, and the mean would then divide by zero.
    if (f.frames.empty()) return;
    double sum = 0, worst = 0;
    for (double ms : f.frames) sum += ms, worst = std::max(worst, ms);
    std::printf("%-44s mean %6.2f ms  worst %6.2f ms  draw calls %u  (render submit %.2f ms)\n", what,
                sum / static_cast<double>(f.frames.size()), worst, f.last.draw_calls, f.last.frame_seconds * 1000);
}

void sprites(App& app, bool z_per_atlas) {
    World& w = app.world();
    auto& images = w.resource_mut<Assets<Image>>();
    auto layout = w.resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({16, 16}, 16, 16));
    Handle<Image> atlases[4];
    for (int i = 0; i < 4; ++i) atlases[i] = images.add(atlas_image(static_cast<std::uint8_t>(60 * i)));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-640, 640), y(-360, 360), z(0, 100);
    for (int i = 0; i < 10'000; ++i) {
        Sprite s = Sprite::from_image(atlases[i % 4]);
        s.atlas = TextureAtlas{layout, static_cast<std::uint32_t>(i % 256)};
        s.flip_x = i % 3 == 0;
        s.color = Srgba{1, 1, 1, 0.9f};
        // With z per atlas, all sprites of one atlas share a depth; with random z the four atlases
        // are mixed through the depth order, which makes grouping by texture harder.
        w.spawn(s, Transform::from_xyz(x(rng), y(rng), z_per_atlas ? static_cast<float>(i % 4) : z(rng)));
    }
    // Every sprite changes its cell each frame, as animations do.
    app.add_systems(Schedule::Update, systems([](Query<Sprite> q) {
        // Wraps from 255 to 0, so the index stays within the 256 cells of the layout.
        for (auto s : q) s->atlas->index = (s->atlas->index + 1) % 256;
    }));
}

void meshes(App& app) {
    World& w = app.world();
    Handle<Image> tex = w.resource_mut<Assets<Image>>().add(atlas_image(200));
    // One mesh and one material serve all 2,000 entities, which differ only in tag and transform.
    Handle<Mesh> mesh = w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(12, 12));
    Material m;
    m.fragment_source =
        "layout(std140) uniform Material { vec4 tint; vec4 wave; };\n"
        "uniform sampler2D picture;\n"
        "void main() {\n"
        "    float k = 0.5 + 0.5 * sin(globals.time.x * wave.x + float(mesh_tag));\n"
        "    frag_color = texture(picture, uv) * tint * vec4(k, 1.0, 1.0, 1.0);\n"
        "}\n";
    // The values follow the order of the uniform block: first tint, then wave. Only wave.x is
    // read; it sets how fast the red channel swings between 0 and its full value, and the mesh tag
    // shifts the phase for each mesh.
    m.uniforms = {Vec4{1, 0.8f, 0.6f, 1}, Vec4{3, 0, 0, 0}};
    m.textures = {{"picture", tex}};
    auto mat = w.resource_mut<Assets<Material>>().add(m);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> x(-640, 640), y(-360, 360);
    for (std::uint32_t i = 0; i < 2'000; ++i)
        w.spawn(Mesh2d{mesh}, MeshMaterial2d{mat}, MeshTag{i}, Transform::from_xyz(x(rng), y(rng), 0).with_rotation(static_cast<float>(i)));
}

}  // namespace

// With an argument, only the scenes whose name contains it: "empty", "sprites-atlas-z",
// "sprites-random-z", "meshes".
int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    // Matches any part of a name, so "sprites" runs both sprite scenes. An argument that matches
    // no scene prints nothing and still returns 0.
    auto wanted = [&](const char* name) { return std::string(name).find(only) != std::string::npos; };
    if (wanted("empty")) print("an empty frame (clear and present)", run("empty", [](App&) {}));
    if (wanted("sprites-atlas-z")) print("10,000 sprites, 4 atlases, z per atlas", run("sprites", [](App& a) { sprites(a, true); }));
    if (wanted("sprites-random-z"))
        print("10,000 sprites, 4 atlases, random z", run("sprites", [](App& a) { sprites(a, false); }));
    if (wanted("meshes")) print("2,000 meshes, custom material", run("meshes", meshes));
    return 0;
}
