// Sections: shader parameters; systems; plugin.
#include "client/world_view/fog_height.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/world_view/fog.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/world_materials.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"

namespace client::fog_height {

// ---- shader parameters

namespace {

float step_height(float h) { return std::round(std::max(h, 0.0f) / kHeightStep) * kHeightStep + 0.0f; }

}  // namespace

std::optional<engine::Vec4> stand_in_params(engine::Rect rect, engine::Vec2 picture, float height, float anchor_y,
                                            float height_offset, float scale_y, bool flip_y) {
    const float scale = std::max(std::fabs(scale_y), 0.001f);
    const float y0 = -(anchor_y + 0.5f) * height;
    float v_bottom = rect.max.y / picture.y, v_top = rect.min.y / picture.y;  // v runs down the picture
    if (flip_y) std::swap(v_bottom, v_top);
    const engine::Vec4 p{step_height(y0 * scale + height_offset), step_height((y0 + height) * scale + height_offset), v_bottom,
                         v_top};
    for (float v : {p.x, p.y, p.z, p.w})
        if (!std::isfinite(v)) return std::nullopt;
    return p;
}

// ---- systems

namespace {

using engine::Assets;
using engine::Query;
using engine::Res;
using engine::ResMut;
using engine::With;
using engine::Without;

using Sprites = Query<const engine::Sprite, const engine::Transform, const render::YSort, const HasStandIn,
                      Without<StandIn>>;
using StandIns = Query<engine::Sprite, engine::SpriteMaterial, engine::Transform, engine::Visibility, With<StandIn>,
                       Without<HasStandIn>>;

void attach_stand_ins(Query<engine::Entity, With<engine::Sprite>, With<render::YSort>, Without<HasStandIn>> sprites,
                      engine::Commands commands) {
    // A sprite seen here may already have a despawn queued ahead of these commands (an effect
    // at its end, a stock pile restacked): its twin is made only if it is still there then, so
    // no twin is parented to an entity that is gone.
    for (engine::Entity sprite : sprites) {
        commands.queue([sprite](engine::World& w) {
            if (!w.alive(sprite) || w.has<HasStandIn>(sprite)) return;
            const engine::Entity twin =
                w.spawn(StandIn{}, engine::Sprite{}, engine::SpriteMaterial{}, engine::Transform{}, engine::Visibility::Hidden,
                        engine::RenderLayers::layer(render::kHeightLayer), engine::ChildOf{sprite});
            w.insert(sprite, HasStandIn{twin});
        });
    }
}

// What a twin shows of its sprite: the same picture, cell and placement, stretched over the
// sprite's whole size even where the sprite tiles it.
bool same_shape(const engine::Sprite& a, const engine::Sprite& b) {
    auto atlas = [](const engine::Sprite& s) {
        return s.atlas ? std::optional(std::pair(s.atlas->layout, s.atlas->index)) : std::nullopt;
    };
    return a.image == b.image && a.flip_x == b.flip_x && a.flip_y == b.flip_y && a.custom_size == b.custom_size &&
           a.rect == b.rect && atlas(a) == atlas(b) && a.anchor == b.anchor && !b.tiled;
}

void follow_sprites(Res<fog::FogQuality> quality, Sprites sprites, StandIns stand_ins, Res<Assets<engine::Image>> images,
                    engine::OptRes<Assets<engine::TextureAtlasLayout>> layouts, ResMut<Assets<engine::Material>> materials,
                    ResMut<StandInMaterial> shared) {
    if (*quality != fog::FogQuality::High) return;
    if (!materials->contains(shared->material)) shared->material = materials->add(height_material());
    for (auto [sprite, transform, key, has] : sprites) {
        auto twin = stand_ins.get(has.stand_in);
        if (!twin) continue;
        auto [twin_sprite, twin_material, twin_transform, visibility] = *twin;
        const engine::Image* picture = images->get(sprite.image);
        if (!picture) continue;
        const engine::TextureAtlasLayout* layout = nullptr;
        if (sprite.atlas) {
            layout = layouts ? layouts->get(sprite.atlas->layout) : nullptr;
            if (!layout) continue;
        }
        const engine::Vec2 picture_size{static_cast<float>(picture->width), static_cast<float>(picture->height)};
        const auto rect = engine::sprite_source_rect(sprite, picture_size, layout);
        if (!rect) continue;
        const auto params = stand_in_params(*rect, picture_size, sprite.custom_size.value_or(rect->size()).y, sprite.anchor.point.y,
                                            transform.translation.y - key.key, transform.scale.y, sprite.flip_y);
        if (!params) continue;
        if (!same_shape(sprite, twin_sprite.read())) {
            engine::Sprite s = sprite;
            s.tiled.reset();
            s.color = engine::Srgba::WHITE;
            *twin_sprite = std::move(s);
        }
        const engine::SpriteMaterial want{shared->material, *params};
        if (twin_material.read().material != want.material || twin_material.read().params != want.params) *twin_material = want;
        twin_transform.set_if_neq(engine::Transform{});
        visibility.set_if_neq(sprite.color.alpha < 0.5f ? engine::Visibility::Hidden : engine::Visibility::Inherited);
    }
}

// The light camera draws the stand-ins too, by depth, into the height image as its second
// target: the two images cover the same world at the same size, and one pass costs less than two.
void switch_camera(Res<fog::FogQuality> quality, engine::OptRes<render::PixelView> view,
                   Query<engine::Camera, engine::RenderLayers, With<render::LightCamera>> cameras) {
    auto camera = cameras.single();
    if (!camera || !view) return;
    auto [cam, layers] = *camera;
    const bool on = *quality == fog::FogQuality::High;
    const auto want = on ? engine::RenderLayers::layer(render::kLightLayer).with(render::kHeightLayer)
                         : engine::RenderLayers::layer(render::kLightLayer);
    const auto target = on ? view->height_image : engine::Handle<engine::Image>{};
    if (layers.read() != want) *layers = want;
    if (cam.read().second_target != target || cam.read().depth_sorted != on) {
        cam->second_target = target;
        cam->depth_sorted = on;
    }
}

}  // namespace

// ---- plugin

void FogHeightPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.init_resource<StandInMaterial>();
    app.add_systems(Schedule::Update, engine::systems(attach_stand_ins, switch_camera));
    // In the stage after the depth sort, so the isometric projection (after the last stage) has
    // not moved the sprites yet.
    app.add_systems(Schedule::PostUpdate, engine::systems(follow_sprites).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::fog_height
