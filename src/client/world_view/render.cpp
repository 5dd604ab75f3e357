// Sections: start-up; zoom and full screen; fitting the canvas; post-update (following, depth);
// the fog pass; collision overlay; plugins.
#include "client/world_view/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "client/world_view/iso.hpp"
#include "client/world_view/view_math.hpp"
#include "client/world_view/world_materials.hpp"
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
    auto target = [&](ImageFormat format, engine::ImageSampler sampler = engine::ImageSampler::nearest()) {
        Image image = Image::target(64, 64, format);
        image.sampler = sampler;
        return images->add(std::move(image));
    };
    PixelView view;
    view.world_image = target(ImageFormat::Rgba8Srgb);
    view.light_image = target(ImageFormat::Rg11B10Float, engine::ImageSampler::linear());  // smaller: light_size
    view.height_image = target(ImageFormat::Rg8Unorm);  // a height in two bytes (height.frag); light_size
    Image fog{1, 1, ImageFormat::R8Unorm, {0}, engine::ImageSampler::linear(), true, false};
    view.fog_image = images->add(std::move(fog));
    {
        Image pass = Image::target(fog_pass_size(64), fog_pass_size(64), ImageFormat::Rgba16Float);
        pass.sampler = engine::ImageSampler::linear();
        view.fog_pass_image = images->add(std::move(pass));
    }
    view.composite = materials->add(
        composite_material({}, {view.world_image, view.light_image, view.fog_pass_image, view.height_image}));
    view.fog_pass = materials->add(fog_pass_material({}, view.fog_image, view.light_image));
    auto canvas_material = view.composite;

    auto camera = [&](int order, engine::Handle<Image> into, engine::Color clear) {
        return engine::Camera{order, true, engine::RenderTarget::to_image(into), engine::ClearMode::Custom, clear};
    };
    commands.spawn(WorldCamera{}, camera(-1, view.world_image, engine::Srgba{0.08f, 0.1f, 0.07f, 1}),
                   engine::OrthographicProjection{}, engine::Transform{});
    // After the light camera: the fires' bleed reads the light image. Off until the fog is on.
    engine::Camera fog_pass = camera(-2, view.fog_pass_image, engine::LinearRgba{0, 0, 0, 0});
    fog_pass.is_active = false;
    commands.spawn(FogPassCamera{}, fog_pass, engine::OrthographicProjection{}, engine::Transform{},
                   engine::RenderLayers::layer(kFogPassLayer));
    commands.spawn(FogPassQuad{}, engine::Mesh2d{meshes->add(engine::Mesh::rectangle(static_cast<float>(fog_pass_size(64)), static_cast<float>(fog_pass_size(64))))},
                   engine::MeshMaterial2d{view.fog_pass}, engine::Transform{}, engine::RenderLayers::layer(kFogPassLayer));
    // With the high fog it draws the heights too (fog_height); its clear, black, is bare ground there.
    commands.spawn(LightCamera{}, camera(-3, view.light_image, engine::LinearRgba{0, 0, 0, 1}),
                   engine::OrthographicProjection{}, engine::Transform{}, engine::RenderLayers::layer(kLightLayer));
    commands.spawn(Canvas{}, engine::Mesh2d{meshes->add(engine::Mesh::rectangle(64, 64))},
                   engine::MeshMaterial2d{canvas_material}, engine::Transform{},
                   engine::RenderLayers::layer(kCanvasLayer));
    // The HUD is drawn through the window camera.
    commands.spawn(WindowCamera{}, engine::Camera{}, engine::OrthographicProjection{}, engine::Transform{},
                   engine::RenderLayers::layer(kCanvasLayer), engine::ui::IsDefaultUiCamera{});
    commands.insert_resource(std::move(view));
}

// ---- zoom and full screen

