// The minimap in the top-right corner, the full map over a darkened screen, and the picture of
// the player's region that both show. MinimapPlugin paints the marker art and spawns both trees
// in Startup; in Update it repaints the picture when the region or the world changes and runs
// one chain (heading, full-map toggle, zoom, fold, minimap, full map) so that both maps follow a
// toggle in the frame it happens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/image.hpp"
#include "shared/geometry.hpp"
#include "shared/rect.hpp"

namespace shared::world {
struct WorldMap;
}

namespace client::minimap {

// ---- the region picture ------------------------------------------------------------------------

// One picture pixel covers this many world units on each side.
inline constexpr float kUnitsPerPixel = 8.0f;
// The picture reaches this far past the region on every side, left transparent.
inline constexpr float kPictureMargin = 1024.0f;

// Resource: the painted picture of the local player's region; absent until the first paint.
struct MapPicture {
    engine::Handle<engine::Image> image;
    shared::world::Rect area;    // what the picture covers, world units
    shared::world::Rect bounds;  // the region it was painted for
};

// What the painter hands back: RGBA rows top (largest world y) to bottom, width x height.
struct Painted {
    std::vector<std::uint8_t> pixels;
    shared::world::Rect area;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixels being painted with the mask of the painted sections; rectangles and dots write
// only pixels inside the picture whose mask is 1.
struct PictureCanvas {
    std::vector<std::uint8_t>& pixels;
    const std::vector<std::uint8_t>& mask;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class RectStyle : std::uint8_t { Flat, Roof };

// Paints the inclusive pixel rectangle x0..x1, y0..y1 with an outline 48 darker; a roof has a lit
// slope above a ridge row. `colour` is packed 0x00BBGGRR. Nothing when x0 > x1 or y0 > y1.
void fill_rect(PictureCanvas& canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
               std::uint32_t colour, RectStyle style);

// Paints the region `bounds` of the world with its 1024-unit margin at one pixel per 8 units.
[[nodiscard]] Painted paint_region(const shared::world::WorldMap& world, const shared::world::Rect& bounds);

// The position hash behind the ground and dot noise.
[[nodiscard]] std::uint32_t pixel_hash(std::int32_t col, std::int32_t row);

// ---- markers ----------------------------------------------------------------------------------

// Resource: the marker pictures; arrows by heading (0 up, clockwise in steps of 45 degrees).
struct MarkerArt {
    std::array<engine::Handle<engine::Image>, 8> arrows;
    engine::Handle<engine::Image> players, monsters, boss, townsfolk, warp, coach;
    engine::Handle<engine::Image> map_icon;  // the fold-out tab's folded map, 13 x 10
};

// The four corners of heading arrow n, relative to the 11 x 11 image's centre, y down.
[[nodiscard]] std::array<std::array<float, 2>, 4> heading_arrow(std::uint32_t n);

// Resource: the direction of travel and the position seen last frame.
struct Heading {
    std::uint32_t direction = 0;
    shared::Vec2 last;
    bool has_last = false;
    bool operator==(const Heading&) const = default;
};

// Resource: index into the screen pixels per picture pixel {1, 2, 3}.
struct Zoom {
    std::uint32_t index = 0;
};
inline constexpr std::array<float, 3> kZoomScale{1, 2, 3};

// One marker to place: where in the world and with which picture.
struct MarkerEntry {
    shared::Vec2 at;
    engine::Handle<engine::Image> image;
};

// A monster as the markers see it.
struct MonsterSeen {
    shared::Vec2 at;
    bool boss = false;
    bool alive = false;
};

// What the maps track besides the world data: the art, the heading, the other players and the
// monsters.
struct Tracked {
    const MarkerArt* art = nullptr;
    std::uint32_t heading = 0;
    std::vector<shared::Vec2> players;
    std::vector<MonsterSeen> monsters;
};

// Warps, coaches, characters, living monsters (the boss in its own picture), other players and
// last the local player's arrow; later entries are drawn on top.
[[nodiscard]] std::vector<MarkerEntry> collect_markers(const Tracked& tracked, const shared::world::WorldMap& world,
                                                      shared::Vec2 player);

// The direction index 0 to 7 of a step, or none for a step too short (standing) or too long (a
// warp) to turn the arrow.
[[nodiscard]] std::optional<std::uint32_t> heading_of(shared::Vec2 delta);

// The clock text "HH:MM" of a day fraction in [0, 1).
[[nodiscard]] std::string clock_text(double day_fraction);

// The minimap's view window in picture pixels: its centre on each axis, rounded.
struct ViewCentre {
    float x = 0, y = 0;
};
[[nodiscard]] ViewCentre view_centre(const MapPicture& picture, shared::Vec2 player, float scale);

// The full map's screen pixels per picture pixel for a view of w x h picture pixels: whole
// factors when enlarging, any factor when shrinking.
[[nodiscard]] float fit_scale(float w, float h);

// ---- the node trees ---------------------------------------------------------------------------

struct Minimap {};
struct MinimapFrame {};
struct MinimapPicture {};
struct MinimapName {};
struct MinimapClock {};
struct MinimapHide {};
struct MinimapTab {};
struct ZoomButton {
    std::int32_t step = 0;
};
struct Marker {};
struct OnMinimap {};
struct OnFullMap {};
// A layer's marker nodes in creation order; the pool only grows.
struct Markers {
    std::vector<engine::Entity> pool;
};

struct FullMap {};
struct FullMapPicture {};
struct FullMapLabels {};
struct FullMapClose {};

struct MinimapPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::minimap
