// The pixel camera's systems stepped without a window: the images and canvas follow the window's
// logical size once a zoom is decided, keys and the wheel step the zoom within 1..8, a saved zoom
// out of range is brought back, the depth sort writes z and the light camera follows the world
// camera, and the fog pass draws every other frame.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "client/world_view/render.hpp"
#include "client/world_view/world_materials.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"

using namespace engine;
using namespace client::render;

namespace {

struct CameraApp : App {
    explicit CameraApp(float w = 1279, float h = 719) {
        world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
        world().init_resource<Assets<Image>>();
        world().init_resource<Assets<Mesh>>();
        world().init_resource<Assets<Material>>();
        add_plugins(TransformPlugin{}, InputPlugin{}, GizmoPlugin{}, PixelCameraPlugin{}, WorldRenderPlugin{});
        Window win;
        win.physical_width = static_cast<std::uint32_t>(w);
        win.physical_height = static_cast<std::uint32_t>(h);
        world().spawn(win, PrimaryWindow{});
    }
    const PixelView& view() { return world().resource<PixelView>(); }
    template <class Marker>
    Entity one() {
        for (Entity e : world().query<Entity, With<Marker>>()) return e;
        return {};
    }
};

}  // namespace

TEST(PixelCamera, ImagesAndCanvasFollowTheWindowOnceAZoomIsDecided) {
    CameraApp app;
    app.update();
    const PixelView& v = app.view();
    EXPECT_EQ(v.zoom, 2u);  // 719 / 360 rounds to 2
    EXPECT_EQ(v.width, 1280u);
    EXPECT_EQ(v.height, 720u);
    EXPECT_EQ(v.shown_zoom, 2.0f);
    auto& images = app.world().resource<Assets<Image>>();
    EXPECT_EQ(images.get(v.world_image)->width, 1280u);
    // The light and height images are half the size each way and cover the same world.
    EXPECT_EQ(images.get(v.light_image)->width, 640u);
    EXPECT_EQ(images.get(v.light_image)->height, 360u);
    EXPECT_EQ(images.get(v.height_image)->width, 640u);
    EXPECT_EQ(images.get(v.height_image)->height, 360u);
    Entity canvas = app.one<Canvas>();
    EXPECT_EQ(app.world().get<Transform>(canvas)->scale, (Vec3{1, 1, 2}));
    EXPECT_FLOAT_EQ(app.world().get<OrthographicProjection>(app.one<WorldCamera>())->scale, 0.5f);
    EXPECT_FLOAT_EQ(app.world().get<OrthographicProjection>(app.one<LightCamera>())->scale, 1.0f);
    auto* mesh = app.world().resource<Assets<Mesh>>().get(app.world().get<Mesh2d>(canvas)->mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh->positions[0].x * mesh->positions[0].x, 640.0f * 640.0f);
}

TEST(PixelCamera, KeysAndWheelStepTheZoomWithinRangeAndASidewaysScrollDoesNothing) {
    CameraApp app;
    app.update();
    auto& input = app.world().resource_mut<InputInjector>();
    input.scroll(3, 0);  // sideways
    app.update();
    EXPECT_EQ(app.view().zoom, 2u);
    input.scroll(0, 1);
    app.update();
    EXPECT_EQ(app.view().zoom, 3u);
    // The light and height images keep one texel per world pixel of the chosen zoom: the light
    // camera draws into both at once.
    for (auto handle : {app.view().light_image, app.view().height_image}) {
        const Image* image = app.world().resource<Assets<Image>>().get(handle);
        EXPECT_EQ(image->width, 427u);
        EXPECT_EQ(image->height, 240u);
    }
    input.press_key(KeyCode::Equal);
    input.press_key(KeyCode::NumpadAdd);  // one step per key group
    app.update();
    EXPECT_EQ(app.view().zoom, 4u);
    input.press_key(KeyCode::Equal);
    input.press_key(KeyCode::Minus);
    app.update();
    EXPECT_EQ(app.view().zoom, 4u);
    for (int i = 0; i < 6; ++i) {
        input.scroll(0, -2);
        app.update();
        app.update();
    }
    EXPECT_EQ(app.view().zoom, 1u);
}