void zoom_and_fullscreen(Res<engine::ButtonInput<engine::KeyCode>> keys, engine::MessageReader<engine::MouseWheel> wheel,
                         engine::OptRes<engine::InterfaceFocus> focus, ResMut<PixelView> view, PrimaryWindow window) {
    using engine::KeyCode;
    // The wheel over a window scrolls the window, and keys typed into a field are text.
    const bool wheel_free = engine::game_has_pointer(focus), keys_free = engine::game_has_keyboard(focus);
    std::vector<float> wheel_y;
    for (const auto& m : wheel.read())
        if (wheel_free) wheel_y.push_back(m.y);
    auto&& win = *window;
    if (keys->just_pressed(KeyCode::F11)) {
        win->mode = win->mode == engine::WindowMode::Windowed ? engine::WindowMode::BorderlessFullscreen
                                                               : engine::WindowMode::Windowed;
    }
    if (view->zoom == 0) {
        std::uint32_t zoom = view_math::default_zoom(win->logical_size().y, iso::enabled());
        if (auto text = shared::dev_env_var("TOVEL_ZOOM")) zoom = view_math::zoom_override(*text).value_or(zoom);
        view->zoom = zoom;
    } else if (view->zoom > view_math::kMaxZoom) {
        // A saved zoom arrives unchecked.
        view->zoom = view_math::clamp_zoom(view->zoom);
    }
    int steps = view_math::zoom_steps(wheel_y, keys_free && keys->any_just_pressed(KeyCode::Equal, KeyCode::NumpadAdd),
                                      keys_free && keys->any_just_pressed(KeyCode::Minus, KeyCode::NumpadSubtract));
    if (steps != 0) {
        std::uint32_t next = view_math::clamp_zoom(std::int64_t{view.read().zoom} + steps);
        if (next != view.read().zoom) view->zoom = next;
    }
}

// ---- fitting the canvas

void fit_canvas(Res<engine::Time> time, ResMut<PixelView> view, PrimaryWindow window, ResMut<Assets<Image>> images,
                ResMut<Assets<engine::Mesh>> meshes,
                engine::Single<engine::Transform, engine::Mesh2d, With<Canvas>> canvas,
                engine::Single<engine::Mesh2d, With<FogPassQuad>> fog_quad,
                Query<engine::OrthographicProjection, engine::Opt<const LightCamera>, engine::Or<With<WorldCamera>, With<LightCamera>>>
                    projections,
                Query<engine::Camera, With<WindowCamera>> window_cameras) {
    const PixelView& v = view.read();
    if (v.zoom == 0) return;
    float shown = view_math::ease_shown_zoom(v.shown_zoom, v.zoom, time->delta_secs());
    if (shown != v.shown_zoom) view->shown_zoom = shown;

    auto&& win = *window;
    auto size = view_math::fit_size(win.read().logical_size().x, win.read().logical_size().y);
    auto [transform, mesh] = *canvas;
    if (size.w != v.width || size.h != v.height) {
        view->width = size.w;
        view->height = size.h;
        if (Image* image = images->get_mut(v.world_image)) image->resize(size.w, size.h);
        mesh->mesh = meshes->add(engine::Mesh::rectangle(static_cast<float>(size.w), static_cast<float>(size.h)));
        const std::uint32_t pw = fog_pass_size(size.w), ph = fog_pass_size(size.h);
        if (Image* image = images->get_mut(v.fog_pass_image)) image->resize(pw, ph);
        auto&& quad = *fog_quad;
        quad->mesh = meshes->add(engine::Mesh::rectangle(static_cast<float>(pw), static_cast<float>(ph)));
    }
    // The opaque canvas, fitted at least as large as the window, is drawn over every pixel of it
    // first: the window camera's clear would only be overdrawn.
    for (auto camera : window_cameras)
        if (camera.read().clear != engine::ClearMode::None) camera->clear = engine::ClearMode::None;
    // The light and height images follow the chosen zoom too (once a change, not every eased frame).
    const std::uint32_t lw = light_size(size.w, v.zoom), lh = light_size(size.h, v.zoom);
    for (auto handle : {v.light_image, v.height_image})
        if (const Image* image = images.read().get(handle); image && (image->width != lw || image->height != lh))
            images->get_mut(handle)->resize(lw, lh);
    engine::Vec3 scale{1, 1, shown};
    if (transform.read().scale != scale) transform->scale = scale;
    // The smaller light image covers the same world rectangle as the world image.
    for (auto [projection, light] : projections) {
        const float divisor = light ? static_cast<float>(light_divisor(v.zoom)) : 1.0f;
        const float wanted = divisor / shown;
        if (std::abs(projection.read().scale - wanted) > 0.0001f) projection->scale = wanted;
    }
}

