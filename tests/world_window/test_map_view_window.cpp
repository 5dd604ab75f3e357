// The map view of the sample world in a real window (800 x 400, zoom 1): the village's grass,
// square, lane, forecourt, river and walls, and the cave's floors with the cliff band along the
// chamber's northern edge; and the ground baked into chunks drawing the very pixels of the ground
// drawn live, at zoom 1 and 2. The pictures are small fixtures painted here, each of its own hue,
// in an assets folder of the test's own; the shots are kept in the build tree for a look.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "client/world_view/ground_bake.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/render.hpp"
#include "engine/render/render.hpp"
#include "shared/data_pack.hpp"
#include "window/image.hpp"

namespace {

using namespace engine;
namespace fs = std::filesystem;

const fs::path& fixture_assets() {
    static const fs::path dir = fs::temp_directory_path() / ("map_view_window_" + std::to_string(::getpid()));
    return dir;
}

// The map view asks the process's assets folder whether art is installed: point it at the
// fixtures before anything reads it.
const bool kAssetsChosen = [] { return ::setenv("TOVEL_ASSETS", fixture_assets().c_str(), 1) == 0; }();

struct Rgb {
    int r, g, b;
};

// A w x h picture of `base` with a darker checker of 4-pixel squares, and (for cliffs) a light
// top fading to a dark foot.
void paint(const std::string& path, int w, int h, Rgb base, bool cliff = false) {
    window::image::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float f = ((x / 4 + y / 4) % 2) ? 0.85f : 1.0f;
            if (cliff) f *= 1.2f - 0.8f * static_cast<float>(y) / static_cast<float>(h);
            auto c = [f](int v) { return static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(v) * f)); };
            std::uint8_t* p = &img.rgba[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = c(base.r), p[1] = c(base.g), p[2] = c(base.b), p[3] = 255;
        }
    fs::create_directories((fixture_assets() / path).parent_path());
    ASSERT_TRUE(window::image::write_png(fixture_assets() / path, img).ok()) << path;
}

void install_fixtures() {
    ASSERT_TRUE(kAssetsChosen);
    const fs::path root = fixture_assets();
    fs::create_directories(root);
    std::error_code ignored;  // a link left by an earlier process with the same id is made anew
    fs::remove(root / "shaders", ignored);
    fs::create_directory_symlink(DM_SHADER_DIR, root / "shaders");
    paint("game/art/hd_grass.png", 32, 32, {70, 140, 50});
    paint("game/art/hd_dirt.png", 32, 32, {150, 105, 60});
    paint("game/ground/cobblestone_v2.png", 16, 16, {140, 140, 150});
    paint("game/art/hd_water.png", 32, 32, {40, 80, 190});
    paint("game/art/hd_floor_stone.png", 16, 16, {170, 150, 170});
    paint("game/art/hd_cave_floor.png", 32, 32, {120, 100, 80});
    paint("game/art/hd_cave_floor_b.png", 32, 32, {100, 90, 75});
    paint("game/art/hd_cave_wall.png", 32, 32, {45, 38, 34});
    paint("game/art/hd_cave_floor_purple.png", 32, 32, {110, 80, 130});
    paint("game/art/hd_cave_wall_purple.png", 32, 32, {45, 30, 55});
    paint("game/art/ground_stones.png", 16, 16, {130, 125, 115});
    paint("game/art/hd_cliff_warm.png", 96, 43, {150, 110, 80}, true);
    paint("game/art/hd_cliff_purple.png", 96, 43, {130, 90, 160}, true);
    paint("game/art/hd_wall_face.png", 16, 16, {200, 60, 50});
    paint("game/art/hd_wall_top.png", 16, 16, {110, 30, 25});
}

struct Shot {
    Image image;
    std::size_t chunks = 0;  // baked ground chunks drawn in it
};

