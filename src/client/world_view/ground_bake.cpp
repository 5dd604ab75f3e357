// Sections: chunk grid; the bake (what is still, when it can be baked, which chunks); plugin.
#include "client/world_view/ground_bake.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>

#include "client/world_view/iso.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"

namespace client::ground_bake {

using engine::Rect;
using engine::Vec2;

// ---- chunk grid

namespace {

bool usable(const Rect& r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y) &&
           r.min.x < r.max.x && r.min.y < r.max.y;
}

Rect intersection(const Rect& a, const Rect& b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)}, {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

Rect grown(const Rect& r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

// Cells far outside any world stay representable; a rectangle that far is not a map.
constexpr float kCellLimit = 1 << 20;

std::int32_t cell_of(float units) {
    return static_cast<std::int32_t>(std::clamp(std::floor(units / kChunkUnits), -kCellLimit, kCellLimit));
}

}  // namespace

Rect chunk_rect(const ChunkKey& key) {
    const Vec2 min{static_cast<float>(key.x) * kChunkUnits, static_cast<float>(key.y) * kChunkUnits};
    return {min, min + Vec2{kChunkUnits, kChunkUnits}};
}

std::vector<ChunkKey> chunks_touching(std::uint8_t run, Rect area, Rect bounds) {
    std::vector<ChunkKey> out;
    if (!usable(area) || !usable(bounds)) return out;
    const Rect both = intersection(area, bounds);
    if (!usable(both)) return out;
    // A cell touched only along its edge shows nothing of it: the far edges are open.
    const std::int32_t x0 = cell_of(both.min.x), y0 = cell_of(both.min.y);
    const std::int32_t x1 = cell_of(std::nextafter(both.max.x, both.min.x)), y1 = cell_of(std::nextafter(both.max.y, both.min.y));
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) out.push_back({run, x, y});
    return out;
}

ChunkPart chunk_part(const ChunkKey& key, Rect bounds) {
    const Rect cell = chunk_rect(key);
    Rect part = usable(bounds) ? intersection(cell, bounds) : cell;
    if (!usable(part)) part = cell;
    // Whole texels, so the part's edges fall on the picture's grid.
    auto snap_down = [](float v) { return std::floor(v * kTexelsPerUnit) / kTexelsPerUnit; };
    auto snap_up = [](float v) { return std::ceil(v * kTexelsPerUnit) / kTexelsPerUnit; };
    part = {{snap_down(part.min.x), snap_down(part.min.y)}, {snap_up(part.max.x), snap_up(part.max.y)}};
    // Picture rows run from the cell's top down.
    const Rect texels{{(part.min.x - cell.min.x) * kTexelsPerUnit, (cell.max.y - part.max.y) * kTexelsPerUnit},
                      {(part.max.x - cell.min.x) * kTexelsPerUnit, (cell.max.y - part.min.y) * kTexelsPerUnit}};
    return {part, texels};
}

// ---- the bake

namespace {

using engine::Assets;
using engine::Entity;
using engine::Handle;
using engine::Image;
using engine::World;

struct Run {
    bool present = false;
    Rect bounds{};
    float depth = 0;          // of the run's first item: its chunks draw where it drew
    std::vector<Rect> fills;  // of its items that fill their bounds
};

// A baked chunk: its picture, and the quad that shows it through a material of its own.
struct Chunk {
    Handle<Image> image;
    Entity quad;
    Handle<engine::Mesh> mesh;
    Handle<engine::Material> material;
};

// What the bake keeps between frames.
struct BakeState {
    std::uint64_t signature = 0;  // of the still ground and its pictures, as the chunks were baked
    std::map<ChunkKey, Chunk> chunks;
    std::vector<Entity> cameras;  // the pool of bake cameras, inactive when not baking
    std::optional<engine::ClearMode> world_clear;  // the world camera's own, while its clear is skipped
};

struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void add(std::uint64_t v) { h = (h ^ v) * 1099511628211ull; }
    void add(float v) { add(std::uint64_t{std::bit_cast<std::uint32_t>(v + 0.0f)}); }
};

// The still ground's pictures: all loaded, and a hash of what was seen (items, runs, bounds,
// depths and the pictures' versions) that changes whenever the baked chunks would be stale.
struct StillGroundView {
    bool loaded = true;
    std::uint64_t signature = 0;
    std::array<Run, kRuns> runs{};
    std::vector<std::pair<Entity, std::uint8_t>> items;
};

