// Height fog's stand-ins: the quad and its heights, following a sprite (picture, atlas frame,
// flip, fade), none for a sprite that ends before its twin is made, the height camera following
// the quality, and the shared mesh cache staying bounded while characters walk at High.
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

TEST(StandInMesh, HeightsRunFromTheFeetAndNeverGoBelowGround) {
    struct Case {
        const char* name;
        Vec2 anchor;
        float offset, scale;
        float bottom, top;
    } cases[] = {
        {"feet at the key", {0, -0.5f}, 0, 1, 0, 40},
        {"scaled up", {0, -0.5f}, 0, 1.5f, 0, 60},
        {"mirrored scale counts as its size", {0, -0.5f}, 0, -2, 0, 80},
        {"lifted", {0, -0.5f}, 6, 1, 6, 46},
        {"bottom below the key", {0, -0.5f}, -10, 1, 0, 30},
        {"centred", {0, 0}, 0, 1, 0, 20},
        {"jitter below the step", {0, -0.5f}, 0.01f, 1, 0, 40},
    };
    for (const Case& c : cases) {
        auto shape = shape_of({{16, 0}, {32, 40}}, {64, 40}, {20, 40}, c.anchor, c.offset, c.scale, false, false);
        ASSERT_TRUE(shape) << c.name;
        EXPECT_EQ(shape->bottom, c.bottom) << c.name;
        EXPECT_EQ(shape->top, c.top) << c.name;
    }
    EXPECT_FALSE(shape_of({{0, 0}, {1, 1}}, {0, 0}, {1, 1}, {}, 0, 1, false, false)) << "no picture size";
    EXPECT_FALSE(shape_of({{0, 0}, {1, 1}}, {1, 1}, {1, 1}, {}, NAN, 1, false, false));

    const auto shape = *shape_of({{16, 0}, {32, 40}}, {64, 40}, {20, 40}, {0, -0.5f}, 0, 1, false, false);
    const Mesh m = stand_in_mesh(shape);
    EXPECT_EQ(m.positions, (std::vector<Vec3>{{-10, 0, 0}, {10, 0, 0}, {10, 40, 0}, {-10, 40, 0}}));
    EXPECT_EQ(m.uvs, (std::vector<Vec2>{{0.25f, 1}, {0.5f, 1}, {0.5f, 0}, {0.25f, 0}}));
    EXPECT_EQ(m.colors[0].red, 0.0f);
    EXPECT_EQ(m.colors[2].red, 40.0f);
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(m.indices), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
    auto flipped = shape;
    flipped.flip_x = true;
    EXPECT_EQ(stand_in_mesh(flipped).uvs, (std::vector<Vec2>{{0.5f, 1}, {0.25f, 1}, {0.25f, 0}, {0.5f, 0}}));
}

TEST(StandInMesh, ANarrowedShapeKeepsItsPixelsPlacesAndHeights) {
    // The 16 x 40 cell at (16, 0) shown 20 x 40 from its feet; only pixels 20..28 across and
    // 10..30 down hold anything.
    const Rect cell{{16, 0}, {32, 40}}, part{{20, 10}, {28, 30}};
    for (bool flip : {false, true}) {
        const auto full = *shape_of(cell, {64, 40}, {20, 40}, {0, -0.5f}, 0, 1, flip, false);
        const Mesh whole = stand_in_mesh(full), narrow = stand_in_mesh(narrowed(full, cell, part, {64, 40}));
        // Each corner of the narrow quad shows, at its place, the texture point and height the
        // whole quad has there (bilinear over the whole quad's corners 0 = bottom left, 2 = top right).
        for (std::size_t i = 0; i < 4; ++i) {
            const Vec3 p = narrow.positions[i];
            const float u = (p.x - whole.positions[0].x) / (whole.positions[2].x - whole.positions[0].x);
            const float v = (p.y - whole.positions[0].y) / (whole.positions[2].y - whole.positions[0].y);
            const Vec2 uv{whole.uvs[0].x + u * (whole.uvs[2].x - whole.uvs[0].x),
                          whole.uvs[0].y + v * (whole.uvs[2].y - whole.uvs[0].y)};
            EXPECT_NEAR(narrow.uvs[i].x, uv.x, 1e-6f) << flip << i;
            EXPECT_NEAR(narrow.uvs[i].y, uv.y, 1e-6f) << flip << i;
            EXPECT_NEAR(narrow.colors[i].red, whole.colors[0].red + v * (whole.colors[2].red - whole.colors[0].red), 1e-5f);
        }
        EXPECT_NEAR(narrow.positions[2].x - narrow.positions[0].x, 10, 1e-5f) << "8 of 16 pixels across a 20-wide quad";
        EXPECT_NEAR(narrow.positions[2].y - narrow.positions[0].y, 20, 1e-5f);
    }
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
    const StandInCache& cache() { return world().resource<StandInCache>(); }
};

