// Height fog's stand-ins: the shader parameters (heights, texture v), following a sprite
// (picture, atlas frame, flip, fade, lift) with one shared material, none for a sprite that ends
// before its twin is made, and the light camera drawing the heights only at High.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "client/world_view/fog.hpp"
#include "client/world_view/fog_height.hpp"
#include "client/world_view/render.hpp"
#include "engine/log.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"

namespace {

using namespace engine;
using namespace client::fog_height;
using client::fog::FogQuality;
using client::render::YSort;

TEST(StandInParams, HeightsRunFromTheFeetAndNeverGoBelowGroundAndVFollowsTheCellAndFlip) {
    struct Case {
        const char* name;
        float anchor_y;
        float offset, scale;
        float bottom, top;
    } cases[] = {
        {"feet at the key", -0.5f, 0, 1, 0, 40},
        {"scaled up", -0.5f, 0, 1.5f, 0, 60},
        {"mirrored scale counts as its size", -0.5f, 0, -2, 0, 80},
        {"lifted", -0.5f, 6, 1, 6, 46},
        {"bottom below the key", -0.5f, -10, 1, 0, 30},
        {"centred", 0, 0, 1, 0, 20},
        {"jitter below the step", -0.5f, 0.01f, 1, 0, 40},
    };
    for (const Case& c : cases) {
        auto p = stand_in_params({{16, 0}, {32, 40}}, {64, 40}, 40, c.anchor_y, c.offset, c.scale, false);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->x, c.bottom) << c.name;
        EXPECT_EQ(p->y, c.top) << c.name;
    }
    // v of the lower and upper edge: the cell's bottom and top row, swapped when flipped.
    const Rect cell{{0, 10}, {16, 30}};
    EXPECT_EQ(stand_in_params(cell, {64, 40}, 40, -0.5f, 0, 1, false), (Vec4{0, 40, 0.75f, 0.25f}));
    EXPECT_EQ(stand_in_params(cell, {64, 40}, 40, -0.5f, 0, 1, true), (Vec4{0, 40, 0.25f, 0.75f}));
    EXPECT_FALSE(stand_in_params({{0, 0}, {1, 1}}, {0, 0}, 1, 0, 0, 1, false)) << "no picture size";
    EXPECT_FALSE(stand_in_params({{0, 0}, {1, 1}}, {1, 1}, 1, 0, NAN, 1, false));
}

struct HeightApp : App {
    Handle<Image> picture;
    Handle<TextureAtlasLayout> layout;
    // `first` adds what runs ahead of the world view's systems, as modules added before it do.
    explicit HeightApp(const std::function<void(App&)>& first = {}) {
        world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
        world().init_resource<Assets<Image>>();
        world().init_resource<Assets<Mesh>>();
        world().init_resource<Assets<Material>>();
        world().init_resource<Assets<TextureAtlasLayout>>();
        if (first) first(*this);
        add_plugins(TransformPlugin{}, InputPlugin{}, GizmoPlugin{}, client::render::PixelCameraPlugin{},
                    client::render::WorldRenderPlugin{}, client::fog::FogPlugin{});
        Window win;
        win.physical_width = 320;
        win.physical_height = 240;
        world().spawn(win, PrimaryWindow{});
        picture = world().resource_mut<Assets<Image>>().add(Image::solid(128, 64, Srgba::WHITE));
        layout = world().resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({32, 64}, 4, 1));
    }
    Entity walker(Vec2 at) {
        Sprite s = Sprite::from_image(picture);
        s.atlas = TextureAtlas{layout, 0};
        s.anchor = Anchor::bottom_center();
        return world().spawn(s, Transform::from_xyz(at.x, at.y, 0), YSort{at.y});
    }
    Entity twin(Entity sprite) { return world().get<HasStandIn>(sprite)->stand_in; }
    // Whether the light camera also draws the stand-ins' layer, by depth, into the height image.
    void expect_heights_drawn(bool on) {
        Entity light;
        for (Entity e : world().query<Entity, With<client::render::LightCamera>>()) light = e;
        ASSERT_TRUE(world().alive(light));
        const Camera& camera = *world().get<Camera>(light);
        const RenderLayers layers = *world().get<RenderLayers>(light);
        EXPECT_EQ(camera.second_target, on ? world().resource<client::render::PixelView>().height_image : Handle<Image>{});
        EXPECT_EQ(camera.depth_sorted, on);
        EXPECT_EQ(layers.intersects(RenderLayers::layer(client::render::kHeightLayer)), on);
        EXPECT_TRUE(layers.intersects(RenderLayers::layer(client::render::kLightLayer)));
    }
};