StillGroundView look_at_still_ground(World& w) {
    StillGroundView v;
    Hasher hash;
    const auto& images = w.resource<Assets<Image>>();
    const auto& materials = w.resource<Assets<engine::Material>>();
    auto picture = [&](Handle<Image> h) {
        if (!images.get(h)) v.loaded = false;
        hash.add(std::uint64_t{h.index} << 32 | h.generation);
        hash.add(images.version(h));
    };
    for (auto [e, still, transform, sprite, mesh_material] :
         w.query<Entity, const StillGround, const engine::Transform, engine::Opt<const engine::Sprite>,
                 engine::Opt<const engine::MeshMaterial2d>>()) {
        if (still.run >= kRuns) continue;
        v.items.emplace_back(e, still.run);
        hash.add(e.bits());
        hash.add(std::uint64_t{still.run});
        for (float f : {still.bounds.min.x, still.bounds.min.y, still.bounds.max.x, still.bounds.max.y, transform.translation.z})
            hash.add(f);
        if (sprite) picture(sprite->image);
        if (mesh_material) {
            const engine::Material* m = materials.get(mesh_material->material);
            if (!m) {
                v.loaded = false;
            } else {
                hash.add(materials.version(mesh_material->material));
                for (const auto& t : m->textures) picture(t.image);
            }
        }
        Run& run = v.runs[still.run];
        if (still.fills) run.fills.push_back(still.bounds);
        hash.add(std::uint64_t{still.fills});
        if (!run.present) {
            run.present = true, run.bounds = still.bounds, run.depth = transform.translation.z;
        } else {
            run.bounds = {{std::min(run.bounds.min.x, still.bounds.min.x), std::min(run.bounds.min.y, still.bounds.min.y)},
                          {std::max(run.bounds.max.x, still.bounds.max.x), std::max(run.bounds.max.y, still.bounds.max.y)}};
            run.depth = std::min(run.depth, transform.translation.z);
        }
    }
    v.signature = hash.h;
    return v;
}

void drop_chunk(World& w, const Chunk& chunk) {
    if (w.alive(chunk.quad)) w.despawn(chunk.quad);
    w.resource_mut<Assets<Image>>().remove(chunk.image);
    w.resource_mut<Assets<engine::Mesh>>().remove(chunk.mesh);
    w.resource_mut<Assets<engine::Material>>().remove(chunk.material);
}

void drop_chunks(World& w, BakeState& state) {
    for (const auto& [key, chunk] : state.chunks) drop_chunk(w, chunk);
    state.chunks.clear();
}

// Whether the rectangles (of items that fill theirs) cover all of `part`: every cell of the grid
// their edges cut the part into has its centre in one of them.
bool covered(const Rect& part, const std::vector<Rect>& fills) {
    std::vector<float> xs{part.min.x, part.max.x}, ys{part.min.y, part.max.y};
    for (const Rect& r : fills) {
        for (float x : {r.min.x, r.max.x})
            if (x > part.min.x && x < part.max.x) xs.push_back(x);
        for (float y : {r.min.y, r.max.y})
            if (y > part.min.y && y < part.max.y) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const Vec2 c{(xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2};
            if (std::none_of(fills.begin(), fills.end(), [&](const Rect& r) { return r.contains(c); })) return false;
        }
    return true;
}

// The quad of a chunk's part, its texture coordinates on the part's texels.
engine::Mesh part_quad(const ChunkPart& part) {
    engine::Mesh m = engine::Mesh::rectangle(part.world.size().x, part.world.size().y);
    const float side = kChunkUnits * kTexelsPerUnit;
    const float u0 = part.texels.min.x / side, u1 = part.texels.max.x / side;
    const float v0 = part.texels.min.y / side, v1 = part.texels.max.y / side;
    m.uvs = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};  // from the top left, as the rectangle's corners
    return m;
}

// Each still item on the layer the frame wants: its run's while baked, the world camera's while live.
void place_items(World& w, const StillGroundView& view, bool baked) {
    for (auto [e, run] : view.items) {
        const engine::RenderLayers wanted = baked ? engine::RenderLayers::layer(kFirstRunLayer + run) : engine::RenderLayers{};
        const engine::RenderLayers* now = w.get<engine::RenderLayers>(e);
        if (!now || *now != wanted) w.insert(e, wanted);
    }
}

void rest_cameras(World& w, const BakeState& state, std::size_t from) {
    for (std::size_t i = from; i < state.cameras.size(); ++i)
        if (auto cam = w.get_mut<engine::Camera>(state.cameras[i]); cam && cam->is_active) cam->is_active = false;
}

// The world rectangle the world camera shows this frame; none before the zoom is decided.
std::optional<Rect> world_in_sight(World& w) {
    const auto* view = w.get_resource<render::PixelView>();
    if (!view || !(view->shown_zoom > 0)) return std::nullopt;
    const engine::Transform* camera = nullptr;
    for (auto [e, t] : w.query<Entity, const engine::Transform, engine::With<render::WorldCamera>>()) camera = &t;
    if (!camera) return std::nullopt;
    const Vec2 half{static_cast<float>(view->width) / view->shown_zoom / 2, static_cast<float>(view->height) / view->shown_zoom / 2};
    const Vec2 at{camera->translation.x, camera->translation.y};
    return Rect{at - half, at + half};
}

// While opaque baked ground covers the whole sight every pixel of the world image is drawn over,
// so the world camera skips its clear: on a software rasteriser a full-window clear costs about
// as much as drawing the picture's ground.
void skip_world_clear(World& w, BakeState& state, bool skip) {
    for (auto [e, cam] : w.query<Entity, const engine::Camera, engine::With<render::WorldCamera>>()) {
        if (skip && cam.clear != engine::ClearMode::None) {
            state.world_clear = cam.clear;
            w.get_mut<engine::Camera>(e)->clear = engine::ClearMode::None;
        } else if (!skip && state.world_clear) {
            w.get_mut<engine::Camera>(e)->clear = *state.world_clear;
            state.world_clear.reset();
        }
    }
}

