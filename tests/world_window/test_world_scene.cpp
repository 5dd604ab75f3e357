// The world view in a real window (320 x 240, zoom 1): the whole test scene (ground, pond,
// overlapping lights, plants in the wind) with the fog off and on against stored pictures; a
// plant bent by the wind and pushed by walkers, against the sway arithmetic done here; the
// collision overlay behind F3; full screen and back with F11.
#include <gtest/gtest.h>

#include <tuple>

#include "client/world_view/render.hpp"
#include "client/world_view/sway.hpp"
#include "engine/scene/gizmos.hpp"
#include "shared/world.hpp"
#include "window_shot.hpp"

namespace {

using namespace world_window;

// A two-tone checker picture of `cells` x `cells` cells of 4 pixels.
Image checker(int cells, Srgba a, Srgba b) {
    const int side = cells * 4;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(side * side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Srgba& c = (x / 4 + y / 4) % 2 ? a : b;
            std::uint8_t* p = &px[static_cast<std::size_t>(y * side + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(c.red * 255));
            p[1] = static_cast<std::uint8_t>(std::lround(c.green * 255));
            p[2] = static_cast<std::uint8_t>(std::lround(c.blue * 255));
            p[3] = 255;
        }
    return Image::rgba8(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side), std::move(px));
}

// The plant quad: feet at the origin, one unit wide and high, scaled by the transform.
Handle<Mesh> plant_mesh(World& w) { return w.resource_mut<Assets<Mesh>>().add(client::sway::plant_mesh()); }

// Ground area, pond with its bank, two overlapping lights, a row of plants in the wind.
void test_scene(World& w) {
    auto& images = w.resource_mut<Assets<Image>>();
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& materials = w.resource_mut<Assets<Material>>();
    auto grass = images.add(checker(4, Srgba{0.25f, 0.5f, 0.15f, 1}, Srgba{0.3f, 0.55f, 0.2f, 1}));
    auto water = images.add(checker(4, Srgba{0.1f, 0.3f, 0.6f, 1}, Srgba{0.15f, 0.35f, 0.65f, 1}));
    auto earth = images.add(checker(2, Srgba{0.45f, 0.35f, 0.2f, 1}, Srgba{0.5f, 0.4f, 0.25f, 1}));
    client::map_view::GroundParams area{{-140, -100, 280, 200}, {32, 32, 10, 3}, {}};
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(300, 220))}, MeshMaterial2d{materials.add(client::map_view::ground_material(area, grass))},
            Transform::from_xyz(0, 0, 0.1f));

    client::map_view::ShapeParams pond;
    for (int i = 0; i < 10; ++i) {
        float a = static_cast<float>(i) * 6.2831853f / 10;
        pond.points[static_cast<std::size_t>(i)] = {40 + 45 * std::cos(a), 10 + 30 * std::sin(a), 0, 0};
    }
    pond.shape = {10, 0, 6, 1};
    pond.look = {32, 32, 1, 8};
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(120, 90))},
            MeshMaterial2d{materials.add(client::map_view::shape_material(pond, {water, earth, grass}))},
            Transform::from_xyz(40, 10, 0.2f));

    auto light = materials.add(client::lighting::light_material());
    for (auto [side, params, at] : {std::tuple{140.0f, Vec4{1, 0.7f, 0.4f, 0.9f}, Vec3{-40, 20, 0}},
                                    std::tuple{110.0f, Vec4{0.4f, 0.6f, 1, 0.7f}, Vec3{10, 30, 1}}}) {
        Sprite quad;
        quad.custom_size = Vec2{side, side};
        w.spawn(quad, SpriteMaterial{light, params}, Transform::from_xyz(at.x, at.y, at.z), RenderLayers::layer(client::render::kLightLayer));
    }

    client::sway::SwayParams sway;
    sway.look = {1, 5, 0.7f, 0};
    sway.wind = {14, 0, 0, 0};
    auto leaves = images.add(checker(1, Srgba{0.2f, 0.7f, 0.2f, 1}, Srgba{0.3f, 0.8f, 0.3f, 1}));
    auto plants = materials.add(client::sway::sway_material(sway, leaves));
    auto mesh = plant_mesh(w);
    for (std::uint32_t i = 0; i < 5; ++i)
        w.spawn(Mesh2d{mesh}, MeshMaterial2d{plants}, MeshTag{255 | (i % 2) << 8},
                Transform::from_xyz(-100 + 20 * static_cast<float>(i), -60, 5).with_scale({12, 18, 1}), client::render::YSort{-60});
}

client::render::CompositeParams scene_grade() {
    client::render::CompositeParams params;
    params.ambient = {0.45f, 0.45f, 0.55f, 1};
    return params;
}

}  // namespace

TEST(WorldScene, FogOffMatchesItsStoredPicture) {
    Shot shot = render(
        "scene_fog_off",
        [](World& w) {
            test_scene(w);
            set_composite(w, scene_grade());
        },
        {.extend = fixed_clock});
    EXPECT_TRUE(matches_golden(shot, "scene_fog_off"));
}

