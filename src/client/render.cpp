// Sections: start-up; zoom and full screen; fitting the canvas; post-update (following, depth);
// collision overlay; plugins.
#include "client/render.hpp"

#include <cmath>
#include <vector>

#include "client/iso.hpp"
#include "client/view_math.hpp"
#include "client/world_materials.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/ui.hpp"
#include "shared/env.hpp"
#include "shared/world.hpp"

namespace client::render {

namespace {

using engine::Assets;
using engine::Image;
using engine::ImageFormat;
using engine::Query;
using engine::Res;
using engine::ResMut;
using engine::With;
using engine::Without;

using PrimaryWindow = engine::Single<engine::Window, With<engine::PrimaryWindow>>;

// ---- start-up

void setup_cameras(ResMut<Assets<Image>> images, ResMut<Assets<engine::Mesh>> meshes,
                   ResMut<Assets<engine::Material>> materials, engine::Commands commands) {
    // The 64 by 64 size is only a start: fit_canvas resizes these images once it knows the window.
    // Nearest sampling keeps their texels from blending into each other.
    auto target = [&](ImageFormat format) {
        Image image = Image::target(64, 64, format);
        image.sampler = engine::ImageSampler::nearest();
        return images->add(std::move(image));
    };
    PixelView view;
    view.world_image = target(ImageFormat::Rgba8Srgb);
    // Light and height are values to compute with, so they use half floats, which can go beyond
    // the 0 to 1 range of an 8-bit format.
    view.light_image = target(ImageFormat::Rgba16Float);
    view.height_image = target(ImageFormat::Rgba16Float);
    // A single zero texel gives the composite material a fog texture to bind from the start.
    Image fog{1, 1, ImageFormat::R8Unorm, {0}, engine::ImageSampler::linear(), true, false};
    view.fog_image = images->add(std::move(fog));
    // The images go in as world, light, fog, height, which is not the order in which they are made
    // above. Swapping two of them would compile without complaint.
    view.composite = materials->add(
        composite_material({}, {view.world_image, view.light_image, view.fog_image, view.height_image}));
    auto canvas_material = view.composite;

    auto camera = [&](int order, engine::Handle<Image> into, engine::Color clear) {
        return engine::Camera{order, true, engine::RenderTarget::to_image(into), engine::ClearMode::Custom, clear};
    };
    // The negative orders put the three image cameras ahead of the window camera, because the
    // canvas it draws shows what they have rendered.
    commands.spawn(WorldCamera{}, camera(-1, view.world_image, engine::Srgba{0.08f, 0.1f, 0.07f, 1}),
                   engine::OrthographicProjection{}, engine::Transform{});
    commands.spawn(LightCamera{}, camera(-2, view.light_image, engine::LinearRgba{0, 0, 0, 1}),
                   engine::OrthographicProjection{}, engine::Transform{}, engine::RenderLayers::layer(kLightLayer));
    // Cleared to zero in every channel, alpha included, so untouched texels read as zeros. The
    // light image clears to opaque black instead.
    commands.spawn(HeightCamera{}, camera(-3, view.height_image, engine::LinearRgba{0, 0, 0, 0}),
                   engine::OrthographicProjection{}, engine::Transform{}, engine::RenderLayers::layer(kHeightLayer));
    // The canvas shares its layer with the window camera only. If the world camera saw it too, the
    // canvas would be drawn into an image that it samples itself.
    commands.spawn(Canvas{}, engine::Mesh2d{meshes->add(engine::Mesh::rectangle(64, 64))},
                   engine::MeshMaterial2d{canvas_material}, engine::Transform{},
                   engine::RenderLayers::layer(kCanvasLayer));
    // The HUD is drawn through the window camera.
    commands.spawn(WindowCamera{}, engine::Camera{}, engine::OrthographicProjection{}, engine::Transform{},
                   engine::RenderLayers::layer(kCanvasLayer), engine::ui::IsDefaultUiCamera{});
    // view is moved away here, so the cameras and the canvas must have copied their handles before
    // this.
    commands.insert_resource(std::move(view));
}

// ---- zoom and full screen

void zoom_and_fullscreen(Res<engine::ButtonInput<engine::KeyCode>> keys, engine::MessageReader<engine::MouseWheel> wheel,
                         ResMut<PixelView> view, PrimaryWindow window) {
    using engine::KeyCode;
    // Gathers all wheel events of the frame, so several notches and a key press add up in a single
    // zoom_steps call.
    std::vector<float> wheel_y;
    for (const auto& m : wheel.read()) wheel_y.push_back(m.y);
    auto&& win = *window;
    if (keys->just_pressed(KeyCode::F11)) {
        win->mode = win->mode == engine::WindowMode::Windowed ? engine::WindowMode::BorderlessFullscreen
                                                               : engine::WindowMode::Windowed;
    }
    // Zero means that no zoom has been chosen, so the default is worked out only then. TOVEL_ZOOM
    // replaces it if the text parses; otherwise the default stands.
    if (view->zoom == 0) {
        std::uint32_t zoom = view_math::default_zoom(win->logical_size().y, iso::enabled());
        if (auto text = shared::dev_env_var("TOVEL_ZOOM")) zoom = view_math::zoom_override(*text).value_or(zoom);
        view->zoom = zoom;
    } else if (view->zoom > view_math::kMaxZoom) {
        // A saved zoom arrives unchecked.
        view->zoom = view_math::clamp_zoom(view->zoom);
    }
    int steps = view_math::zoom_steps(wheel_y, keys->any_just_pressed(KeyCode::Equal, KeyCode::NumpadAdd),
                                      keys->any_just_pressed(KeyCode::Minus, KeyCode::NumpadSubtract));
    if (steps != 0) {
        // Widened to a signed 64-bit value before adding: at zoom 1, three steps down give -2,
        // which can still be clamped, where unsigned arithmetic would wrap to a huge zoom.
        std::uint32_t next = view_math::clamp_zoom(std::int64_t{view.read().zoom} + steps);
        // A step against either limit changes nothing, and without a write the view isn't marked
        // as changed.
        if (next != view.read().zoom) view->zoom = next;
    }
}

// ---- fitting the canvas

void fit_canvas(Res<engine::Time> time, ResMut<PixelView> view, PrimaryWindow window, ResMut<Assets<Image>> images,
                ResMut<Assets<engine::Mesh>> meshes,
                engine::Single<engine::Transform, engine::Mesh2d, With<Canvas>> canvas,
                Query<engine::OrthographicProjection, engine::Or<With<WorldCamera>, With<LightCamera>, With<HeightCamera>>>
                    projections) {
    const PixelView& v = view.read();
    // Also keeps the divisions by shown below from running before a zoom exists. The chain in
    // build runs zoom_and_fullscreen first, so the first frame already gets past this.
    if (v.zoom == 0) return;
    float shown = view_math::ease_shown_zoom(v.shown_zoom, v.zoom, time->delta_secs());
    if (shown != v.shown_zoom) view->shown_zoom = shown;

    auto&& win = *window;
    auto size = view_math::fit_size(win.read().logical_size().x, win.read().logical_size().y);
    auto [transform, mesh] = *canvas;
    // Reallocating images and building a mesh is costly, so it happens only when the fitted size
    // changes. Both get the same size, which keeps one canvas unit to one image texel.
    if (size.w != v.width || size.h != v.height) {
        view->width = size.w;
        view->height = size.h;
        for (auto h : {v.world_image, v.light_image, v.height_image})
            if (Image* image = images->get_mut(h)) image->resize(size.w, size.h);
        mesh->mesh = meshes->add(engine::Mesh::rectangle(static_cast<float>(size.w), static_cast<float>(size.h)));
    }
    // x and y stay at 1 because the mesh already has its full size. The shown zoom goes into z,
    // which doesn't stretch a flat rectangle.
    engine::Vec3 scale{1, 1, shown};
    if (transform.read().scale != scale) transform->scale = scale;
    // All three image cameras get the same scale, so that their images line up. At a shown zoom of
    // 4 it is 0.25, and the view spans a quarter of the width it has at zoom 1. The tolerance
    // avoids writes for rounding noise.
    for (auto projection : projections)
        if (std::abs(projection.read().scale - 1.0f / shown) > 0.0001f) projection->scale = 1.0f / shown;
}

// ---- post-update

void follow_world_camera(engine::Single<const engine::Transform, With<WorldCamera>> world_camera,
                         Query<engine::Transform, engine::Or<With<LightCamera>, With<HeightCamera>>, Without<WorldCamera>>
                             followers) {
    // Only the translation is copied, as fit_canvas sets the scale. Light and height must be taken
    // from the same spot as the world image, or they would slide against it in the composite.
    const engine::Transform& from = *world_camera;
    for (auto t : followers) t->translation = from.translation;
}

// Depth comes from the key alone, not from the transform, so code that moves a sprite must also
// keep its YSort key current.
void y_sort(Query<engine::Transform, const YSort> sprites) {
    for (auto [t, key] : sprites) t->translation.z = view_math::sort_depth(key.key);
}

// ---- collision overlay

void toggle_debug(Res<engine::ButtonInput<engine::KeyCode>> keys, ResMut<DebugView> debug) {
    if (keys->just_pressed(engine::KeyCode::F3)) debug->on = !debug.read().on;
}

void draw_debug(Res<DebugView> debug, engine::OptRes<shared::world::CollisionMap> map, ResMut<engine::Gizmos> gizmos) {
    if (!debug->on || !map) return;
    // Gizmo rectangles take a centre and a full size: corners (0, 0) and (10, 4) become centre (5,
    // 2) and size (10, 4).
    auto outline = [&](const shared::world::Rect& r, engine::Srgba colour) {
        engine::Vec2 lo{r.min.x, r.min.y}, hi{r.max.x, r.max.y};
        gizmos->rect((lo + hi) / 2.0f, hi - lo, colour);
    };
    // Walkable areas are yellow, blockers red and warps violet.
    for (const auto& r : map->walkable) outline(r, {1.0f, 1.0f, 0.3f, 1});
    for (const auto& r : map->blockers) outline(r, {1.0f, 0.3f, 0.2f, 1});
    for (const auto& w : map->warps) outline(w.area, {0.6f, 0.4f, 1.0f, 1});
}

}  // namespace

// Zoom runs before fitting, so a new zoom takes effect in the same frame. The draw phases all come
// before Propagate, so positions and depths written in them reach this frame's final transforms.
void PixelCameraPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.add_systems(Schedule::Startup, setup_cameras)
        .add_systems(Schedule::Update, engine::systems(zoom_and_fullscreen, fit_canvas).chain())
        .configure_sets(Schedule::PostUpdate,
                        engine::sets(DrawPhase::Bodies, DrawPhase::Camera, DrawPhase::Overlays)
                            .chain()
                            .before(engine::SceneSystems::Propagate))
        // In the stage after Camera rather than merely after it: the stages then never stand empty.
        .add_systems(Schedule::PostUpdate, engine::systems(follow_world_camera).in_set(DrawPhase::Overlays));
}

// y_sort runs in the Camera phase, after Bodies, so it sees keys written in that phase without a
// frame's delay.
void WorldRenderPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.init_resource<DebugView>()
        .add_systems(Schedule::Update, engine::systems(toggle_debug, draw_debug))
        .add_systems(Schedule::PostUpdate, engine::systems(y_sort).in_set(DrawPhase::Camera));
}

}  // namespace client::render