Entity bake_camera(World& w, BakeState& state, std::size_t index) {
    while (state.cameras.size() <= index) {
        engine::Camera cam{kBakeCameraOrder, false, engine::RenderTarget::to_image(engine::kWhiteImage), engine::ClearMode::Custom,
                           engine::LinearRgba{0, 0, 0, 0}};
        state.cameras.push_back(w.spawn(cam, engine::OrthographicProjection{1 / kTexelsPerUnit}, engine::Transform{},
                                        engine::RenderLayers::layer(kFirstRunLayer)));
    }
    return state.cameras[index];
}

void bake_ground(World& w, engine::Local<BakeState> local) {
    BakeState& state = *local;
    const StillGroundView still = look_at_still_ground(w);
    if (still.signature != state.signature) {
        drop_chunks(w, state);
        state.signature = still.signature;
    }
    const std::optional<Rect> sight = world_in_sight(w);
    const bool baked = !iso::enabled() && !still.items.empty() && still.loaded && sight;
    place_items(w, still, baked);
    if (!baked) {
        drop_chunks(w, state);
        rest_cameras(w, state, 0);
        skip_world_clear(w, state, false);
        return;
    }

    // In sight: baked now, however many. Ahead: a few a frame. Beyond a chunk more: let go.
    std::vector<ChunkKey> bake;
    std::size_t ahead = 0;
    std::vector<ChunkKey> keep;
    for (std::uint8_t r = 0; r < kRuns; ++r) {
        const Run& run = still.runs[r];
        if (!run.present) continue;
        for (const ChunkKey& k : chunks_touching(r, *sight, run.bounds))
            if (!state.chunks.contains(k) && std::find(bake.begin(), bake.end(), k) == bake.end()) bake.push_back(k);
        for (const ChunkKey& k : chunks_touching(r, grown(*sight, kMarginUnits), run.bounds))
            if (!state.chunks.contains(k) && std::find(bake.begin(), bake.end(), k) == bake.end() && ahead < kAheadPerFrame) {
                bake.push_back(k);
                ++ahead;
            }
        for (const ChunkKey& k : chunks_touching(r, grown(*sight, kMarginUnits + kChunkUnits), run.bounds)) keep.push_back(k);
    }
    for (auto it = state.chunks.begin(); it != state.chunks.end();) {
        if (std::find(keep.begin(), keep.end(), it->first) != keep.end()) {
            ++it;
            continue;
        }
        drop_chunk(w, it->second);
        it = state.chunks.erase(it);
    }

    const auto side = static_cast<std::uint32_t>(kChunkUnits * kTexelsPerUnit);
    for (std::size_t i = 0; i < bake.size(); ++i) {
        const ChunkKey& key = bake[i];
        const Run& run = still.runs[key.run];
        Image picture = Image::target(side, side, engine::ImageFormat::Rgba8Srgb);
        picture.sampler = engine::ImageSampler::nearest();
        const Handle<Image> image = w.resource_mut<Assets<Image>>().add(std::move(picture));
        const ChunkPart part = chunk_part(key, run.bounds);
        // Drawn without blending: a part the run fills throughout is opaque, which the rasteriser
        // draws fastest; elsewhere the texels the bake left empty are dropped.
        engine::Material material = engine::Material::color(engine::Srgba::WHITE, image);
        material.alpha_mode = covered(part.world, run.fills) ? engine::AlphaMode::Opaque : engine::AlphaMode::Mask;
        const auto mesh = w.resource_mut<Assets<engine::Mesh>>().add(part_quad(part));
        const auto mat = w.resource_mut<Assets<engine::Material>>().add(std::move(material));
        const Vec2 c = part.world.center();
        const Entity e =
            w.spawn(ChunkQuad{}, engine::Mesh2d{mesh}, engine::MeshMaterial2d{mat}, engine::Transform::from_xyz(c.x, c.y, run.depth));
        state.chunks.emplace(key, Chunk{image, e, mesh, mat});

        const Entity camera = bake_camera(w, state, i);
        auto cam = w.get_mut<engine::Camera>(camera);
        cam->is_active = true;
        cam->target = engine::RenderTarget::to_image(image);
        const Vec2 centre = chunk_rect(key).center();
        w.get_mut<engine::Transform>(camera)->translation = {centre.x, centre.y, 0};
        w.insert(camera, engine::RenderLayers::layer(kFirstRunLayer + key.run));
    }
    rest_cameras(w, state, bake.size());

    // Every chunk in sight is baked by now, so the runs' opaque parts are all drawn.
    std::vector<Rect> fills;
    for (const Run& run : still.runs) fills.insert(fills.end(), run.fills.begin(), run.fills.end());
    skip_world_clear(w, state, covered(*sight, fills));
}

}  // namespace

// ---- plugin

void GroundBakePlugin::build(engine::App& app) const {
    // After the cameras took their places (the Camera stage), before transforms propagate.
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(bake_ground).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::ground_bake