TEST(WorldScene, FogOnMatchesItsStoredPicture) {
    Shot shot = render(
        "scene_fog_on",
        [](World& w) {
            test_scene(w);
            auto& view = w.resource<client::render::PixelView>();
            *w.resource_mut<Assets<Image>>().get_mut(view.fog_image) =
                Image{4, 3, ImageFormat::R8Unorm, {20, 90, 160, 230, 60, 120, 180, 40, 200, 100, 0, 140}, ImageSampler::linear(), true, false};
            client::render::CompositeParams params = scene_grade();
            params.fog = {{0, 0, 320, 240}, {-160, -120, 320, 240}, {0.6f, 0.6f, 0.65f, 1}, {90, 1.2f, 1.0f, 1.2f},
                          {0, 0, 3, 1}, {0, 40, 0, 3}, {0.6f, 0.8f, 30, 1}};
            set_composite(w, params);
        },
        {.extend = fixed_clock});
    EXPECT_TRUE(matches_golden(shot, "scene_fog_on"));
}

namespace {

// The sway shader's bend of a plant rooted at the origin (its seed and phase are then 0) at
// time 0, with the walkers given; and the shift, in world units, of picture row `row` of
// `rows` for a picture `pixel` world units wide a pixel.
float bend_at_origin(const client::sway::SwayParams& p, Vec2 size) {
    float stiffness = p.look.x, reach = p.look.y;
    float strength = std::hypot(p.wind.x, p.wind.y);
    float sway = 0.3f * std::sin(1.7f);  // sin(phase 0) + 0.3 sin(0.4 x 0 + 1.7)
    float tall = std::clamp(size.y / 16, 0.5f, 2.5f);
    float bend = (std::clamp(p.wind.x / 25, -1.0f, 1.0f) * 1.5f + sway * (0.6f + 0.08f * strength)) * tall * stiffness;
    float push = 0;
    for (int i = 0; i < static_cast<int>(p.look.w); ++i) {
        const Vec4& walker = p.walkers[static_cast<std::size_t>(i)];
        float ox = -walker.x, oy = -walker.y, reach_x = size.x / 2 + 10;
        float near = 1 - smoothstep(0, 1, std::hypot(ox / reach_x, oy / 9));
        if (near <= 0) continue;
        float away = ox / reach_x + walker.z / 120;
        push += (away >= 0 ? 1.0f : -1.0f) * near * (1.2f + std::hypot(walker.z, walker.w) / 90);
    }
    if (push != 0) bend += (push > 0 ? 1.0f : -1.0f) * 6 * stiffness * (1 - std::exp(-std::abs(push)));
    return std::clamp(bend, -reach, reach);
}
float row_shift(float bend, int row, int rows, float pixel) {
    float up = 1 - (static_cast<float>(row) + 0.5f) / static_cast<float>(rows);
    return std::round(bend * up * up / pixel) * pixel;
}

// One red plant 16 x 20 of a 4 x 4 picture rooted at the world's origin: window rows 100..119
// (from the top), columns 152..167 when straight.
Shot plant_shot(const std::string& name, const client::sway::SwayParams& params) {
    return render(name, [params](World& w) {
        auto red = w.resource_mut<Assets<Image>>().add(Image::solid(4, 4, Srgba{1, 0, 0, 1}));
        w.spawn(Mesh2d{plant_mesh(w)}, MeshMaterial2d{w.resource_mut<Assets<Material>>().add(client::sway::sway_material(params, red))},
                MeshTag{255}, Transform::from_xyz(0, 0, 2).with_scale({16, 20, 1}));
    });
}

// Whether the plant's red shows at window pixel (x, y).
bool red_at(const Shot& shot, int x, int y) { return near(shot.at(x, y), graded(1, 0, 0, v(x, y))); }

}  // namespace

TEST(WorldScene, WindBendsTheTopOfAPlantByWholePicturePixels) {
    client::sway::SwayParams params;
    params.look = {1.5f, 6, 0, 0};
    params.wind = {25, 0, 0, 0};
    const float bend = bend_at_origin(params, {16, 20});
    ASSERT_NEAR(bend, (1.5f + 0.3f * std::sin(1.7f) * 2.6f) * 1.25f * 1.5f, 1e-5f);
    ASSERT_EQ(row_shift(bend, 0, 4, 4), 4.0f);  // the top picture row moves one picture pixel
    ASSERT_EQ(row_shift(bend, 1, 4, 4), 0.0f);

    Shot shot = plant_shot("plant_wind", params);
    for (int y : {100, 104}) {  // top picture row: columns 156..171
        EXPECT_FALSE(red_at(shot, 154, y)) << y;
        EXPECT_TRUE(red_at(shot, 157, y)) << y;
        EXPECT_TRUE(red_at(shot, 170, y)) << y;
        EXPECT_FALSE(red_at(shot, 172, y)) << y;
    }
    for (int y : {106, 117}) {  // the rows below stand straight
        EXPECT_TRUE(red_at(shot, 152, y)) << y;
        EXPECT_TRUE(red_at(shot, 167, y)) << y;
        EXPECT_FALSE(red_at(shot, 169, y)) << y;
    }
}

