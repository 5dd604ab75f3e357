// Height fog: every depth-sorted sprite gets a hidden twin on the height camera's layer, a quad
// shaped like the sprite whose vertex colour carries its height above the sprite's feet, so the
// composite keeps the fog low around tall things. Meshes and materials are shared through a
// cache keyed on what decides them, and swept of unused entries as it grows.
//
// FogHeightPlugin: stand-ins are attached and the height camera switched in Update; the twins
// follow their sprites in the post-update stage after the depth sort (before the isometric
// projection, so heights are taken in world coordinates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "engine/app.hpp"
#include "engine/entity.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/mesh.hpp"

namespace client::fog_height {

// Heights are kept to this step (world pixels): finer differences do not show in the fog, and a
// walking sprite's offset jitter must not make a new mesh every frame.
inline constexpr float kHeightStep = 0.125f;

// What decides a stand-in's mesh.
struct StandInShape {
    engine::Vec2 uv_min, uv_max;  // the picture's rectangle, texture coordinates (v down)
    engine::Vec2 size;            // displayed, world units
    engine::Vec2 anchor;          // -0.5..0.5, (0, 0) the centre
    float bottom = 0, top = 0;    // heights at the lower and upper edge, kHeightStep steps
    bool flip_x = false, flip_y = false;
    bool operator==(const StandInShape&) const = default;
};
struct ShapeHash {
    std::size_t operator()(const StandInShape& s) const noexcept;
};

// The shape of a sprite: picture rectangle (pixels) in a picture of `picture` pixels, displayed
// size, anchor, the offset between its translation y and depth key, its |scale y| (at least
// 0.001) and flips. None when a value is not a number.
[[nodiscard]] std::optional<StandInShape> shape_of(engine::Rect rect, engine::Vec2 picture, engine::Vec2 size,
                                                   engine::Vec2 anchor, float height_offset, float scale_y,
                                                   bool flip_x, bool flip_y);
// The shape narrowed to `part` of its picture rectangle `rect` (pixels, `part` inside `rect`):
// the same pixels in the same place at the same heights, over less of the screen.
[[nodiscard]] StandInShape narrowed(const StandInShape& shape, engine::Rect rect, engine::Rect part, engine::Vec2 picture);
// The quad: four vertices, indices 0 1 2 0 2 3, the height in the colour's red.
[[nodiscard]] engine::Mesh stand_in_mesh(const StandInShape& shape);

// Component of a stand-in: the shape its mesh was built for (none before the first build) and
// the picture of its material.
struct StandIn {
    std::optional<StandInShape> shape;
    engine::Handle<engine::Image> picture;
};
// Component of a sprite: its stand-in.
struct HasStandIn {
    engine::Entity stand_in;
};

// Resource: one mesh per shape and one material per picture in use. Once it holds `sweep_at`
// entries, those no stand-in uses are dropped (assets too) and the mark moves to twice what
// is left, at least kSweepAt.
struct StandInCache {
    static constexpr std::size_t kSweepAt = 512;
    std::unordered_map<StandInShape, engine::Handle<engine::Mesh>, ShapeHash> meshes;
    std::unordered_map<std::uint64_t, engine::Handle<engine::Material>> materials;  // by picture
    std::size_t sweep_at = kSweepAt;
};

struct FogHeightPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::fog_height