TEST(StandIns, FollowTheirSpritesPictureCellFlipAndFadeWithOneSharedMaterial) {
    HeightApp app;
    World& w = app.world();
    const Entity sprite = app.walker({0, 0});
    const Entity other = app.walker({60, 0});
    w.get_mut<Sprite>(other)->tiled = Tiled{};
    w.get_mut<Sprite>(other)->custom_size = Vec2{64, 64};
    app.update();
    const Entity twin = app.twin(sprite);
    EXPECT_EQ(w.get<ChildOf>(twin)->parent, sprite);
    EXPECT_EQ(*w.get<RenderLayers>(twin), RenderLayers::layer(client::render::kHeightLayer));
    app.update();
    EXPECT_EQ(*w.get<Visibility>(twin), Visibility::Inherited);
    const Sprite* shown = w.get<Sprite>(twin);
    EXPECT_EQ(shown->image, app.picture);
    ASSERT_TRUE(shown->atlas);
    EXPECT_EQ(shown->atlas->index, 0u);
    EXPECT_EQ(shown->anchor, Anchor::bottom_center());
    EXPECT_EQ(w.get<SpriteMaterial>(twin)->params, (Vec4{0, 64, 1, 0}));
    const auto material = w.get<SpriteMaterial>(twin)->material;
    EXPECT_NE(w.resource<Assets<Material>>().get(material), nullptr);
    // A tiled sprite's twin stretches the picture over the whole quad.
    const Entity other_twin = app.twin(other);
    EXPECT_FALSE(w.get<Sprite>(other_twin)->tiled);
    EXPECT_EQ(w.get<Sprite>(other_twin)->custom_size, (Vec2{64, 64}));
    EXPECT_EQ(w.get<SpriteMaterial>(other_twin)->material, material) << "one material for all";

    w.get_mut<Sprite>(sprite)->flip_x = true;
    w.get_mut<Sprite>(sprite)->atlas->index = 2;
    app.update();
    EXPECT_TRUE(w.get<Sprite>(twin)->flip_x);
    EXPECT_EQ(w.get<Sprite>(twin)->atlas->index, 2u);

    w.get_mut<Sprite>(sprite)->color.alpha = 0.3f;
    app.update();
    EXPECT_EQ(*w.get<Visibility>(twin), Visibility::Hidden);
    w.get_mut<Sprite>(sprite)->color.alpha = 1;
    app.update();
    EXPECT_EQ(*w.get<Visibility>(twin), Visibility::Inherited);

    // Below High the twins keep what they had and the light camera draws no heights.
    w.insert_resource(FogQuality::Low);
    w.get_mut<Sprite>(sprite)->flip_x = false;
    w.get_mut<Transform>(sprite)->translation.y = 10;  // lifted 10 above its depth key
    app.update();
    app.update();
    EXPECT_TRUE(w.get<Sprite>(twin)->flip_x);
    app.expect_heights_drawn(false);
    w.insert_resource(FogQuality::High);
    app.update();
    app.update();
    EXPECT_FALSE(w.get<Sprite>(twin)->flip_x);
    EXPECT_EQ(w.get<SpriteMaterial>(twin)->params, (Vec4{10, 74, 1, 0}));
    app.expect_heights_drawn(true);

    w.despawn(sprite);
    app.update();
    EXPECT_FALSE(w.alive(twin));
}

// A sprite whose end another module queued in the same Update (an effect at its end, a stock
// pile restacked) is gone before a twin could be parented to it: none is made, and nothing is
// parented to an entity that is gone.
struct Ending {};
void end_marked(Query<Entity, With<Ending>> ending, Commands commands) {
    for (Entity e : ending) commands.entity(e).despawn();
}

TEST(StandIns, ASpriteEndedInTheFrameItAppearsGetsNoTwinAndNothingIsParentedToItAfter) {
    std::vector<std::string> warnings;
    log::set_sink([&](log::Level, std::string_view, std::string_view message) {
        if (message.find("cannot be a child") != std::string_view::npos) warnings.emplace_back(message);
    });
    HeightApp app([](App& a) { a.add_systems(Schedule::Update, systems(end_marked)); });
    World& w = app.world();
    const Entity kept = app.walker({0, 0});
    const Entity ending = app.walker({40, 0});
    w.insert(ending, Ending{});
    app.update();
    app.update();
    log::set_sink({});
    EXPECT_FALSE(w.alive(ending));
    EXPECT_EQ(w.get<ChildOf>(app.twin(kept))->parent, kept);
    const std::size_t twins = w.query<Entity, With<StandIn>>().count();
    EXPECT_EQ(twins, 1u) << "no twin left without its sprite";
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(StandIns, WalkingCharactersAddNoAssetsAtHigh) {
    HeightApp app;
    World& w = app.world();
    std::vector<Entity> walkers;
    for (int i = 0; i < 6; ++i) walkers.push_back(app.walker({static_cast<float>(i) * 40, 0}));
    app.update();
    const std::size_t meshes = w.resource<Assets<Mesh>>().len(), materials = w.resource<Assets<Material>>().len();
    for (int frame = 0; frame < 600; ++frame) {
        const float t = static_cast<float>(frame) / 60;
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            auto tf = w.get_mut<Transform>(walkers[i]);
            // Walking north and south through four frames, turning; one bobs, a new height each frame.
            const float y = 300 * std::sin(t * 0.7f + static_cast<float>(i));
            tf->translation.y = y;
            w.get_mut<YSort>(walkers[i])->key = y;
            w.get_mut<Sprite>(walkers[i])->atlas->index = static_cast<std::uint32_t>(frame / 8) % 4;
            w.get_mut<Sprite>(walkers[i])->flip_x = std::cos(t * 0.7f + static_cast<float>(i)) < 0;
            if (i == 0) tf->scale.y = 1 + 0.1f * std::sin(t * 9);
        }
        app.update();
    }
    EXPECT_EQ(w.resource<Assets<Mesh>>().len(), meshes);
    EXPECT_EQ(w.resource<Assets<Material>>().len(), materials);
    for (Entity e : walkers) EXPECT_EQ(w.get<Sprite>(app.twin(e))->atlas->index, w.get<Sprite>(e)->atlas->index);
}

}  // namespace