// ---- post-update

void follow_world_camera(engine::Single<const engine::Transform, With<WorldCamera>> world_camera,
                         Query<engine::Transform, With<LightCamera>, Without<WorldCamera>> followers) {
    const engine::Transform& from = *world_camera;
    for (auto t : followers) t->translation = from.translation;
}

void y_sort(Query<engine::Transform, const YSort> sprites) {
    for (auto [t, key] : sprites) t->translation.z = view_math::sort_depth(key.key);
}

// ---- the fog pass

// When the fog pass draws: every other frame, since the fog drifts slowly and the composite reads a
// frame-old pass where its texels lie in the world, so the pass stays put under a moving camera.
// It draws at once when the fog comes on, when the world size shown changes (a zoom easing) and
// when the view moved more than two of the pass's texels (a jump the old pass does not cover).
struct FogPassClock {
    bool drew_last = false;
    engine::Vec4 view;  // the view the pass was last drawn for; zw 0 before the first
};

// Where uv of a frame showing `now` falls in a pass drawn for `drawn` (views as FogParams::view):
// xy scale, zw offset; exactly (1, 1, 0, 0) for the same view.
[[nodiscard]] engine::Vec4 fog_pass_uv(const engine::Vec4& now, const engine::Vec4& drawn) {
    const float sx = now.z / drawn.z, sy = now.w / drawn.w;
    return {sx, sy, 0.5f - 0.5f * sx + (now.x - drawn.x) / drawn.z, 0.5f - 0.5f * sy - (now.y - drawn.y) / drawn.w};
}

[[nodiscard]] bool fog_pass_due(const FogPassClock& clock, const engine::Vec4& view, std::uint32_t pass_width) {
    if (!clock.drew_last || !(clock.view.z > 0)) return true;
    if (view.z != clock.view.z || view.w != clock.view.w) return true;
    const float texel = view.z / static_cast<float>(std::max<std::uint32_t>(pass_width, 1));
    return std::abs(view.x - clock.view.x) > 2 * texel || std::abs(view.y - clock.view.y) > 2 * texel;
}