TEST(PixelCamera, TheWheelOverTheInterfaceAndKeysTypedIntoItLeaveTheZoomAlone) {
    CameraApp app;
    app.update();
    struct Case {
        const char* what;
        InterfaceFocus focus;
        bool wheel_zooms, keys_zoom;
    };
    const Case cases[] = {
        {"over an immediate-mode window", {.gui_pointer = true}, false, true},
        {"over a retained-UI panel", {.ui_pointer = true}, false, true},
        {"a text field has the keys", {.typing = true}, true, false},
        {"the login screen", {.screen = true}, false, false},
        {"nothing of the interface", {}, true, true},
    };
    for (const Case& c : cases) {
        app.world().insert_resource(c.focus);
        app.world().resource_mut<PixelView>().zoom = 4;
        app.world().resource_mut<InputInjector>().scroll(0, 1);
        app.update();
        EXPECT_EQ(app.view().zoom, c.wheel_zooms ? 5u : 4u) << c.what;
        app.world().resource_mut<InputInjector>().press_key(KeyCode::Minus);
        app.update();
        app.update();
        EXPECT_EQ(app.view().zoom, (c.wheel_zooms ? 5u : 4u) - (c.keys_zoom ? 1u : 0u)) << c.what;
    }
}

TEST(PixelCamera, ASavedZoomOutOfRangeIsBroughtBack) {
    CameraApp app;
    app.update();  // start-up has inserted the view
    app.world().resource_mut<PixelView>().zoom = 40;
    app.update();
    EXPECT_EQ(app.view().zoom, 8u);
}

TEST(PixelCamera, DepthSortAndTheLightCameraFollowingTheWorldCamera) {
    CameraApp app;
    app.update();
    World& w = app.world();
    Entity near = w.spawn(Transform{}, YSort{500});
    Entity far = w.spawn(Transform{}, YSort{600});
    w.get_mut<Transform>(app.one<WorldCamera>())->translation = {100, 50, 3};
    app.update();
    EXPECT_GT(w.get<Transform>(near)->translation.z, w.get<Transform>(far)->translation.z);
    EXPECT_EQ(w.get<Transform>(app.one<LightCamera>())->translation, (Vec3{100, 50, 3}));
}

TEST(PixelCamera, TheFogPassDrawsEveryOtherFrameAndAtOnceWhenTheFogComesOnOrTheViewJumps) {
    CameraApp app;
    app.update();
    World& w = app.world();
    // The fog module's part: the composite's fog for the frame, at view (x, y), size (zw).
    auto frame = [&](bool fog_on, Vec4 view) {
        CompositeParams params;
        params.fog.color = {0.6f, 0.6f, 0.6f, fog_on ? 0.7f : 0.0f};
        params.fog.view = view;
        w.resource_mut<Assets<Material>>().get_mut(app.view().composite)->set_uniforms(params);
        app.update();
        bool drew = false;
        for (const Camera& c : w.query<const Camera, With<FogPassCamera>>()) drew = c.is_active;
        const auto& uniforms = w.resource<Assets<Material>>().get(app.view().composite)->uniforms;
        return std::pair(drew, uniforms[offsetof(CompositeParams, fog_pass_uv) / sizeof(Vec4)]);
    };
    const Vec4 a{100, 50, 640, 360}, b{101, 50, 640, 360}, c{102, 51, 640, 360};
    const Vec4 jumped{400, 50, 640, 360}, zooming{400, 50, 600, 338};
    const Vec4 same{1, 1, 0, 0};
    EXPECT_EQ(frame(false, a), std::pair(false, same));
    struct Case {
        const char* what;
        bool fog_on;
        Vec4 view;
        bool draws;
        Vec4 pass_uv;  // where the composite reads the pass: xy scale, zw offset
    };
    const Case cases[] = {
        {"the fog comes on", true, a, true, same},
        {"the frame after: read one world unit further right", true, b, false, {1, 1, 1.0f / 640, 0}},
        {"the next", true, c, true, same},
        {"a jump of many texels", true, jumped, true, same},
        {"the world size shown changes", true, zooming, true, same},
        {"a still frame", true, zooming, false, same},
        {"the fog goes off", false, zooming, false, same},
        {"it comes back", true, zooming, true, same},
    };
    for (const Case& k : cases) EXPECT_EQ(frame(k.fog_on, k.view), std::pair(k.draws, k.pass_uv)) << k.what;
}
