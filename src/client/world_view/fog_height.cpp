// Sections: shapes and meshes; systems; plugin.
#include "client/world_view/fog_height.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include "client/world_view/fog.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/world_materials.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"

namespace client::fog_height {

// ---- shapes and meshes

namespace {

std::uint64_t picture_key(engine::Handle<engine::Image> h) { return std::uint64_t{h.index} << 32 | h.generation; }

float step_height(float h) { return std::round(std::max(h, 0.0f) / kHeightStep) * kHeightStep + 0.0f; }

}  // namespace

std::size_t ShapeHash::operator()(const StandInShape& s) const noexcept {
    std::size_t h = 0;
    // + 0.0f folds -0 into +0, which compare equal.
    auto mix = [&](float v) { h = h * 1099511628211ull ^ std::bit_cast<std::uint32_t>(v + 0.0f); };
    for (float v : {s.uv_min.x, s.uv_min.y, s.uv_max.x, s.uv_max.y, s.size.x, s.size.y, s.anchor.x, s.anchor.y, s.bottom,
                    s.top})
        mix(v);
    return h * 31 + (s.flip_x ? 2 : 0) + (s.flip_y ? 1 : 0);
}

std::optional<StandInShape> shape_of(engine::Rect rect, engine::Vec2 picture, engine::Vec2 size, engine::Vec2 anchor,
                                     float height_offset, float scale_y, bool flip_x, bool flip_y) {
    StandInShape s;
    s.uv_min = {rect.min.x / picture.x, rect.min.y / picture.y};
    s.uv_max = {rect.max.x / picture.x, rect.max.y / picture.y};
    s.size = size;
    s.anchor = anchor;
    const float scale = std::max(std::fabs(scale_y), 0.001f);
    const float y0 = -(anchor.y + 0.5f) * size.y;
    s.bottom = step_height(y0 * scale + height_offset);
    s.top = step_height((y0 + size.y) * scale + height_offset);
    s.flip_x = flip_x;
    s.flip_y = flip_y;
    for (float v : {s.uv_min.x, s.uv_min.y, s.uv_max.x, s.uv_max.y, s.size.x, s.size.y, s.anchor.x, s.anchor.y, s.bottom, s.top})
        if (!std::isfinite(v)) return std::nullopt;
    return s;
}

StandInShape narrowed(const StandInShape& s, engine::Rect rect, engine::Rect part, engine::Vec2 picture) {
    const engine::Rect f = engine::part_fractions(rect, part, s.flip_x, s.flip_y);
    StandInShape t = s;
    t.uv_min = part.min / picture;
    t.uv_max = part.max / picture;
    t.size = s.size * (f.max - f.min);
    const engine::Vec2 full_corner{-(s.anchor.x + 0.5f) * s.size.x, -(s.anchor.y + 0.5f) * s.size.y};
    const engine::Vec2 corner = full_corner + s.size * f.min;  // the narrowed quad's lower left
    if (t.size.x > 0) t.anchor.x = -corner.x / t.size.x - 0.5f;
    if (t.size.y > 0) t.anchor.y = -corner.y / t.size.y - 0.5f;
    t.bottom = s.bottom + (s.top - s.bottom) * f.min.y;
    t.top = s.bottom + (s.top - s.bottom) * f.max.y;
    return t;
}

engine::Mesh stand_in_mesh(const StandInShape& s) {
    const float w = s.size.x, h = s.size.y;
    const float x0 = -(s.anchor.x + 0.5f) * w, y0 = -(s.anchor.y + 0.5f) * h;
    float left = s.uv_min.x, right = s.uv_max.x, bottom = s.uv_max.y, top = s.uv_min.y;
    if (s.flip_x) std::swap(left, right);
    if (s.flip_y) std::swap(bottom, top);
    engine::Mesh m;
    m.positions = {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}};
    m.uvs = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    m.colors = {{s.bottom, 0, 0, 1}, {s.bottom, 0, 0, 1}, {s.top, 0, 0, 1}, {s.top, 0, 0, 1}};
    m.indices = std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3};
    return m;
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
using StandIns = Query<StandIn, engine::Transform, engine::Visibility, Without<HasStandIn>>;

