// The isometric projection's frame: drawn roots are projected before propagation and restored
// at the start of the next frame; one that leaves the set keeps its own world translation.
#include <gtest/gtest.h>

#include "client/world_view/iso.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"

using namespace engine;
using client::render::YSort;

namespace {
struct IsoApp : App {
    IsoApp() {
        world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
        add_plugins(TransformPlugin{});
        // Restoring in First gives Update systems world translations. Projecting before Propagate
        // makes the GlobalTransform, which drawing reads, carry the projected ones.
        add_systems(Schedule::First, client::iso::restore_world);
        add_systems(Schedule::PostUpdate, systems(client::iso::project_world).before(SceneSystems::Propagate));
    }
};
}  // namespace

TEST(IsoFrame, SystemsSeeWorldTranslationsAndDrawingSeesProjectedOnes) {
    IsoApp app;
    World& w = app.world();
    Entity tree = w.spawn(Transform::from_xyz(10, 5, 0), Sprite{}, YSort{0});
    Entity plain = w.spawn(Transform::from_xyz(0.3f, 0.4f, 2), Mesh2d{});
    Entity undrawn = w.spawn(Transform::from_xyz(7, 7, 0));
    app.update();
    EXPECT_EQ(w.get<GlobalTransform>(tree)->translation().xy(), (Vec2{20, 0}));
    // The flat values fit 2(x + y) and y - x, in whole numbers: 1.4 and 0.1 become 1 and 0. z is
    // kept, as the depth.
    EXPECT_EQ(w.get<GlobalTransform>(plain)->translation(), (Vec3{1, 0, 2}));
    EXPECT_EQ(w.get<GlobalTransform>(undrawn)->translation(), (Vec3{7, 7, 0}));
    // Next frame, an update system reads exactly what it wrote.
    Vec3 seen;
    // Added after the first frame, so it first runs once a projection has been written and must
    // have been undone.
    app.add_systems(Schedule::Update, [&seen, tree](Query<const Transform> q) { seen = q.get(tree)->translation; });
    app.update();
    EXPECT_EQ(seen.xy(), (Vec2{10, 5}));
}

TEST(IsoFrame, AnEntityThatLeavesTheSetKeepsItsWorldTranslation) {
    IsoApp app;
    World& w = app.world();
    Entity parent = w.spawn(Transform{});
    Entity sprite = w.spawn(Transform::from_xyz(10, 0, 0), Sprite{});
    app.update();
    // With a parent the sprite is no longer a root, so its saved translation has to be dropped as
    // well as restored.
    w.add_child(parent, sprite);  // now the hierarchy places it
    app.update();
    w.get_mut<Transform>(sprite)->translation = {3, 4, 0};
    // Two frames, so that a saved translation left behind would get the chance to overwrite the
    // new 3, 4.
    app.update();
    app.update();
    EXPECT_EQ(w.get<Transform>(sprite)->translation, (Vec3{3, 4, 0}));
    EXPECT_EQ(w.get<client::iso::WorldTranslation>(sprite), nullptr);
}

TEST(IsoFrame, TheLightCameraIsProjectedLikeTheWorldCamera) {
    IsoApp app;
    World& w = app.world();
    Entity world_camera = w.spawn(Transform::from_xyz(100, 50, 0), client::render::WorldCamera{});
    Entity light_camera = w.spawn(Transform::from_xyz(100, 50, 0), client::render::LightCamera{});
    app.update();
    for (Entity e : {world_camera, light_camera})
        EXPECT_EQ(w.get<GlobalTransform>(e)->translation().xy(), (Vec2{300, -50}));
    app.update();  // restored first, projected again
    // Without the restore, the second frame would save the projected 300, -50 as if it were the
    // world translation.
    EXPECT_EQ(w.get<client::iso::WorldTranslation>(light_camera)->t, (Vec3{100, 50, 0}));
}