TEST(WorldScene, AWalkerPushesAPlantAwayFromItsPathAndPressesItDown) {
    struct Case {
        float walker_vx;
        int top_shift;  // window pixels
    };
    for (const Case c : {Case{90, 4}, Case{-90, -4}}) {
        client::sway::SwayParams params;
        params.look = {1.5f, 6, 0, 1};
        params.walkers[0] = {0, -4.5f, c.walker_vx, 0};  // feet just in front of the root
        const float bend = bend_at_origin(params, {16, 20});
        ASSERT_EQ(row_shift(bend, 0, 4, 4), static_cast<float>(c.top_shift)) << bend;
        ASSERT_EQ(row_shift(bend, 3, 4, 4), 0.0f);
        // Pressed to 20 x (1 - 0.5 x 0.3 x 1.5) = 15.5 high: the top row spans heights 11.625..15.5.
        Shot shot = plant_shot(c.walker_vx > 0 ? "plant_walker_right" : "plant_walker_left", params);
        for (int y : {101, 103}) EXPECT_FALSE(red_at(shot, 160, y)) << "pressed down, row " << y;
        const int left = 152 + c.top_shift, right = 167 + c.top_shift;
        EXPECT_TRUE(red_at(shot, left, 106)) << c.walker_vx;
        EXPECT_TRUE(red_at(shot, right, 106)) << c.walker_vx;
        EXPECT_FALSE(red_at(shot, c.top_shift > 0 ? left - 2 : right + 2, 106)) << c.walker_vx;
        EXPECT_TRUE(red_at(shot, 152, 118));
        EXPECT_TRUE(red_at(shot, 167, 118));
    }
}

TEST(WorldScene, F3ShowsTheCollisionOutlinesInTheWorld) {
    shared::world::CollisionMap map;
    map.walkable.push_back({{-99.5f, -59.5f}, {100.5f, 60.5f}});
    map.blockers.push_back({{-19.5f, -19.5f}, {20.5f, 20.5f}});
    auto run = [&](bool press) {
        return render(press ? "collision_overlay" : "collision_overlay_off", [](World&) {},
                      {.shot_frame = 6, .extend = [&map, press](App& app) {
                           app.world().insert_resource(map);
                           if (press) app.world().resource_mut<InputInjector>().press_key(KeyCode::F3);
                       }});
    };
    // World (-99.5, y) is window column 60, world (x, 20.5) window row 99.
    Shot off = run(false), on = run(true);
    EXPECT_TRUE(near(off.at(60, 120), clear_at(60, 120)));
    Rgb yellow = graded(1, 1, srgb_to_linear(0.3f), v(60, 120));
    EXPECT_TRUE(near(on.at(60, 120), yellow));
    EXPECT_TRUE(near(on.at(160, 99), graded(1, srgb_to_linear(0.3f), srgb_to_linear(0.2f), v(160, 99))));
    EXPECT_TRUE(near(on.at(160, 120), clear_at(160, 120)));  // outlines only
}

TEST(WorldScene, F11FillsTheScreenAndBringsTheWindowBack) {
    struct Sizes {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> window, canvas;
    };
    auto seen = std::make_shared<Sizes>();
    Shot shot = render("fullscreen", [](World& w) { test_scene(w); },
                       {.shot_frame = 40, .extend = [seen](App& app) {
                            app.add_systems(Schedule::Last, systems([seen](Local<int> frame, ResMut<InputInjector> input,
                                                                           Single<const Window, With<PrimaryWindow>> window,
                                                                           Res<client::render::PixelView> view) {
                                ++*frame;
                                if (*frame == 3 || *frame == 20) input->press_key(KeyCode::F11);
                                const Window& win = *window;
                                seen->window.emplace_back(win.physical_width, win.physical_height);
                                seen->canvas.emplace_back(view->width, view->height);
                            }));
                        }});
    // Full screen on the 1280 x 800 screen, then the window size again; the canvas follows.
    ASSERT_GE(seen->window.size(), 40u);
    const std::pair<std::uint32_t, std::uint32_t> screen{1280, 800}, windowed{320, 240};
    EXPECT_EQ(seen->window[1], windowed);
    EXPECT_EQ(seen->window[15], screen);
    EXPECT_EQ(seen->canvas[16], screen);
    EXPECT_EQ(seen->window.back(), windowed);
    EXPECT_EQ(seen->canvas.back(), windowed);
    EXPECT_EQ(shot.image.width, 320u);
}
