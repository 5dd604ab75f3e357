// What the map view draws for the ground, as values: the ground-kind texture table, the
// parameters of a ground area's and a ground shape's material, the depth bands of the static
// layers, and the wall pieces. Pure: the rebuild turns them into entities.
//
// Sections: ground kinds; depth bands; areas and shapes; walls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/world_view/world_materials.hpp"
#include "engine/scene/color.hpp"
#include "shared/world.hpp"

namespace client::map_view {

using shared::world::GroundKind;

// Whether a file is installed under the assets folder (asset_exists, or a stand-in in tests).
using ExistsFn = std::function<bool(std::string_view path)>;

// ---- ground kinds -------------------------------------------------------------------------

// How a kind is drawn: its picture, the world size of one repetition, and the width of the
// noisy border the shaders eat away from an area and from a shape.
struct GroundLook {
    std::string_view texture;
    float repeat = 0;
    float area_edge = 0;
    float shape_edge = 0;
};
[[nodiscard]] const GroundLook& ground_look(GroundKind kind);
// The kind's picture; Grass has its own in the isometric view.
[[nodiscard]] std::string_view ground_texture(GroundKind kind, bool iso);
// World units per picture pixel: 0.5 for the "/hd_" art, 1 for the rest.
[[nodiscard]] float texture_scale(std::string_view path);
// The second picture a shape of the kind mixes in, when the kind has one.
[[nodiscard]] std::optional<std::string_view> shape_variant(GroundKind kind);
inline constexpr std::string_view kBankTexture = "game/art/hd_dirt.png";

// ---- depth bands --------------------------------------------------------------------------

// Depths in the isometric plane's frame: base grounds 0, areas from 0.1, shapes from 0.2, cliffs
// 0.4. Items sit 0.001 apart while their band holds them all, closer once it does not, so the
// bands never overlap whatever the count.
inline constexpr float kBaseDepth = 0.0f;
inline constexpr float kCliffDepth = 0.4f;
[[nodiscard]] float area_depth(std::size_t index, std::size_t count);
[[nodiscard]] float shape_depth(std::size_t index, std::size_t count);

// ---- areas and shapes ---------------------------------------------------------------------

struct AreaPlan {
    shared::world::Rect rect;
    GroundParams params;
    std::string_view texture;
};
// Area `index` of the world's list (its seed is index + 1).
[[nodiscard]] AreaPlan plan_area(const shared::world::GroundArea& area, std::size_t index, bool iso);

// A path needs two points, a polygon three; with fewer a shape has no outline to draw.
[[nodiscard]] bool has_outline(const shared::world::GroundShape& shape);

struct ShapePlan {
    shared::world::Rect bounds;  // the mesh's rectangle
    ShapeParams params;
    std::string_view ground, bank, variant;  // pictures
    bool clipped = false;  // more points than the shader takes; the first ones are drawn
};
// Shape `index` of the world's list (its seed is index + 100); the shape must have an outline.
[[nodiscard]] ShapePlan plan_shape(const shared::world::GroundShape& shape, std::size_t index, bool iso,
                                   const ExistsFn& exists);

// ---- walls --------------------------------------------------------------------------------

struct WallLookArt {
    std::string_view face, top;
    engine::Srgba face_colour, top_colour;  // without the art
};
[[nodiscard]] const WallLookArt& wall_art(shared::world::WallLook look);
// The look of the section holding the wall's centre; Plaster outside every section.
[[nodiscard]] shared::world::WallLook wall_look_at(const shared::world::WorldMap& world, const shared::world::Rect& wall);

// One sprite of a wall: the front face or a strip of its top.
struct WallPiece {
    shared::world::Rect rect;
    float sort_key = 0;
    std::string_view art;  // empty: a plain colour
    engine::Srgba colour = engine::Srgba::WHITE;
    bool operator==(const WallPiece&) const = default;
};
// The face (three quarters of the wall's height, at most 48) and the top strips above it: one
// for a wall up to 64 high, sorted at its foot; else strips of 32 sorted at their own bottoms.
[[nodiscard]] std::vector<WallPiece> wall_pieces(const shared::world::Rect& wall, shared::world::WallLook look,
                                                 const ExistsFn& exists);

}  // namespace client::map_view
