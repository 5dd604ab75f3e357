// The region picture: ground kinds with their noise, borders, shores and shallows; buildings,
// bridges and fences; shaded dots for trees, rocks and crystals. Painted on the CPU once per
// region (or world change), never per frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "client/actors/player.hpp"
#include "client/hud/minimap.hpp"
#include "client/hud/minimap_parts.hpp"
#include "engine/scene/image.hpp"
#include "shared/colliders.hpp"
#include "shared/world.hpp"

namespace client::minimap {

namespace {

using shared::Vec2;
using shared::world::GroundKind;
using shared::world::PropKind;
using shared::world::Rect;

// Marks a pixel that no section of the region covers. It shares a byte with the ground codes, so
// no GroundKind may have this value.
constexpr std::uint8_t kOutside = 255;
constexpr std::uint8_t kWater = static_cast<std::uint8_t>(GroundKind::Water);
constexpr float kScale = 1.0f / kUnitsPerPixel;

// Brightness offsets picked by the low bits of pixel_hash. They add up to 0, so the noise does not
// shift a colour's average, and the lengths 8 and 4 must match the masks & 7 and & 3 used to index
// them.
constexpr std::array<std::int32_t, 8> kNoise8{0, 0, 0, 3, -3, 5, -5, 0};
constexpr std::array<std::int32_t, 4> kNoise4{0, 0, 6, -6};

// Signed and wider than a byte, so shading may leave 0..255 for a while; channel() brings it back
// when the pixel is written.
struct Colour {
    std::int32_t r = 0, g = 0, b = 0;
};
// Red goes in the lowest byte: pack(16, 14, 14) is 0x0E0E10. Nothing is masked, so each part must
// be at most 255 or it spills into the next; unpack is the reverse.
constexpr std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }
constexpr Colour unpack(std::uint32_t c) {
    return {static_cast<std::int32_t>(c & 0xff), static_cast<std::int32_t>(c >> 8 & 0xff),
            static_cast<std::int32_t>(c >> 16 & 0xff)};
}

// Indexed by the numeric value of GroundKind, so the rows must keep the enum's order.
// colour_ground leaves a pixel unpainted if its code has no row here.
constexpr std::array<Colour, 15> kGround{{{86, 108, 54},
                                          {66, 86, 46},
                                          {132, 104, 68},
                                          {124, 118, 106},
                                          {50, 86, 112},
                                          {80, 72, 64},
                                          {34, 30, 28},
                                          {114, 106, 90},
                                          {74, 66, 86},
                                          {32, 28, 40},
                                          {0, 0, 0},
                                          {128, 84, 50},
                                          {120, 122, 124},
                                          {110, 20, 34},
                                          {30, 70, 34}}};
constexpr Colour kShore{104, 140, 150};

std::uint8_t channel(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
Colour shifted(Colour c, std::int32_t d) { return {c.r + d, c.g + d, c.b + d}; }

// Float to int32 toward zero, saturating; NaN gives 0.
std::int32_t trunc_i32(float v) {
    // The tests come before the cast because converting NaN or an out-of-range float to an integer
    // is undefined behaviour.
    if (std::isnan(v)) return 0;
    // 2147483520 is the largest float below 2^31; the integer maximum itself has no exact float.
    if (v >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
std::int32_t ceil_i32(float v) { return trunc_i32(std::ceil(v)); }

// Row-major layout of the picture. at() does not check its arguments, so inside() has to be asked
// first for a pixel that may lie off the grid. The product is taken in size_t, so that it does not
// overflow 32 bits.
struct Grid {
    std::int32_t w = 0, h = 0;
    bool inside(std::int32_t col, std::int32_t row) const { return col >= 0 && row >= 0 && col < w && row < h; }
    std::size_t at(std::int32_t col, std::int32_t row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col);
    }
};

// The grid test must stand first: it keeps the mask from being read out of range.
bool paintable(const PictureCanvas& c, std::int32_t col, std::int32_t row) {
    return Grid{c.width, c.height}.inside(col, row) && c.mask[Grid{c.width, c.height}.at(col, row)] == 1;
}

// Does no check of its own, so callers ask paintable first. In a picture 100 wide, column 3 of row
// 2 is pixel 203 and starts at byte 812. Alpha becomes opaque, while unpainted pixels keep alpha
// 0.
void put(PictureCanvas& c, std::int32_t col, std::int32_t row, Colour colour) {
    const std::size_t i = Grid{c.width, c.height}.at(col, row) * 4;
    c.pixels[i] = channel(colour.r);
    c.pixels[i + 1] = channel(colour.g);
    c.pixels[i + 2] = channel(colour.b);
    c.pixels[i + 3] = 255;
}

// Pixel column and row of a world point, flooring toward smaller columns and rows.
struct Mapper {
    Rect area;
    // Flooring matters left of and above the picture: -0.3 becomes -1, which paintable rejects,
    // where truncation would give 0 and paint the edge.
    std::int32_t col(float x) const { return shared::world::floor_i32((x - area.min.x) * kScale); }
    std::int32_t row(float y) const { return shared::world::floor_i32((area.max.y - y) * kScale); }
};

// Writes ground codes, not colours, because the colour of a pixel also depends on its neighbours.
// Pixels outside the region's sections keep kOutside.
void paint_ground(const shared::world::WorldMap& world, const Rect& bounds, const Rect& area, Grid g,
                  std::vector<std::uint8_t>& codes) {
    for (const auto& section : world.sections) {
        const Vec2 centre{(section.rect.min.x + section.rect.max.x) * 0.5f,
                          (section.rect.min.y + section.rect.max.y) * 0.5f};
        if (!bounds.contains(centre)) continue;
        // c1 and r1 are exclusive, so two sections that meet at column 10 share no pixel: one ends
        // at 9, the other starts at 10. The limits are held to the grid, since a section can reach
        // past the region's bounds.
        const std::int32_t c0 = std::max(0, trunc_i32((section.rect.min.x - area.min.x) * kScale));
        const std::int32_t c1 = std::min(g.w, trunc_i32((section.rect.max.x - area.min.x) * kScale));
        const std::int32_t r0 = std::max(0, trunc_i32((area.max.y - section.rect.max.y) * kScale));
        const std::int32_t r1 = std::min(g.h, trunc_i32((area.max.y - section.rect.min.y) * kScale));
        for (std::int32_t row = r0; row < r1; ++row)
            for (std::int32_t col = c0; col < c1; ++col) {
                // The ground is sampled at the middle of the pixel, not on its corner, where two
                // kinds may meet.
                const float x = area.min.x + (static_cast<float>(col) + 0.5f) * kUnitsPerPixel;
                const float y = area.max.y - (static_cast<float>(row) + 0.5f) * kUnitsPerPixel;
                codes[g.at(col, row)] = static_cast<std::uint8_t>(world.ground_at(x, y));
            }
    }
}

// Neighbours are looked up in the codes, not in the pixels, so the result does not depend on the
// order in which pixels are coloured.
void colour_ground(Grid g, const std::vector<std::uint8_t>& codes, std::vector<std::uint8_t>& pixels) {
    const auto code = [&](std::int32_t col, std::int32_t row) {
        return g.inside(col, row) ? codes[g.at(col, row)] : kOutside;
    };
    // kOutside does not count as another kind, so the picture's rim and the region's edge get no
    // border or shore.
    const auto foreign = [](std::uint8_t neighbour, std::uint8_t own) {
        return neighbour != kOutside && neighbour != own;
    };
    for (std::int32_t row = 0; row < g.h; ++row)
        for (std::int32_t col = 0; col < g.w; ++col) {
            const std::uint8_t own = codes[g.at(col, row)];
            if (own == kOutside || own >= kGround.size()) continue;
            // The hash depends only on column and row, so painting the same region again gives the
            // same grain.
            const Colour noisy = shifted(kGround[own], kNoise8[pixel_hash(col, row) & 7]);
            Colour out{channel(noisy.r), channel(noisy.g), channel(noisy.b)};
            // Only the four direct neighbours count. Where two land kinds meet, both sides are
            // darkened; where land meets water, the land is darkened and the water pixel becomes
            // shore.
            const bool border = foreign(code(col, row - 1), own) || foreign(code(col - 1, row), own) ||
                                foreign(code(col + 1, row), own) || foreign(code(col, row + 1), own);
            if (own != kWater) {
                if (border) out = shifted(out, -10);
            } else if (border) {
                out = kShore;
            } else {
                // Shallows: water that is not shore but has land within two pixels each way,
                // diagonals included. Land two columns away lightens the pixel by 14; at three
                // columns it stays plain water.
                bool land_near = false;
                for (std::int32_t dy = -2; dy <= 2 && !land_near; ++dy)
                    for (std::int32_t dx = -2; dx <= 2 && !land_near; ++dx)
                        if (g.inside(col + dx, row + dy)) land_near = foreign(codes[g.at(col + dx, row + dy)], kWater);
                if (land_near) out = shifted(out, 14);
            }
            const std::size_t i = g.at(col, row) * 4;
            pixels[i] = channel(out.r);
            pixels[i + 1] = channel(out.g);
            pixels[i + 2] = channel(out.b);
            pixels[i + 3] = 255;
        }
}

// A plain block or row in one colour, clipped to the mask.
void plain(PictureCanvas& c, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) {
    // Both ends are inclusive. The loops visit the whole block and test each pixel, which suits
    // the few small shapes drawn this way; fill_rect clips first.
    for (std::int32_t row = y0; row <= y1; ++row)
        for (std::int32_t col = x0; col <= x1; ++col)
            if (paintable(c, col, row)) put(c, col, row, colour);
}

// None means the prop is not drawn as a roofed building, and paint_structure then leaves it out.
std::optional<std::uint32_t> roof_colour(PropKind::Variant v) {
    switch (v) {
        case PropKind::MarketStall: return pack(168, 64, 52);
        case PropKind::Lodge: return pack(118, 76, 52);
        case PropKind::Smithy: return pack(96, 88, 84);
        case PropKind::Apothecary: return pack(96, 122, 78);
        case PropKind::Cookhouse: return pack(150, 74, 50);
        case PropKind::WoodShed: return pack(128, 92, 56);
        default: return std::nullopt;
    }
}

// `a` is the left top corner and `b` the right bottom one in the world, so a.y is the larger y.
// Swapped, the rows would be reversed and fill_rect would draw nothing.
void paint_world_rect(PictureCanvas& c, const Mapper& m, Vec2 a, Vec2 b, std::uint32_t colour) {
    fill_rect(c, m.col(a.x), m.row(a.y), m.col(b.x), m.row(b.y), colour, RectStyle::Flat);
}

// Props with a fixed shape are drawn and return inside the switch. The others go on to the roof
// code, where those without a roof colour, such as trees, end.
void paint_structure(PictureCanvas& c, const Mapper& m, const shared::world::PropSpawn& prop) {
    const float x = prop.pos.x, y = prop.pos.y;
    switch (prop.kind.variant) {
        case PropKind::Well:
        case PropKind::Campfire:
        case PropKind::Forge: {
            const Colour colour = prop.kind.variant == PropKind::Well ? Colour{70, 110, 140} : Colour{230, 140, 50};
            // A block of two by two pixels, whose top left one holds the point 6 units above the
            // prop's position.
            const std::int32_t col = m.col(x), row = m.row(y + 6);
            plain(c, col, row, col + 1, row + 1, colour);
            return;
        }
        case PropKind::FenceH:
        case PropKind::Picket:
            // Both rows come from r.min.y, so each collider becomes a line one pixel high along
            // its lower edge, however deep it is.
            for (const Rect& r : shared::world::prop_colliders(prop.kind))
                plain(c, m.col(x + r.min.x), m.row(y + r.min.y), m.col(x + r.max.x), m.row(y + r.min.y), {92, 64, 40});
            return;
        // The offsets are world units from the prop's position: the bridge's deck is 216 wide and
        // spans 52 to 104 above it.
        case PropKind::Bridge: paint_world_rect(c, m, {x - 108, y + 104}, {x + 108, y + 52}, pack(140, 104, 64)); return;
        case PropKind::Dock: paint_world_rect(c, m, {x - 52, y + 78}, {x + 52, y + 6}, pack(140, 104, 64)); return;
        case PropKind::CaveEntrance:
            // The rock goes first and the dark mouth over it; in the other order the rock would
            // cover the mouth.
            paint_world_rect(c, m, {x - 90, y + 90}, {x + 90, y}, pack(104, 96, 84));
            paint_world_rect(c, m, {x - 16, y + 24}, {x + 16, y}, pack(16, 14, 14));
            return;
        default: break;
    }
    const auto colour = roof_colour(prop.kind.variant);
    if (!colour) return;
    const auto colliders = shared::world::prop_colliders(prop.kind);
    Rect u{};
    // The footprint is the smallest rectangle around the colliders, still relative to the prop's
    // position.
    if (!colliders.empty()) {
        u = colliders.front();
        for (const Rect& r : colliders) u = u.joined(r);
    }
    // The roof rises above the footprint by 0.6 of its depth. With min.y -20 and max.y 30 the
    // depth is 50 and the top 30 + 30 = 60, so the building is drawn 80 units high.
    const float top = u.max.y + 0.6f * (u.max.y - u.min.y);
    fill_rect(c, m.col(x + u.min.x), m.row(y + top), m.col(x + u.max.x), m.row(y + u.min.y), *colour, RectStyle::Roof);
}

// The radius is in picture pixels, but the lift is in world units and is added to the prop's y
// before scaling.
struct Dot {
    Colour colour;
    float radius = 0;
    float lift = 0;
};

// Trees are lifted by 28 units, which puts the dot above the foot of the tree, and low things by
// 6. None means the prop gets no dot.
std::optional<Dot> dot_of(PropKind::Variant v) {
    switch (v) {
        case PropKind::PineTree: return Dot{{40, 66, 40}, 2.6f, 28};
        case PropKind::OakTree: return Dot{{56, 88, 42}, 3.2f, 28};
        case PropKind::AutumnTree: return Dot{{150, 98, 42}, 2.8f, 28};
        case PropKind::Tree: return Dot{{62, 100, 46}, 3.0f, 28};
        case PropKind::DeadTree:
        case PropKind::DeadFruit: return Dot{{92, 80, 64}, 1.6f, 28};
        case PropKind::Bush: return Dot{{58, 92, 46}, 1.4f, 6};
        case PropKind::RockSmall: return Dot{{120, 116, 106}, 0.9f, 6};
        case PropKind::Boulder:
        case PropKind::Stalagmite: return Dot{{126, 122, 112}, 1.8f, 6};
        case PropKind::CrystalCluster: return Dot{{130, 190, 220}, 1.4f, 6};
        case PropKind::IronVein: return Dot{{150, 112, 90}, 1.4f, 6};
        case PropKind::Pebbles: return Dot{{128, 124, 114}, 0.7f, 6};
        case PropKind::MithrilGold: return Dot{{214, 176, 70}, 1.4f, 6};
        case PropKind::MithrilBlue: return Dot{{120, 176, 220}, 1.4f, 6};
        case PropKind::CrystalBlue: return Dot{{130, 190, 220}, 1.2f, 6};
        case PropKind::CrystalGreen: return Dot{{110, 200, 120}, 1.2f, 6};
        case PropKind::CrystalPurple: return Dot{{180, 120, 210}, 1.2f, 6};
        case PropKind::CrystalYellow: return Dot{{220, 196, 100}, 1.2f, 6};
        default: return std::nullopt;
    }
}

// Two passes: the shadow darkens what is there, then the body covers most of it, leaving a dark
// edge at the lower right. The centre stays fractional, so dots of one kind can differ by a pixel
// in outline.
void paint_dot(PictureCanvas& c, const Rect& area, Vec2 at, const Dot& dot) {
    const float cx = (at.x - area.min.x) * kScale;
    const float cy = (area.max.y - (at.y + dot.lift)) * kScale;
    // Rounded up, and the loops add one more for the shadow's shift: radius 2.6 gives n = 3 and
    // offsets from -4 to 4.
    const std::int32_t n = ceil_i32(dot.radius);
    const std::int32_t bx = shared::world::floor_i32(cx), by = shared::world::floor_i32(cy);
    const float r = dot.radius;
    // The shadow first, one pixel down and right, darkening what is there.
    for (std::int32_t dy = -(n + 1); dy <= n + 1; ++dy)
        for (std::int32_t dx = -(n + 1); dx <= n + 1; ++dx) {
            const std::int32_t col = bx + dx, row = by + dy;
            const float px = static_cast<float>(col) + 0.5f, py = static_cast<float>(row) + 0.5f;
            if (std::hypot(px - (cx + 1), py - (cy + 1)) > r || !paintable(c, col, row)) continue;
            const std::size_t i = Grid{c.width, c.height}.at(col, row) * 4;
            // Only the three colour bytes are darkened; alpha, the fourth, stays as it was.
            for (std::size_t k = 0; k < 3; ++k) c.pixels[i + k] = channel(c.pixels[i + k] - 22);
        }
    for (std::int32_t dy = -(n + 1); dy <= n + 1; ++dy)
        for (std::int32_t dx = -(n + 1); dx <= n + 1; ++dx) {
            const std::int32_t col = bx + dx, row = by + dy;
            const float px = static_cast<float>(col) + 0.5f, py = static_cast<float>(row) + 0.5f;
            const float d = std::hypot(px - cx, py - cy);
            if (d > r || !paintable(c, col, row)) continue;
            Colour out;
            // The outer 0.8 pixel is a dark rim, which is tested first and so wins over the light
            // on the upper left. A radius of 0.7 makes the limit -0.1, so such a dot is rim
            // throughout. With radius 3 the light starts where the two offsets add up to less than
            // -1.5.
            if (d > r - 0.8f)
                out = shifted(dot.colour, -26);
            else if ((px - cx) + (py - cy) < -0.5f * r)
                out = shifted(dot.colour, 26);
            else
                out = shifted(dot.colour, kNoise4[pixel_hash(col, row) & 3]);
            put(c, col, row, out);
        }
}

}  // namespace

// Unsigned arithmetic wraps by definition, so negative or large coordinates are fine. The shifts
// bring high bits down into the low ones, which are the bits the noise tables use.
std::uint32_t pixel_hash(std::int32_t col, std::int32_t row) {
    std::uint32_t h = static_cast<std::uint32_t>(col) * 374761393u ^ static_cast<std::uint32_t>(row) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    return h;
}

// Both corners are inclusive, and pixels outside the mask are left alone. The outline is 48 darker
// than the fill in both styles.
void fill_rect(PictureCanvas& canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
               std::uint32_t colour, RectStyle style) {
    if (y0 > y1 || x0 > x1) return;
    const Colour c = unpack(colour);
    // Summed in 64 bits, since two large rows could overflow 32.
    const std::int32_t mid = static_cast<std::int32_t>((static_cast<std::int64_t>(y0) + y1) / 2);
    // Clipped to the picture first, so a huge rectangle costs only what it covers.
    const std::int32_t r0 = std::max(y0, 0), r1 = std::min(y1, canvas.height - 1);
    const std::int32_t c0 = std::max(x0, 0), c1 = std::min(x1, canvas.width - 1);
    for (std::int32_t j = r0; j <= r1; ++j)
        for (std::int32_t k = c0; k <= c1; ++k) {
            if (!paintable(canvas, k, j)) continue;
            // Edges are compared with the corners as given, not the clipped ones, so a rectangle
            // cut off by the picture gets no false outline there. A roof from row 10 to 20 has
            // outlines at 10 and 20, lighter rows 11 to 14, its ridge at 15 and the plain colour
            // from 16 to 19. The ridge caps channels at 225 before adding 30, so they end at 255
            // at most.
            Colour out = c;
            if (j == y0 || j == y1 || k == x0 || k == x1)
                out = shifted(c, -48);
            else if (style == RectStyle::Roof && j == mid)
                out = {std::min(c.r, 225) + 30, std::min(c.g, 225) + 30, std::min(c.b, 225) + 30};
            else if (style == RectStyle::Roof && j < mid)
                out = shifted(c, 14);
            put(canvas, k, j, out);
        }
}

// The order matters: codes first, then the mask and the ground colours made from them, then
// structures and dots on top.
Painted paint_region(const shared::world::WorldMap& world, const Rect& bounds) {
    const Rect area = Rect::from_corners({bounds.min.x - kPictureMargin, bounds.min.y - kPictureMargin},
                                         {bounds.max.x + kPictureMargin, bounds.max.y + kPictureMargin});
    // Rounded up, so a last partial pixel is kept. The lower limit of 0 keeps the sizes computed
    // below from a negative number.
    const Grid g{std::max(0, ceil_i32((area.max.x - area.min.x) * kScale)),
                 std::max(0, ceil_i32((area.max.y - area.min.y) * kScale))};
    const std::size_t count = static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h);
    std::vector<std::uint8_t> codes(count, kOutside);
    std::vector<std::uint8_t> pixels(count * 4, 0);
    paint_ground(world, bounds, area, g, codes);
    std::vector<std::uint8_t> mask(count);
    // Structures and dots paint only where this is 1. That keeps props of neighbouring regions
    // out, although the loops below go through the whole map's props.
    for (std::size_t i = 0; i < count; ++i) mask[i] = codes[i] != kOutside ? 1 : 0;
    colour_ground(g, codes, pixels);
    PictureCanvas canvas{pixels, mask, g.w, g.h};
    const Mapper m{area};
    // Two passes over the props, so dots lie over structures whatever their order in the list.
    // Within a pass a later prop covers an earlier one.
    for (const auto& prop : world.props) paint_structure(canvas, m, prop);
    for (const auto& prop : world.props)
        if (const auto dot = dot_of(prop.kind.variant)) paint_dot(canvas, area, prop.pos, *dot);
    return {std::move(pixels), area, static_cast<std::uint32_t>(g.w), static_cast<std::uint32_t>(g.h)};
}

// Cheap when nothing changed: it compares the region's bounds with those of the last picture and
// returns. Without a world or a local player the existing picture is left as it is.
void paint_picture(engine::OptRes<shared::world::WorldMap> world, LocalAt players,
                   engine::OptRes<MapPicture> picture, engine::ResMut<engine::Assets<engine::Image>> images,
                   engine::Commands commands) {
    if (!world) return;
    const auto at = local_at(players);
    if (!at) return;
    const Rect bounds = world->region_bounds(at->x, at->y);
    // Moving within a region leaves the bounds equal and paints nothing; crossing into another
    // region, or a change to the world, paints anew.
    if (picture && picture->bounds == bounds && !world.is_changed()) return;
    // The old image is removed when it is replaced, or one would stay behind for each region
    // visited.
    if (picture) images->remove(picture->image);
    Painted painted = paint_region(*world, bounds);
    engine::Image image = engine::Image::rgba8(painted.width, painted.height, std::move(painted.pixels));
    image.keep_cpu = false;
    const engine::Handle<engine::Image> handle = images->add(std::move(image));
    // The bounds are what the next call compares with; the area, which is larger by the margin, is
    // what update_full_map needs to turn world points into picture pixels.
    commands.insert_resource(MapPicture{handle, painted.area, bounds});
}

}  // namespace client::minimap
