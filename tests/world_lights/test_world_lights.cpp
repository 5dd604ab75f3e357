// A small scene lit at three times of day in a real window (320 x 240, zoom 2): a meadow, three
// walkers with their shadows (one of them the local player with its glow) and a campfire from the
// world map with its light and flames, run and shot by the world window tests' helper. The
// ambient comes from the day cycle, the lights and the fire from the map. Checked: the far meadow
// darkens from day to dusk to night, the fire lights its surroundings at dusk and at night, and a
// walker's shadow darkens the ground under it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/world_view/anim.hpp"
#include "client/world_view/fire.hpp"
#include "client/world_view/lighting.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/shadow.hpp"
#include "engine/scene/sprite.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"
#include "window_shot.hpp"

namespace {

using namespace engine;
using world_window::Shot;

// Mean of red, green and blue at window pixel (x, y).
int level(const Shot& shot, int x, int y) {
    const world_window::Rgb c = shot.at(x, y);
    return (c.r + c.g + c.b) / 3;
}

// Window pixel of a world point: zoom 2 around the camera at the origin.
int sx(float x) { return static_cast<int>(160 + 2 * x); }
int sy(float y) { return static_cast<int>(120 - 2 * y); }

constexpr Vec2 kFire{30, -25};
constexpr Vec2 kFar{-60, 45};
constexpr Vec2 kWalkers[] = {{-40, 0}, {-5, 12}, {45, 18}};

// A 4 x 4 sheet of 16 x 24 figures: columns step the legs, rows face down, left, right, up.
Image walker_sheet() {
    constexpr std::uint32_t kW = 64, kH = 96;
    std::vector<std::uint8_t> px(kW * kH * 4, 0);
    auto put = [&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 3> c) {
        for (std::uint32_t j = y; j < y + h; ++j)
            for (std::uint32_t i = x; i < x + w; ++i) {
                std::uint8_t* p = &px[(j * kW + i) * 4];
                p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
            }
    };
    for (std::uint32_t row = 0; row < 4; ++row)
        for (std::uint32_t col = 0; col < 4; ++col) {
            std::uint32_t x0 = col * 16, y0 = row * 24;
            put(x0 + 5, y0 + 2, 6, 6, {228, 186, 150});   // head
            put(x0 + 4, y0 + 8, 8, 9, {70, 90, 170});     // tunic
            std::uint32_t stride = col % 2;               // legs apart on odd steps
            put(x0 + 5 - stride, y0 + 17, 2, 6, {60, 45, 35});
            put(x0 + 9 + stride, y0 + 17, 2, 6, {60, 45, 35});
            if (row == 0) put(x0 + 6, y0 + 4, 1, 1, {20, 20, 20}), put(x0 + 9, y0 + 4, 1, 1, {20, 20, 20});
            if (row == 1) put(x0 + 6, y0 + 4, 1, 1, {20, 20, 20});
            if (row == 2) put(x0 + 9, y0 + 4, 1, 1, {20, 20, 20});
        }
    return Image::rgba8(kW, kH, std::move(px));
}

void scene(World& w) {
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& materials = w.resource_mut<Assets<Material>>();
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(400, 300))},
            MeshMaterial2d{materials.add(Material::color(Srgba::rgb(0.36f, 0.55f, 0.26f)))}, Transform{});
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(60, 300))},
            MeshMaterial2d{materials.add(Material::color(Srgba::rgb(0.55f, 0.43f, 0.3f)))},
            Transform::from_xyz(10, 0, 0.1f));

    // The campfire's logs and stones; its light and flames come from the map.
    auto log = [&](float dx, float dy, Vec2 size, Srgba c) {
        Sprite s;
        s.color = c;
        s.custom_size = size;
        w.spawn(s, Transform::from_xyz(kFire.x + dx, kFire.y + dy, 0), client::render::YSort{kFire.y + dy});
    };
    log(0, 2, {14, 3}, Srgba::rgb(0.4f, 0.25f, 0.12f));
    log(0, 4, {10, 3}, Srgba::rgb(0.33f, 0.2f, 0.1f));
    for (float dx : {-9.0f, 9.0f}) log(dx, 1, {4, 3}, Srgba::rgb(0.5f, 0.5f, 0.52f));
    shared::world::WorldMap map;
    map.sections = {{"meadow", {{-500, -500}, {500, 500}}, 1.0f}};
    map.props = {{shared::world::PropKind::Campfire, {kFire.x, kFire.y}}};
    w.insert_resource(map);

    auto sheet = w.resource_mut<Assets<Image>>().add(walker_sheet());
    auto layout = w.resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({16, 24}, 4, 4));
    auto shadow = w.resource<client::shadow::ShadowImage>().image;
    for (std::size_t i = 0; i < std::size(kWalkers); ++i) {
        Vec2 at = kWalkers[i];
        client::anim::WalkAnim walk;
        walk.frames = {0, 1, 2, 3};
        walk.columns = 4;
        walk.mirror_right = false;
        Sprite body = Sprite::from_image(sheet);
        body.atlas = TextureAtlas{layout, 0};
        body.anchor = Anchor::bottom_center();
        auto e = w.spawn(shared::Position{at.x, at.y}, shared::Facing(static_cast<std::uint8_t>(i)),
                         *client::anim::WalkAnim::make(walk), body, Transform{}, client::render::YSort{});
        if (i == 1) w.insert(e, client::player::LocalPlayer{});
        Sprite under = Sprite::from_image(shadow);
        under.custom_size = Vec2{18, 8};
        w.spawn(under, Transform::from_xyz(at.x, at.y, 1));
    }
}