// `baked`: with the ground bake, as the game draws; a window 720 high shows zoom 2. The shot is
// taken at frame `shot_frame`, the clock the same at it in every run.
Shot shoot_with(const std::string& name, Vec2 camera_at, bool baked, float height = 400, int shot_frame = 8) {
    install_fixtures();
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = name, .width = 800, .height = height, .scale_factor_override = {}, .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = fixture_assets()},
                    client::render::PixelCameraPlugin{}, client::iso::IsoPlugin{}, client::render::WorldRenderPlugin{},
                    client::map_view::MapViewPlugin{});
    if (baked) app.add_plugins(client::ground_bake::GroundBakePlugin{});
    // The water moves with the clock: the same frames show the same water.
    app.world().resource_mut<TimeSource>().manual_step = std::chrono::microseconds(16667);
    static const shared::DataSource sample(DM_ASSETS_DIR);
    auto world = shared::world::load_world(shared::world::world_source(shared::world::source_reader(sample)), {});
    EXPECT_TRUE(world.ok());
    if (world.ok()) app.world().insert_resource(world.value().map);
    app.add_systems(Schedule::PostStartup,
                    systems([camera_at](Query<Transform, With<client::render::WorldCamera>> cameras) {
                        for (auto t : cameras) t->translation = {camera_at.x, camera_at.y, t.read().translation.z};
                    }));
    auto shot = std::make_shared<Shot>();
    app.add_systems(Schedule::Last, systems([shot](Query<Entity, With<client::ground_bake::ChunkQuad>> quads) {
                        shot->chunks = 0;
                        for ([[maybe_unused]] Entity e : quads) ++shot->chunks;
                    }));
    fs::create_directories(DM_SHOT_DIR);
    std::string path = (fs::path(DM_SHOT_DIR) / (name + ".png")).string();
    app.add_systems(Schedule::Last, systems([path, shot_frame](Local<int> frame, ResMut<AssetServer> server,
                                                               ResMut<ScreenshotRequests> shots, MessageWriter<AppExit> exit) {
                        ++*frame;
                        if (*frame == 2) server->wait_idle();  // the pictures arrive next frame
                        if (*frame == shot_frame) shots->request(path);
                        if (*frame > 200) exit.write(AppExit{2});
                    }));
    app.add_observer([shot](Trigger<ScreenshotCaptured> t, MessageWriter<AppExit> exit) {
        shot->image = t.event().image;
        exit.write(AppExit{0});
    });
    EXPECT_EQ(app.run(), 0) << name;
    return *shot;
}

Image shoot(const std::string& name, Vec2 camera_at) { return shoot_with(name, camera_at, false).image; }

Rgb at(const Image& image, int x, int y) {
    const std::uint8_t* p = &image.data[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}
// Window pixel of a world point, the camera at `c` (zoom 1, y down in the window).
Rgb world_at(const Image& image, Vec2 c, float x, float y) {
    return at(image, static_cast<int>(x - c.x + 400), static_cast<int>(c.y - y + 200));
}
bool greenish(Rgb c) { return c.g > c.r + 20 && c.g > c.b + 20; }
bool bluish(Rgb c) { return c.b > c.r + 40 && c.b > c.g + 20; }
bool reddish(Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; }
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

}  // namespace

TEST(MapViewWindow, VillageGroundAreasShapesAndWalls) {
    const Vec2 c{1100, 820};
    Image shot = shoot("map_view_village", c);
    ASSERT_EQ(shot.width, 800u);
    EXPECT_TRUE(greenish(world_at(shot, c, 1300, 900))) << world_at(shot, c, 1300, 900);  // grass east of the square
    EXPECT_TRUE(bluish(world_at(shot, c, 1420, 900))) << world_at(shot, c, 1420, 900);    // the river
    Rgb cobble = world_at(shot, c, 1000, 700);
    EXPECT_LT(std::abs(cobble.r - cobble.b), 40) << cobble;  // the grey square
    Rgb lane = world_at(shot, c, 960, 900);
    EXPECT_GT(lane.r, lane.b + 30) << lane;  // the dirt lane to the manor
    EXPECT_TRUE(reddish(world_at(shot, c, 824, 975))) << world_at(shot, c, 824, 975);  // a forecourt wall's face
}

TEST(MapViewWindow, CaveFloorsAndTheCliffBandAlongTheChamber) {
    // The mined chamber runs from tile (14, 3) to (30, 16) of the cave placed at tile (0, 48).
    const Vec2 c{700, 2000};
    Image shot = shoot("map_view_cave", c);
    ASSERT_EQ(shot.width, 800u);
    // The floor, the rock well north of it, and the band just above the chamber's northern edge.
    Rgb floor = world_at(shot, c, 600, 1950);
    Rgb rock = world_at(shot, c, 600, 2150);
    Rgb band = world_at(shot, c, 600, 2060);
    EXPECT_GT(floor.r + floor.g + floor.b, rock.r + rock.g + rock.b + 60) << floor << rock;
    EXPECT_GT(band.r + band.g + band.b, rock.r + rock.g + rock.b + 60) << band << rock;
}

TEST(MapViewWindow, TheGroundBakedIntoChunksDrawsTheSamePixelsAsTheGroundDrawnLive) {
    // The square, the lane and the river (water stays live between the baked runs), at zoom 1 and 2.
    const Vec2 c{1100, 820};
    for (float height : {400.0f, 720.0f}) {
        const std::string zoom = height == 400 ? "_zoom1" : "_zoom2";
        // Well after the pictures arrived and the sight was baked, at the same frame in both.
        const Shot live = shoot_with("ground_live" + zoom, c, false, height, 30);
        const Shot baked = shoot_with("ground_baked" + zoom, c, true, height, 30);
        ASSERT_EQ(live.image.width, 800u);
        ASSERT_EQ(baked.image.width, 800u);
        EXPECT_EQ(live.chunks, 0u);
        EXPECT_GT(baked.chunks, 0u) << "the ground was drawn live";
        std::size_t off = 0;
        for (std::size_t i = 0; i < live.image.data.size(); ++i) off += live.image.data[i] != baked.image.data[i] ? 1 : 0;
        EXPECT_EQ(off, 0u) << "bytes differ at zoom " << zoom;
    }
}
