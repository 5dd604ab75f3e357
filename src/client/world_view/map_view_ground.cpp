/*
 * Turns the ground areas, ground shapes and walls of the world model into values to draw:
 * rectangles, shader parameters, picture paths and sort keys. plan_area and plan_shape look their
 * kind up in the same table, while wall_pieces works from the look that wall_look_at picks.
 * Whether a picture is installed is asked through the ExistsFn passed in, so no file is touched
 * here. The paths are views of string literals, so a plan stays valid after the call that made it.
 */
#include "client/world_view/map_view_ground.hpp"

#include <algorithm>
#include <array>

namespace client::map_view {

using shared::world::GroundArea;
using shared::world::GroundShape;
using shared::world::Rect;
using shared::world::WallLook;

// ---- ground kinds -------------------------------------------------------------------------

namespace {
// In GroundKind order.
constexpr std::array<GroundLook, 15> kGroundLooks{{
    {"game/art/hd_grass.png", 192, 36, 36},             // Grass
    {"game/art/hd_grass.png", 192, 36, 36},             // ForestFloor
    {"game/art/hd_dirt.png", 192, 12, 12},              // Dirt
    {"game/ground/cobblestone_v2.png", 112, 8, 8},      // Cobblestone
    {"game/art/hd_water.png", 192, 6, 6},               // Water
    {"game/art/hd_cave_floor.png", 192, 36, 6},         // CaveFloor
    {"game/art/hd_cave_wall.png", 192, 5, 5},           // CaveWall
    {"game/art/ground_stones.png", 192, 10, 10},        // Stones
    {"game/art/hd_cave_floor_purple.png", 192, 36, 6},  // CaveFloorPurple
    {"game/art/hd_cave_wall_purple.png", 192, 5, 5},    // CaveWallPurple
    {"game/ground/void.png", 32, 5, 5},                 // Void
    {"game/art/hd_floor_planks.png", 64, 1, 1},         // Planks
    {"game/art/hd_floor_stone.png", 64, 1, 1},          // Flagstone
    {"game/art/hd_carpet.png", 64, 0, 0},               // Carpet
    {"game/art/hd_rug.png", 64, 1, 1},                  // Rug
}};
constexpr std::string_view kIsoGrass = "game/iso/px/ground_grass.png";
// Water shapes reach this much further for their bank, foam and glints.
constexpr float kBankWidth = 14;
}  // namespace

// A kind numbered past the table's end gets entry 0, the Grass look, instead of reading outside
// the array.
const GroundLook& ground_look(GroundKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return kGroundLooks[i < kGroundLooks.size() ? i : 0];
}

// ForestFloor shares Grass's picture in the plain view but not here: with iso set it keeps
// hd_grass.png, since the test is on the kind.
std::string_view ground_texture(GroundKind kind, bool iso) {
    return iso && kind == GroundKind::Grass ? kIsoGrass : ground_look(kind).texture;
}

float texture_scale(std::string_view path) { return path.find("/hd_") != std::string_view::npos ? 0.5f : 1.0f; }

std::optional<std::string_view> shape_variant(GroundKind kind) {
    switch (kind) {
        case GroundKind::CaveFloor: return "game/art/hd_cave_floor_b.png";
        case GroundKind::CaveFloorPurple: return "game/art/hd_cave_floor_purple_b.png";
        default: return std::nullopt;
    }
}

// ---- depth bands --------------------------------------------------------------------------

namespace {
// With 50 items in a band 0.1 wide the step stays 0.001. With 400 it shrinks to 0.00025, so the
// last item lies 0.09975 above the start, still inside the band. This holds only while index is
// below count; a count of 0 skips the division.
float band_depth(float start, float width, std::size_t index, std::size_t count) {
    const float step = count == 0 ? 0.001f : std::min(0.001f, width / static_cast<float>(count));
    return start + step * static_cast<float>(index);
}
}  // namespace

float area_depth(std::size_t index, std::size_t count) { return band_depth(0.1f, 0.1f, index, count); }
float shape_depth(std::size_t index, std::size_t count) { return band_depth(0.2f, 0.2f, index, count); }

// ---- areas and shapes ---------------------------------------------------------------------

AreaPlan plan_area(const GroundArea& area, std::size_t index, bool iso) {
    const Rect r = Rect::from_tiles(area.area);
    const GroundLook& look = ground_look(area.kind);
    AreaPlan plan{r, {}, ground_texture(area.kind, iso)};
    plan.params.area = {r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y};
    // Area seeds count from 1 and shape seeds from 100, so the two share none while the world has
    // fewer than 100 areas.
    plan.params.shape = {look.repeat, look.repeat, look.area_edge, static_cast<float>(index + 1)};
    plan.params.flags = {area.kind == GroundKind::Water ? 1.0f : 0.0f, 0, 0, 0};
    return plan;
}

// A width above zero marks a path, which two points can draw; any other width marks a filled
// polygon.
bool has_outline(const GroundShape& shape) { return shape.points.size() >= (shape.width > 0.0f ? 2u : 3u); }

ShapePlan plan_shape(const GroundShape& shape, std::size_t index, bool iso, const ExistsFn& exists) {
    const GroundLook& look = ground_look(shape.kind);
    const bool water = shape.kind == GroundKind::Water;
    // The mesh must reach past the outline to leave room for the noisy border and, for water, the
    // bank. Grass gets 36 + 4 = 40 units, water 6 + 14 + 4 = 24.
    const float margin = look.shape_edge + (water ? kBankWidth : 0.0f) + 4;
    ShapePlan plan;
    plan.bounds = shared::world::bounds(shape, margin);  // over every point, drawn or not
    // Caps the copy at what the shader takes; the point count sent in params.shape is this capped
    // one, so the two agree.
    const std::size_t used = std::min<std::size_t>(shape.points.size(), kMaxShapePoints);
    plan.clipped = used < shape.points.size();
    for (std::size_t k = 0; k < used; ++k) plan.params.points[k] = {shape.points[k].x, shape.points[k].y, 0, 0};
    plan.params.shape = {static_cast<float>(used), shape.width, look.shape_edge, static_cast<float>(index + 100)};
    plan.params.look = {look.repeat, look.repeat, water ? 1.0f : 0.0f, kBankWidth};
    plan.ground = ground_texture(shape.kind, iso);
    plan.bank = kBankTexture;
    // The variant starts as the ground picture itself, so it names a picture even when the kind
    // has no second one or that one is not installed. Mixing is switched on only together with a
    // real second picture.
    plan.variant = plan.ground;
    if (auto second = shape_variant(shape.kind); second && exists(*second)) {
        plan.params.mix = {1, 0, 0, 0};
        plan.variant = *second;
    }
    return plan;
}

// ---- walls --------------------------------------------------------------------------------

const WallLookArt& wall_art(WallLook look) {
    // Function-local statics are built once, so the returned reference stays good for the rest of
    // the program.
    static const WallLookArt plaster{"game/art/hd_wall_face.png", "game/art/hd_wall_top.png",
                                     engine::Srgba::rgb(0.85f, 0.78f, 0.62f), engine::Srgba::rgb(0.27f, 0.18f, 0.11f)};
    static const WallLookArt logs{"game/art/hd_logwall_face.png", "game/art/hd_logwall_top.png",
                                  engine::Srgba::rgb(0.55f, 0.36f, 0.20f), engine::Srgba::rgb(0.30f, 0.20f, 0.12f)};
    return look == WallLook::Logs ? logs : plaster;
}

// Only the centre is tested, so a wall that crosses a section border has one look along its whole
// length.
WallLook wall_look_at(const shared::world::WorldMap& world, const Rect& wall) {
    const auto* s = world.section_at((wall.min.x + wall.max.x) / 2, (wall.min.y + wall.max.y) / 2);
    return s ? s->wall_look : WallLook::Plaster;
}

std::vector<WallPiece> wall_pieces(const Rect& wall, WallLook look, const ExistsFn& exists) {
    const WallLookArt& art = wall_art(look);
    auto piece = [&](std::string_view path, engine::Srgba plain, Rect rect, float key) {
        return exists(path) ? WallPiece{rect, key, path, engine::Srgba::WHITE} : WallPiece{rect, key, {}, plain};
    };
    const float x0 = wall.min.x, x1 = wall.max.x, y0 = wall.min.y, y1 = wall.max.y;
    const float h = y1 - y0;
    // A wall 40 high gets a face of 30 and one top piece of 10. One 100 high gets a face of 48,
    // then strips from 48 to 80 and from 80 to 100, keyed by 48 and 80 above the foot.
    const float face_h = std::min(0.75f * h, 48.0f);
    const Rect face = Rect::from_corners({x0, y0}, {x1, y0 + face_h});
    std::vector<WallPiece> out{piece(art.face, art.face_colour, face, y0)};
    const bool high = h > 64;
    // A low wall takes y1 as its first upper edge and so finishes in one pass. A wall of zero
    // height never enters the loop and yields just its face.
    for (float lo = face.max.y; y1 > lo;) {
        const float hi = high ? std::min(lo + 32, y1) : y1;
        if (!(hi > lo)) break;  // no progress: coordinates beyond float steps of 32
        out.push_back(piece(art.top, art.top_colour, Rect::from_corners({x0, lo}, {x1, hi}), high ? lo : y0));
        lo = hi;
    }
    return out;
}

}  // namespace client::map_view
