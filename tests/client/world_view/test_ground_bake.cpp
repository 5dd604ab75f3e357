// The still ground's bake, headless: the chunk grid and a chunk's part, the runs the map view
// marks between water items, and the chunks made, kept and let go as the world camera moves, once
// every picture is in (and not before).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "client/world_view/ground_bake.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/data_pack.hpp"

using namespace client::ground_bake;
using engine::Rect;
using engine::Vec2;
using shared::world::GroundKind;
using shared::world::WorldMap;

namespace {

std::set<std::pair<int, int>> cells(const std::vector<ChunkKey>& keys) {
    std::set<std::pair<int, int>> out;
    for (const ChunkKey& k : keys) out.insert({k.x, k.y});
    return out;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(ChunkGrid, AnAreaTouchesTheCellsItOverlapsInsideTheBounds) {
    const Rect world{{0, 0}, {1024, 1024}};
    const struct {
        const char* what;
        Rect area, bounds;
        std::set<std::pair<int, int>> want;
    } cases[] = {
        {"inside one cell", {{10, 10}, {100, 100}}, world, {{0, 0}}},
        {"across four cells", {{200, 200}, {300, 300}}, world, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"ending on a cell's edge leaves the next cell out", {{0, 0}, {256, 512}}, world, {{0, 0}, {0, 1}}},
        {"cut to the bounds", {{-500, -500}, {300, 100}}, world, {{0, 0}, {1, 0}}},
        {"below zero", {{-300, -10}, {-260, 10}}, {{-1000, -1000}, {1000, 1000}}, {{-2, -1}, {-2, 0}}},
        {"outside the bounds", {{2000, 2000}, {2100, 2100}}, world, {}},
        {"empty", {{50, 50}, {50, 80}}, world, {}},
        {"not a number", {{kNaN, 0}, {100, 100}}, world, {}},
        {"bounds not a number", {{0, 0}, {100, 100}}, {{0, 0}, {kNaN, 100}}, {}},
    };
    for (const auto& c : cases) {
        const auto keys = chunks_touching(2, c.area, c.bounds);
        EXPECT_EQ(cells(keys), c.want) << c.what;
        for (const ChunkKey& k : keys) EXPECT_EQ(k.run, 2) << c.what;
    }
}

TEST(ChunkGrid, APartIsItsCellCutToTheBoundsInWholeTexelsRowsFromTheTop) {
    EXPECT_EQ(chunk_rect({0, 1, -1}), (Rect{{256, -256}, {512, 0}}));
    // Cut on the left and both ways in y; the top of the part is texel row (256 - 100) * 2.
    const ChunkPart part = chunk_part({0, 0, 0}, {{10.3f, 20}, {300, 100}});
    EXPECT_EQ(part.world, (Rect{{10, 20}, {256, 100}}));
    EXPECT_EQ(part.texels, (Rect{{20, 312}, {512, 472}}));
    // A cell inside the bounds is whole.
    const ChunkPart whole = chunk_part({0, 1, 1}, {{0, 0}, {1024, 1024}});
    EXPECT_EQ(whole.world, (Rect{{256, 256}, {512, 512}}));
    EXPECT_EQ(whole.texels, (Rect{{0, 0}, {512, 512}}));
}

// ---- in an app, on the sample village

namespace {

WorldMap village() {
    static const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    auto w = shared::world::load_single_map_world("village", shared::world::world_source(shared::world::source_reader(source)));
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error());
    return w.ok() ? w.value().map : WorldMap{};
}

struct BakeApp : engine::App {
    BakeApp() {
        world().resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(16);
        add_plugins(engine::TransformPlugin{}, engine::InputPlugin{}, engine::GizmoPlugin{},
                    engine::AssetPlugin{.root = std::string(DM_SOURCE_DIR) + "/assets"}, client::iso::IsoPlugin{},
                    client::render::PixelCameraPlugin{}, client::render::WorldRenderPlugin{}, client::map_view::MapViewPlugin{},
                    GroundBakePlugin{});
    }
    // The world camera at `at`, showing 640 x 360 units (a 1280 x 720 window at zoom 2).
    void look_at(Vec2 at) {
        auto& view = world().resource_mut<client::render::PixelView>();
        view.width = 1280, view.height = 720, view.zoom = 2, view.shown_zoom = 2;
        for (auto [e, t] : world().query<engine::Entity, engine::Transform, engine::With<client::render::WorldCamera>>())
            t->translation = {at.x, at.y, 0};
    }
    // Steps until the map's pictures are all in.
    void load(const WorldMap& map) {
        world().insert_resource(map);
        update();
        world().resource_mut<engine::AssetServer>().wait_idle();
        update();
    }
    std::vector<engine::Entity> chunks() {
        std::vector<engine::Entity> out;
        for (engine::Entity e : world().query<engine::Entity, engine::With<ChunkQuad>>()) out.push_back(e);
        return out;
    }
    std::size_t baking() {
        std::size_t n = 0;
        for (const engine::Camera& c : world().query<const engine::Camera>()) n += c.is_active && c.order == kBakeCameraOrder ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST(GroundBake, StillGroundFallsIntoRunsSplitByWaterAndWaterStaysLive) {
    WorldMap map = village();
    ASSERT_FALSE(map.shapes.empty());
    // A road drawn after the water starts a run of its own.
    const auto road = std::find_if(map.shapes.begin(), map.shapes.end(), [](const auto& s) { return s.kind == GroundKind::Dirt; });
    ASSERT_NE(road, map.shapes.end());
    map.shapes.push_back(*road);
    BakeApp app;
    app.world().insert_resource(map);
    app.update();
    std::size_t still = 0, live = 0;
    float last_depth = -1;
    std::uint8_t last_run = 0;
    for (auto [e, t, s] : app.world().query<engine::Entity, const engine::Transform, engine::Opt<const StillGround>,
                                            engine::With<client::map_view::MapEntity>>()) {
        if (app.world().get<client::render::YSort>(e)) continue;  // walls
        if (!s) {
            ++live;
            continue;
        }
        ++still;
        if (t.translation.z > last_depth) last_depth = t.translation.z, last_run = s->run;
    }
    std::size_t water = 0;
    for (const auto& s : map.shapes) water += s.kind == GroundKind::Water ? 1 : 0;
    for (const auto& a : map.ground) water += a.kind == GroundKind::Water ? 1 : 0;
    EXPECT_EQ(live, water);
    EXPECT_EQ(still, map.sections.size() + map.ground.size() + map.shapes.size() - water);
    EXPECT_EQ(last_run, 1) << "the road drawn last, after the water";
}

TEST(GroundBake, OnceEveryPictureIsInTheGroundInSightIsBakedAndFollowsTheCamera) {
    BakeApp app;
    app.update();
    app.look_at({960, 608});
    app.load(village());
    // Every still item left the world camera for its run's layer; chunks cover the sight.
    for (auto [s, layers] : app.world().query<const StillGround, const engine::RenderLayers>())
        EXPECT_EQ(layers, engine::RenderLayers::layer(kFirstRunLayer + s.run));
    const Rect sight{{960 - 320, 608 - 180}, {960 + 320, 608 + 180}};
    const std::size_t in_sight = chunks_touching(0, sight, {{0, 0}, {1920, 1280}}).size();
    EXPECT_EQ(app.chunks().size(), in_sight + kAheadPerFrame) << "the sight at once, and a few ahead";
    EXPECT_EQ(app.baking(), app.chunks().size()) << "one camera for each chunk made this frame";

    // Inside the village's one section the base ground fills the chunk: drawn opaque; where the
    // run's bounds reach past it (a road's margin), texels may be empty: dropped, not drawn.
    const auto& materials = app.world().resource<engine::Assets<engine::Material>>();
    std::set<engine::AlphaMode> modes;
    for (auto [m, t] : app.world().query<const engine::MeshMaterial2d, const engine::Transform, engine::With<ChunkQuad>>()) {
        const Vec2 at = t.translation.xy();
        const bool inside = at.x > 128 && at.x < 1920 - 128 && at.y > 128 && at.y < 1280 - 128;
        const engine::AlphaMode mode = materials.get(m.material)->alpha_mode;
        modes.insert(mode);
        if (inside) {
            EXPECT_EQ(mode, engine::AlphaMode::Opaque) << at.x << ", " << at.y;
        }
    }
    EXPECT_TRUE(modes.contains(engine::AlphaMode::Opaque));

    // Still: the rest of the margin comes a few a frame, then nothing is baked again.
    for (int frame = 0; frame < 20 && app.baking() > 0; ++frame) {
        app.update();
        EXPECT_LE(app.baking(), kAheadPerFrame);
    }
    const auto first = app.chunks();
    app.update();
    EXPECT_EQ(app.baking(), 0u);
    EXPECT_EQ(app.chunks(), first);

    // Far away: the old chunks go with their pictures, the new sight is baked at once.
    const std::size_t images = app.world().resource<engine::Assets<engine::Image>>().len();
    app.look_at({300, 200});
    app.update();
    for (engine::Entity e : first)
        if (app.world().alive(e)) {
            const Vec2 at = app.world().get<engine::Transform>(e)->translation.xy();
            EXPECT_LT(std::abs(at.x - 300), 320 + kMarginUnits + 2 * kChunkUnits) << "a chunk far from the camera stayed";
        }
    EXPECT_GE(app.baking(), chunks_touching(0, {{300 - 320, 200 - 180}, {300 + 320, 200 + 180}}, {{0, 0}, {1920, 1280}}).size());
    EXPECT_LE(app.world().resource<engine::Assets<engine::Image>>().len(), images + app.baking());

    // A new world: every chunk of the old one goes.
    const auto before = app.chunks();
    app.load(village());
    for (engine::Entity e : before) EXPECT_FALSE(app.world().alive(e));
    EXPECT_FALSE(app.chunks().empty());
}

TEST(GroundBake, TheWorldCameraSkipsItsClearOnlyWhileOpaqueGroundCoversAllOfTheSight) {
    BakeApp app;
    auto world_clear = [&] {
        for (const engine::Camera& c : app.world().query<const engine::Camera, engine::With<client::render::WorldCamera>>())
            return c.clear;
        return engine::ClearMode::Default;
    };
    app.update();
    const engine::ClearMode own = world_clear();
    ASSERT_NE(own, engine::ClearMode::None);
    app.look_at({960, 608});
    app.load(village());
    EXPECT_EQ(world_clear(), engine::ClearMode::None) << "inside the village's section";
    app.look_at({100, 100});  // the sight reaches past the map's corner
    app.update();
    EXPECT_EQ(world_clear(), own);
    app.look_at({960, 608});
    app.update();
    EXPECT_EQ(world_clear(), engine::ClearMode::None);
    // Drawn live again: the ground no longer promises every pixel.
    app.world().spawn(StillGround{0, {{0, 0}, {64, 64}}}, engine::Sprite::from_image(engine::Handle<engine::Image>{999999, 7}),
                      engine::Transform{});
    app.update();
    EXPECT_EQ(world_clear(), own);
}

TEST(GroundBake, APictureNotYetInKeepsTheGroundDrawnLive) {
    BakeApp app;
    app.update();
    app.look_at({960, 608});
    app.load(village());
    ASSERT_FALSE(app.chunks().empty());
    // A still item whose picture never arrives (a handle no store holds).
    app.world().spawn(StillGround{0, {{0, 0}, {64, 64}}}, engine::Sprite::from_image(engine::Handle<engine::Image>{999999, 7}),
                      engine::Transform{});
    app.update();
    EXPECT_TRUE(app.chunks().empty());
    for (auto [s, layers] : app.world().query<const StillGround, const engine::RenderLayers>())
        EXPECT_EQ(layers, engine::RenderLayers{}) << "drawn by the world camera";
}
