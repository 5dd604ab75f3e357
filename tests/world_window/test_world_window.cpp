// The pixel camera and the world shaders in a real window (320 x 240, zoom 1): the composite's
// vignette and grade over a white world, overlapping lights adding up in the light image, a
// ground area eaten at its border, checked against the shaders' arithmetic done here on the
// CPU. One scene draws from shaders built into the program with no shaders folder present.
// Shots are kept in the build tree for a look.
#include <gtest/gtest.h>

#include <span>

#include "client/world_view/shaders.hpp"
#include "client/world_view/shadow.hpp"
#include "client/world_view/sway.hpp"
#include "window_shot.hpp"

namespace embedded {
std::string_view world_shader_composite_frag();
std::string_view world_shader_light_frag();
}  // namespace embedded

namespace {

using namespace world_window;

// A white quad over the whole world image.
void white_world(World& w) {
    Material white = Material::color(Srgba::WHITE);
    w.spawn(Mesh2d{w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(400, 300))},
            MeshMaterial2d{w.resource_mut<Assets<Material>>().add(white)}, Transform{});
}

// A light's strength at world offset (dx, dy) from the centre of its quad of side `side`.
float light_strength(float dx, float dy, float side, float intensity) {
    float d = 2 * std::hypot(dx / side, dy / side);
    float edge = std::clamp(1 - d, 0.0f, 1.0f);
    return (std::pow(edge, 2.2f) * 0.8f + std::pow(edge, 6.0f) * 0.25f) * intensity;
}

void two_lights(World& w, float intensity, std::string_view shader_override = {}) {
    Material light = client::lighting::light_material();
    if (!shader_override.empty()) light.fragment_shader = std::string(shader_override);
    auto material = w.resource_mut<Assets<Material>>().add(light);
    Sprite quad;
    quad.custom_size = Vec2{100, 100};
    for (int i = 0; i < 2; ++i)
        w.spawn(quad, SpriteMaterial{material, {1, 1, 1, intensity}}, Transform::from_xyz(0, 0, static_cast<float>(i)),
                RenderLayers::layer(client::render::kLightLayer));
}

}  // namespace

TEST(WorldWindow, CompositeKeepsWhiteAtTheCentreAndDarkensTheCornersByTheVignette) {
    Shot shot = render("composite_vignette", [](World& w) { white_world(w); });
    ASSERT_EQ(shot.image.width, 320u);
    EXPECT_TRUE(near(shot.at(160, 120), {255, 255, 255}));
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {40, 30}}) {
        float f = vignette((static_cast<float>(x) + 0.5f) / 320, (static_cast<float>(y) + 0.5f) / 240, 0.25f);
        int b = byte(f);
        EXPECT_TRUE(near(shot.at(x, y), {b, b, b})) << x << "," << y;
    }
}

TEST(WorldWindow, OverlappingLightsAddUpAtTheirCentre) {
    Shot shot = render("lights", [](World& w) {
        white_world(w);
        two_lights(w, 0.4f);
        set_composite(w, {{0, 0, 0, 1}, {0, 1, 1, 0}, {}});  // light only, no vignette, no grade
    });
    // Window pixel (160, 120) is world (0.5, -0.5): next to the centre, where a light is 1.05 x
    // its intensity; two lights add up.
    EXPECT_NEAR(light_strength(0, 0, 100, 0.4f), 1.05f * 0.4f, 1e-6f);
    int c = byte(2 * light_strength(0.5f, -0.5f, 100, 0.4f));
    EXPECT_TRUE(near(shot.at(160, 120), {c, c, c}));
    // Half way to the edge, and outside the inscribed circle.
    int h = byte(2 * light_strength(25.5f, -0.5f, 100, 0.4f));
    EXPECT_TRUE(near(shot.at(185, 120), {h, h, h}, 4));
    EXPECT_TRUE(near(shot.at(160 + 60, 120), {0, 0, 0}));
}