void attach_stand_ins(Query<engine::Entity, With<engine::Sprite>, With<render::YSort>, Without<HasStandIn>> sprites,
                      engine::Commands commands) {
    // A sprite seen here may already have a despawn queued ahead of these commands (an effect
    // at its end, a stock pile restacked): its twin is made only if it is still there then, so
    // no twin is parented to an entity that is gone.
    for (engine::Entity sprite : sprites) {
        commands.queue([sprite](engine::World& w) {
            if (!w.alive(sprite) || w.has<HasStandIn>(sprite)) return;
            const engine::Entity twin = w.spawn(StandIn{}, engine::Transform{}, engine::Visibility::Hidden,
                                                engine::RenderLayers::layer(render::kHeightLayer), engine::ChildOf{sprite});
            w.insert(sprite, HasStandIn{twin});
        });
    }
}

// Drops what no stand-in uses once the cache reached its mark.
void sweep(StandInCache& cache, const StandIns& stand_ins, Assets<engine::Mesh>& meshes,
           Assets<engine::Material>& materials) {
    if (std::max(cache.meshes.size(), cache.materials.size()) < cache.sweep_at) return;
    std::unordered_set<StandInShape, ShapeHash> shapes;
    std::unordered_set<std::uint64_t> pictures;
    for (auto [twin, transform, visibility] : stand_ins) {
        if (!twin.read().shape) continue;
        shapes.insert(*twin.read().shape);
        pictures.insert(picture_key(twin.read().picture));
    }
    std::erase_if(cache.meshes, [&](const auto& entry) {
        if (shapes.contains(entry.first)) return false;
        meshes.remove(entry.second);
        return true;
    });
    std::erase_if(cache.materials, [&](const auto& entry) {
        if (pictures.contains(entry.first)) return false;
        materials.remove(entry.second);
        return true;
    });
    cache.sweep_at = std::max(StandInCache::kSweepAt, 2 * std::max(cache.meshes.size(), cache.materials.size()));
}

void follow_sprites(Res<fog::FogQuality> quality, Sprites sprites, StandIns stand_ins, Res<Assets<engine::Image>> images,
                    engine::OptRes<Assets<engine::TextureAtlasLayout>> layouts, ResMut<Assets<engine::Mesh>> meshes,
                    ResMut<Assets<engine::Material>> materials, ResMut<StandInCache> cache, engine::Commands commands) {
    if (*quality != fog::FogQuality::High) return;
    for (auto [sprite, transform, key, has] : sprites) {
        auto twin = stand_ins.get(has.stand_in);
        if (!twin) continue;
        auto [stand_in, twin_transform, visibility] = *twin;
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
        auto shape = shape_of(*rect, picture_size, sprite.custom_size.value_or(rect->size()), sprite.anchor.point,
                              transform.translation.y - key.key, transform.scale.y, sprite.flip_x, sprite.flip_y);
        if (!shape) continue;
        // Like the sprite's own quad, the stand-in leaves out its cell's transparent margins.
        if (picture->coverage && picture->coverage->version == images->version(sprite.image) && rect->size().x > 0 &&
            rect->size().y > 0) {
            const auto part = picture->coverage->covered_part(*rect);
            if (!part) {
                visibility.set_if_neq(engine::Visibility::Hidden);
                continue;
            }
            shape = narrowed(*shape, *rect, *part, picture_size);
        }
        if (stand_in.read().shape != shape) {
            auto [mesh, new_mesh] = cache->meshes.try_emplace(*shape);
            if (new_mesh) mesh->second = meshes->add(stand_in_mesh(*shape));
            auto [material, new_material] = cache->materials.try_emplace(picture_key(sprite.image));
            if (new_material) material->second = materials->add(height_material(sprite.image));
            commands.entity(has.stand_in).insert(engine::Mesh2d{mesh->second}, engine::MeshMaterial2d{material->second});
            stand_in->shape = shape;
            stand_in->picture = sprite.image;
            twin_transform.set_if_neq(engine::Transform{});
        }
        visibility.set_if_neq(sprite.color.alpha < 0.5f ? engine::Visibility::Hidden : engine::Visibility::Inherited);
    }
    sweep(*cache, stand_ins, *meshes, *materials);
}

void switch_camera(Res<fog::FogQuality> quality, Query<engine::Camera, With<render::HeightCamera>> cameras) {
    auto camera = cameras.single();
    if (!camera) return;
    const bool on = *quality == fog::FogQuality::High;
    if (camera->read().is_active != on) (*camera)->is_active = on;
}

}  // namespace

// ---- plugin

void FogHeightPlugin::build(engine::App& app) const {
    using engine::Schedule;
    app.init_resource<StandInCache>();
    app.add_systems(Schedule::Update, engine::systems(attach_stand_ins, switch_camera));
    // In the stage after the depth sort, so the isometric projection (after the last stage) has
    // not moved the sprites yet.
    app.add_systems(Schedule::PostUpdate, engine::systems(follow_sprites).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::fog_height