TEST(StandIns, FollowTheirSpritesShapeFlipAndFade) {
    HeightApp app;
    World& w = app.world();
    const Entity sprite = app.walker({0, 0});
    app.update();
    const Entity twin = app.twin(sprite);
    EXPECT_EQ(w.get<ChildOf>(twin)->parent, sprite);
    EXPECT_EQ(*w.get<RenderLayers>(twin), RenderLayers::layer(client::render::kHeightLayer));
    app.update();
    ASSERT_NE(w.get<Mesh2d>(twin), nullptr);
    EXPECT_EQ(*w.get<Visibility>(twin), Visibility::Inherited);
    const auto first = w.get<Mesh2d>(twin)->mesh;
    const Mesh* mesh = w.resource<Assets<Mesh>>().get(first);
    EXPECT_EQ(mesh->colors[2].red, 64.0f);
    EXPECT_EQ(mesh->uvs[1], (Vec2{0.25f, 1}));

    w.get_mut<Sprite>(sprite)->flip_x = true;
    app.update();
    app.update();
    EXPECT_NE(w.get<Mesh2d>(twin)->mesh, first);
    EXPECT_EQ(w.resource<Assets<Mesh>>().get(w.get<Mesh2d>(twin)->mesh)->uvs[0], (Vec2{0.25f, 1}));

    w.get_mut<Sprite>(sprite)->color.alpha = 0.3f;
    app.update();
    EXPECT_EQ(*w.get<Visibility>(twin), Visibility::Hidden);
    w.get_mut<Sprite>(sprite)->color.alpha = 1;
    app.update();
    EXPECT_EQ(*w.get<Visibility>(twin), Visibility::Inherited);

    // Below High the twins keep what they had and the height camera stops.
    w.insert_resource(FogQuality::Low);
    w.get_mut<Sprite>(sprite)->flip_x = false;
    app.update();
    app.update();
    EXPECT_NE(w.get<Mesh2d>(twin)->mesh, first);
    for (auto camera : w.query<const Camera, With<client::render::HeightCamera>>()) EXPECT_FALSE(camera.is_active);
    w.insert_resource(FogQuality::High);
    app.update();
    app.update();
    EXPECT_EQ(w.get<Mesh2d>(twin)->mesh, first) << "the cached mesh of the first shape";
    for (auto camera : w.query<const Camera, With<client::render::HeightCamera>>()) EXPECT_TRUE(camera.is_active);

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

TEST(StandIns, TheCacheStaysBoundedWhileCharactersWalkForAMinuteAtHigh) {
    HeightApp app;
    World& w = app.world();
    std::vector<Entity> walkers;
    for (int i = 0; i < 6; ++i) walkers.push_back(app.walker({static_cast<float>(i) * 40, 0}));
    std::size_t most_meshes = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        const float t = static_cast<float>(frame) / 60;
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            auto tf = w.get_mut<Transform>(walkers[i]);
            // Walking north and south: the key follows the feet with the float error of a
            // position worked out another way, and the walk cycles through four frames.
            const float y = 300 * std::sin(t * 0.7f + static_cast<float>(i)) + 0.1f * t;
            tf->translation.y = y;
            w.get_mut<YSort>(walkers[i])->key = (y * 3.0f + 1.0f) / 3.0f - 1.0f / 3.0f;
            w.get_mut<Sprite>(walkers[i])->atlas->index = static_cast<std::uint32_t>(frame / 8) % 4;
            w.get_mut<Sprite>(walkers[i])->flip_x = std::cos(t * 0.7f + static_cast<float>(i)) < 0;
            // One bobs: its scale changes every frame, a new shape each time.
            if (i == 0) tf->scale.y = 1 + 0.1f * std::sin(t * 9);
        }
        app.update();
        most_meshes = std::max(most_meshes, app.cache().meshes.size());
    }
    EXPECT_LE(most_meshes, StandInCache::kSweepAt);
    EXPECT_LE(w.resource<Assets<Mesh>>().len(), StandInCache::kSweepAt + 16);
    EXPECT_EQ(app.cache().materials.size(), 1u);
    // Every twin still draws a mesh the cache holds.
    for (Entity e : walkers) {
        const Entity twin = app.twin(e);
        EXPECT_NE(w.resource<Assets<Mesh>>().get(w.get<Mesh2d>(twin)->mesh), nullptr);
    }
}

}  // namespace