TEST(WorldWindow, ShadersBuiltIntoTheProgramDrawWithNoShadersFolder) {
    auto bytes = [](std::string_view s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    embed_asset("client/shaders/composite.frag", bytes(embedded::world_shader_composite_frag()));
    embed_asset("client/shaders/light.frag", bytes(embedded::world_shader_light_frag()));
    Shot shot = render(
        "release_lights",
        [](World& w) {
            auto& view = w.resource<client::render::PixelView>();
            w.resource_mut<Assets<Material>>().get_mut(view.composite)->fragment_shader =
                client::shaders::shader_path("composite.frag", true);
            white_world(w);
            two_lights(w, 0.4f, client::shaders::shader_path("light.frag", true));
            set_composite(w, {{0, 0, 0, 1}, {0, 1, 1, 0}, {}});
        },
        {.with_shaders = false, .shot_frame = 5, .extend = {}});
    int c = byte(2 * light_strength(0.5f, -0.5f, 100, 0.4f));
    EXPECT_TRUE(near(shot.at(160, 120), {c, c, c}));
}

TEST(WorldWindow, GroundAreaRepeatsItsPictureInTheWorldAndTheWorldKeepsItsWayUp) {
    Shot shot = render("ground_area", [](World& w) {
        auto& images = w.resource_mut<Assets<Image>>();
        auto picture = images.add(Image::rgba8(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}));  // red | green
        client::map_view::GroundParams params{{-64, -64, 128, 128}, {32, 32, 0, 0}, {0, 0, 0, 0}};
        w.spawn(Mesh2d{w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(200, 200))},
                MeshMaterial2d{w.resource_mut<Assets<Material>>().add(client::map_view::ground_material(params, picture))},
                Transform{});
        // A blue mark up north: it must show near the top of the window.
        w.spawn(Mesh2d{w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(40, 20))},
                MeshMaterial2d{w.resource_mut<Assets<Material>>().add(Material::color(Srgba::rgb(0, 0, 1)))},
                Transform::from_xyz(0, 100, 1));
    });
    // World x = window x - 160; the picture repeats every 32 units, red on the first half.
    EXPECT_TRUE(near(shot.at(164, 110), graded(1, 0, 0, v(164, 110))));
    EXPECT_TRUE(near(shot.at(180, 110), graded(0, 1, 0, v(180, 110))));
    // Outside the area the fragments are discarded: the world camera's clear colour shows.
    float clear_r = srgb_to_linear(0.08f), clear_g = srgb_to_linear(0.1f), clear_b = srgb_to_linear(0.07f);
    EXPECT_TRUE(near(shot.at(160 + 80, 110), graded(clear_r, clear_g, clear_b, v(240, 110))));
    EXPECT_TRUE(near(shot.at(160, 20), graded(0, 0, 1, v(160, 20))));
}

TEST(WorldWindow, FogOnHidesTheWorldByTheGridDensity) {
    Shot shot = render("fog_on", [](World& w) {
        white_world(w);
        auto& view = w.resource<client::render::PixelView>();
        w.resource_mut<Assets<Image>>().get_mut(view.fog_image)->data = {128};  // half of density 1.004
        client::render::CompositeParams params;
        params.misc = {0, 1, 1, 0};
        params.fog.view = {0, 0, 320, 240};
        params.fog.grid = {-160, -120, 320, 240};
        params.fog.color = {0.5f, 0.5f, 0.5f, 1};
        params.fog.shape = {220, 1, 1, 1};
        params.fog.height = {0, 0, 0, 2};
        params.fog.light = {0, 1, 0, 0};
        set_composite(w, params);
    });
    float amount = std::min(2.0f * (128.0f / 255.0f) * 0.7f, 1.0f);
    int c = byte(1 - amount + 0.5f * amount);
    EXPECT_TRUE(near(shot.at(160, 120), {c, c, c}));
    EXPECT_TRUE(near(shot.at(10, 10), {c, c, c}));
}

