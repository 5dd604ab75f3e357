// The sample world drawn by the client's own plugin table in a real window (run under Xvfb): the
// village square by day, the village campfire at dusk, the square at night and the crystal grotto
// of the cave, from the installed maps and art. Each picture is compared with its stored golden
// and checked for what a player should see in it; the shots are kept in the build tree.
//
// The pictures are made repeatable: every frame lasts 1/60 s, the world clock (the day, the wind
// and the fog's day factor read it) is pinned to a chosen instant plus the frames' time, and the
// fire's generator starts from its fixed seed, so the flames are the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include <stdlib.h>

#include "../golden/golden.hpp"
#include "../launcher/fixture.hpp"
#include "client_shot.hpp"
#include "client/shell/app.hpp"
#include "client/world_view/lighting.hpp"
#include "client/login/login_flow.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/render.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/env.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;

const fs::path kShots = DM_SHOT_DIR;

struct Scene {
    const char* name;
    Vec2 at;         // the player stands here; the camera follows it as in the game
    float day;       // fraction of the day, 0 midnight
};

// Runs the game's application on the scene, compares its screenshot with the stored picture of
// the scene's name and returns it.
window::image::Image shoot(const Scene& scene) {
    const fs::path shot = kShots / (std::string(scene.name) + ".png");
    auto decoded = client_shot::shoot(shot, {scene.at.x, scene.at.y}, scene.day);
    if (decoded.width == 0) return {};
    EXPECT_TRUE(golden::matches(decoded, fs::path(DM_GOLDEN_DIR) / shot.filename(), kShots));
    return decoded;
}

struct Rgb {
    double r = 0, g = 0, b = 0;
    double sum() const { return r + g + b; }
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// A rectangle of window pixels, right and bottom edges excluded.
struct Box {
    int x0, y0, x1, y1;
};
// The whole window below the status line.
constexpr Box kFrame{0, 60, 1280, 720};

template <class F>
void each_pixel(const window::image::Image& img, Box box, F f) {
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4];
            f(Rgb{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])});
        }
}

Rgb mean(const window::image::Image& img, Box box) {
    Rgb m;
    each_pixel(img, box, [&](Rgb c) { m.r += c.r, m.g += c.g, m.b += c.b; });
    const double n = std::max(1.0, static_cast<double>((box.x1 - box.x0) * (box.y1 - box.y0)));
    return {m.r / n, m.g / n, m.b / n};
}

template <class F>
int count(const window::image::Image& img, Box box, F wanted) {
    int n = 0;
    each_pixel(img, box, [&](Rgb c) { n += wanted(c) ? 1 : 0; });
    return n;
}

// The window shows 2 pixels to a world unit, the camera's point at (640, 360); the box is cut to
// the window.
// Where the world camera settles for a player at `at`: the game's own rule on the sample world
// at the default zoom 2.
Vec2 camera_for(Vec2 at) {
    static const shared::world::World world = [] {
        auto loaded = shared::world::load_world();
        EXPECT_TRUE(loaded) << "the sample world";
        return loaded ? std::move(loaded).value() : shared::world::World{};
    }();
    const shared::Vec2 c = client::player::camera_position(world.map, {at.x, at.y}, {1280, 720}, 2);
    return {c.x, c.y};
}

// The window box of half-size `half` around world point `world`, for a player at `player`.
Box around(Vec2 player, Vec2 world, int half) {
    const Vec2 camera = camera_for(player);
    const int x = static_cast<int>(640 + 2 * (world.x - camera.x)), y = static_cast<int>(360 - 2 * (world.y - camera.y));
    return {std::clamp(x - half, 0, 1280), std::clamp(y - half, 0, 720), std::clamp(x + half, 0, 1280), std::clamp(y + half, 0, 720)};
}

}  // namespace

TEST(VillageWindow, SquareByDay) {
    const Scene scene{"village_day", {960, 608}, 0.5f};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    const Rgb grass = mean(shot, around(scene.at, {1200, 720}, 20));  // east of the square
    EXPECT_TRUE(grass.g > grass.r + 20 && grass.g > grass.b + 20) << grass;
    EXPECT_GT(mean(shot, kFrame).sum(), 220) << "daylight";
}

TEST(VillageWindow, CampfireAtDusk) {
    const Scene scene{"village_dusk", {496, 860}, 0.77f};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    const Rgb frame = mean(shot, kFrame);
    EXPECT_GT(frame.r, frame.b + 20) << "the sunset's warm light " << frame;
    const Vec2 fire{496, 896};
    EXPECT_GT(count(shot, around(scene.at, {fire.x, fire.y + 12}, 36), [](Rgb c) { return c.r > 200 && c.g > 90 && c.b < 120; }), 100)
        << "flames";
    const Rgb glow = mean(shot, around(scene.at, fire, 70));
    const Rgb away = mean(shot, around(scene.at, {372, 800}, 70));
    EXPECT_GT(glow.sum(), away.sum() + 40) << "the fire lights the grass around it: " << glow << " against " << away;
}

TEST(VillageWindow, SquareAtNight) {
    const Scene scene{"village_night", {820, 560}, 0.0f};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    const Rgb frame = mean(shot, kFrame);
    EXPECT_LT(frame.sum(), 170) << "night " << frame;
    EXPECT_GT(frame.b, frame.r + 5) << "moonlight blue " << frame;
    // A lantern of the square lights the cobbles around it; the fisher's windows glow.
    const Rgb lit = mean(shot, around(scene.at, {800, 450}, 40));
    const Rgb dark = mean(shot, around(scene.at, {950, 700}, 40));
    EXPECT_GT(lit.sum(), dark.sum() + 60) << lit << " against " << dark;
    EXPECT_GT(count(shot, around(scene.at, {576, 420}, 100), [](Rgb c) { return c.r > 180 && c.g > 80 && c.b < 100; }), 20)
        << "lit windows";
}

TEST(VillageWindow, CrystalGrottoInTheCave) {
    const Scene scene{"cave_grotto", {1040, 2272}, 0.5f};
    const auto shot = shoot(scene);
    ASSERT_EQ(shot.width, 1280);
    // Midday outside, dim under the hills: the section's daylight.
    EXPECT_LT(mean(shot, kFrame).sum(), 170) << mean(shot, kFrame);
    EXPECT_GT(count(shot, kFrame, [](Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 80 && std::max({c.r, c.g, c.b}) > 120; }), 2000)
        << "bright crystals";
    // The purple grotto floor against the grey rock beside it.
    const Rgb floor = mean(shot, around(scene.at, {960, 2272}, 50));
    const Rgb rock = mean(shot, around(scene.at, {1260, 2200}, 40));
    EXPECT_GT(floor.b, floor.r + 8) << floor;
    EXPECT_GT(floor.sum(), rock.sum() + 15) << floor << " against " << rock;
}