// Whatever set the composite's fog this frame (the fog module, a test), the pass draws the same,
// only while the fog is on and when it is due; the composite learns which view the pass holds.
void mirror_fog_pass(Res<PixelView> view, ResMut<Assets<engine::Material>> materials,
                     engine::Single<engine::Camera, With<FogPassCamera>> camera, engine::Local<FogPassClock> clock) {
    const engine::Material* composite = materials.read().get(view->composite);
    const engine::Material* pass = materials.read().get(view->fog_pass);
    if (!composite || !pass) return;
    constexpr std::size_t kFogAt = offsetof(CompositeParams, fog) / sizeof(engine::Vec4);
    constexpr std::size_t kFogEnd = kFogAt + sizeof(FogParams) / sizeof(engine::Vec4);
    constexpr std::size_t kVectors = sizeof(CompositeParams) / sizeof(engine::Vec4);
    constexpr std::size_t kColor = kFogAt + offsetof(FogParams, color) / sizeof(engine::Vec4);
    constexpr std::size_t kView = kFogAt + offsetof(FogParams, view) / sizeof(engine::Vec4);
    constexpr std::size_t kPassUv = offsetof(CompositeParams, fog_pass_uv) / sizeof(engine::Vec4);
    const bool on = composite->uniforms.size() >= kVectors && composite->uniforms[kColor].w > 0;
    const engine::Vec4 shown = on ? composite->uniforms[kView] : engine::Vec4{};
    const bool draw = on && fog_pass_due(*clock, shown, fog_pass_size(view->width));
    auto&& cam = *camera;
    if (cam.read().is_active != draw) cam->is_active = draw;
    clock->drew_last = draw;
    if (!on) return;
    if (draw) {
        clock->view = shown;
        const bool same = pass->fragment_shader == composite->fragment_shader && pass->uniforms.size() >= kVectors &&
                          std::equal(composite->uniforms.begin() + kFogAt, composite->uniforms.begin() + kFogEnd,
                                     pass->uniforms.begin() + kFogAt);
        if (!same) {
            std::vector<engine::Vec4> fog(composite->uniforms.begin() + kFogAt, composite->uniforms.begin() + kFogEnd);
            std::string shader = composite->fragment_shader;
            engine::Material* m = materials->get_mut(view->fog_pass);
            if (m->uniforms.size() < kVectors) m->uniforms.resize(kVectors);
            std::copy(fog.begin(), fog.end(), m->uniforms.begin() + kFogAt);
            m->fragment_shader = std::move(shader);
        }
    }
    const engine::Vec4 pass_uv = fog_pass_uv(shown, clock->view);
    if (materials.read().get(view->composite)->uniforms[kPassUv] != pass_uv)
        materials->get_mut(view->composite)->uniforms[kPassUv] = pass_uv;
}

// ---- collision overlay

void toggle_debug(Res<engine::ButtonInput<engine::KeyCode>> keys, ResMut<DebugView> debug) {
    if (keys->just_pressed(engine::KeyCode::F3)) debug->on = !debug.read().on;
}

void draw_debug(Res<DebugView> debug, engine::OptRes<shared::world::CollisionMap> map, ResMut<engine::Gizmos> gizmos) {
    if (!debug->on || !map) return;
    auto outline = [&](const shared::world::Rect& r, engine::Srgba colour) {
        engine::Vec2 lo{r.min.x, r.min.y}, hi{r.max.x, r.max.y};
        gizmos->rect((lo + hi) / 2.0f, hi - lo, colour);
    };
    for (const auto& r : map->walkable) outline(r, {1.0f, 1.0f, 0.3f, 1});
    for (const auto& r : map->blockers) outline(r, {1.0f, 0.3f, 0.2f, 1});
    for (const auto& o : map->owner_blockers) outline(o.rect, {1.0f, 0.3f, 0.2f, 1});  // houses built on plots
    for (const auto& w : map->warps) outline(w.area, {0.6f, 0.4f, 1.0f, 1});
}

}  // namespace

void PixelCameraPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.add_systems(Schedule::Startup, setup_cameras)
        .add_systems(Schedule::Update, engine::systems(zoom_and_fullscreen, fit_canvas).chain())
        .configure_sets(Schedule::PostUpdate,
                        engine::sets(DrawPhase::Bodies, DrawPhase::Camera, DrawPhase::Overlays)
                            .chain()
                            .before(engine::SceneSystems::Propagate))
        // In the stage after Camera rather than merely after it: the stages then never stand empty.
        .add_systems(Schedule::PostUpdate, engine::systems(follow_world_camera).in_set(DrawPhase::Overlays))
        // Last: after every writer of the composite's values, before the frame is drawn.
        .add_systems(Schedule::Last, mirror_fog_pass);
}

void WorldRenderPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.init_resource<DebugView>()
        .add_systems(Schedule::Update, engine::systems(engine::systems(toggle_debug).run_if(engine::game_has_keyboard), draw_debug))
        .add_systems(Schedule::PostUpdate, engine::systems(y_sort).in_set(DrawPhase::Camera));
}

}  // namespace client::render