TEST(WorldWindow, WaterShapeWithItsBankAndAStillPlant) {
    Shot shot = render("water_and_plant", [](World& w) {
        auto& images = w.resource_mut<Assets<Image>>();
        auto water = images.add(Image::solid(4, 4, Srgba{0, 0, 1, 1}));
        auto earth = images.add(Image::solid(4, 4, Srgba{1, 1, 0, 1}));
        client::map_view::ShapeParams pond;
        pond.points[0] = {-50, -50, 0, 0};
        pond.points[1] = {50, -50, 0, 0};
        pond.points[2] = {50, 50, 0, 0};
        pond.points[3] = {-50, 50, 0, 0};
        pond.points[4] = {900, 900, 0, 0};  // beyond the count: ignored
        pond.shape = {4, 0, 0, 0};
        pond.look = {32, 32, 1, 10};
        w.spawn(Mesh2d{w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(140, 140))},
                MeshMaterial2d{w.resource_mut<Assets<Material>>().add(client::map_view::shape_material(pond, {water, earth, water}))},
                Transform{});
        client::sway::SwayParams still;
        still.look = {0, 4, 0, 0};  // stiffness 0: never bends
        still.wind = {30, 0, 0, 0};
        auto red = images.add(Image::solid(2, 2, Srgba{1, 0, 0, 1}));
        w.spawn(Mesh2d{w.resource_mut<Assets<Mesh>>().add(client::sway::plant_mesh())},
                MeshMaterial2d{w.resource_mut<Assets<Material>>().add(client::sway::sway_material(still, red))},
                MeshTag{255}, Transform::from_xyz(-100, -50, 2).with_scale({16, 20, 1}));
    });
    // The pond's middle (window 160, 120 is world (0.5, -0.5)): 50 units from the shore.
    EXPECT_TRUE(near(shot.at(160, 120), graded(0, 0, 1 - 0.18f * 49.5f / 96, v(160, 120))));
    // In the bank, 5.5 units outside the shore: the earth, darkened by wetness.
    float wet = 1 - 5.5f / 10;
    EXPECT_TRUE(near(shot.at(215, 120), graded(1 - 0.45f * wet, 1 - 0.45f * wet, 0, v(215, 120))));
    // Beyond the bank nothing is drawn: the clear colour.
    float cr = srgb_to_linear(0.08f), cg = srgb_to_linear(0.1f), cb = srgb_to_linear(0.07f);
    EXPECT_TRUE(near(shot.at(225, 120), graded(cr, cg, cb, v(225, 120))));
    // The plant: 16 wide from x -108, 20 high from y -50; the widened quad's edges stay clear.
    EXPECT_TRUE(near(shot.at(60, 160), graded(1, 0, 0, v(60, 160))));
    EXPECT_TRUE(near(shot.at(50, 160), graded(cr, cg, cb, v(50, 160))));
    EXPECT_TRUE(near(shot.at(60, 175), graded(cr, cg, cb, v(60, 175))));
}

TEST(WorldWindow, APropShadowDarkensTheGroundUnderItByItsOwnAlpha) {
    RunOptions options;
    options.extend = [](App& app) { app.add_plugins(client::shadow::ShadowPlugin{}); };
    Shot shot = render(
        "prop_shadow",
        [](World& w) {
            Material grey = Material::color(Srgba{0.5f, 0.5f, 0.5f, 1});
            w.spawn(Mesh2d{w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(400, 300))},
                    MeshMaterial2d{w.resource_mut<Assets<Material>>().add(grey)}, Transform{});
            Sprite under = Sprite::from_image(w.resource<client::shadow::ShadowImage>().image);
            under.custom_size = Vec2{64, 32};
            w.spawn(under, Transform::from_xyz(0, 0, 1));
            set_composite(w, {{1, 1, 1, 0}, {0, 1, 1, 0}, {}});  // plain daylight, no vignette, no grade
        },
        options);
    ASSERT_EQ(shot.image.width, 320u);
    // The picture's core (alpha 127 of a near-black) over the grey, blended in linear light;
    // outside the ellipse the grey is untouched.
    const float a = 127 / 255.0f, g = srgb_to_linear(0.5f);
    auto over = [&](int c) { return byte(g * (1 - a) + srgb_to_linear(static_cast<float>(c) / 255) * a); };
    EXPECT_TRUE(near(shot.at(160, 120), {over(12), over(16), over(10)}));
    EXPECT_TRUE(near(shot.at(160 + 40, 120), {byte(g), byte(g), byte(g)}));
}