Shot render(const std::string& name, const char* time_of_day) {
    ::setenv("TOVEL_TIME", time_of_day, 1);
    world_window::RunOptions options;
    options.shot_frame = 40;
    options.extend = [](App& app) {
        // Frames of a fixed length, so the flames have risen the same way in every run.
        app.world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(33);
        app.add_plugins(client::shadow::ShadowPlugin{}, client::anim::AnimPlugin{}, client::lighting::LightingPlugin{},
                        client::fire::FirePlugin{});
    };
    Shot shot = world_window::render(name, scene, options);
    ::unsetenv("TOVEL_TIME");
    return shot;
}

}  // namespace

TEST(WorldLights, TheMeadowDarkensTowardNightAndTheCampfireLightsItsSurroundings) {
    Shot day = render("lights_day", "day");
    Shot dusk = render("lights_dusk", "dusk");
    Shot night = render("lights_night", "night");
    ASSERT_EQ(day.image.width, 320u);
    ASSERT_EQ(night.image.width, 320u);
    const int far_day = level(day, sx(kFar.x), sy(kFar.y));
    const int far_dusk = level(dusk, sx(kFar.x), sy(kFar.y));
    const int far_night = level(night, sx(kFar.x), sy(kFar.y));
    EXPECT_GT(far_day, far_dusk);
    EXPECT_GT(far_dusk, far_night + 20);
    // Beside the fire, out of the flames: the ground it lights.
    const int lit_x = sx(kFire.x + 24), lit_y = sy(kFire.y - 2);
    EXPECT_GT(level(night, lit_x, lit_y), far_night + 40) << "the fire lights the night";
    EXPECT_GT(level(dusk, lit_x, lit_y), far_dusk + 10);
}

TEST(WorldLights, AWalkersShadowDarkensTheGroundUnderItsFeet) {
    Shot day = render("lights_shadow", "day");
    ASSERT_EQ(day.image.width, 320u);
    const Vec2 feet = kWalkers[0];
    // On the feet's row, beside the legs: inside the shadow's 18-unit ellipse and just outside it.
    int under = level(day, sx(feet.x + 6), sy(feet.y));
    int beside = level(day, sx(feet.x + 13), sy(feet.y));
    EXPECT_LT(under + 15, beside) << under << " in the shadow, " << beside << " beside it";
}
