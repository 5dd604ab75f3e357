// The interface art catalogue: how each of the 41 images is painted.
//
// Sections: frames and panels; small pieces (bars, scroll parts, gem); translucent ornaments
// (net, cobweb); icons (gear, layered glyphs); the whole set.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "client/ui_kit/ui_paint.hpp"

namespace client::ui_paint {

// Entry i must name the picture that ArtSet::at(i) returns, so a new image goes into the field
// list, fields() and this table at the same position. A surplus name fails to compile, but a
// missing one only leaves an empty string at the end.
const std::array<std::string_view, ART_COUNT> ART_NAMES{
    "window_frame",   "button_plate",     "section_panel",      "bar_trough",   "close_small",
    "close_button",   "header_bar",       "slot_38",            "slot_38_gold", "slot_30",
    "slot_30_gold",   "slot_27",          "slot_27_gold",       "dark_plate",   "plated_inset",
    "inset_panel",    "iron_frame",       "bronze_frame",       "plain_panel",  "scroll_track",
    "scroll_thumb",   "gem",              "net",                "banner_long",  "banner_short",
    "cobweb",         "icon_chest",       "icon_small_chest",   "icon_helmet",  "icon_pouch",
    "icon_stone",     "icon_gear",        "icon_sword",         "icon_shield",  "icon_heart",
    "icon_boot",      "icon_pouch_alt",   "icon_scroll",        "icon_backpack",
    "icon_blue_backpack", "icon_treasure"};

namespace {

// Per-pixel painting by position: f(x, y, mx, my, ring) over a new w x h canvas, where mx and my
// are the distances to the nearest vertical and horizontal edges.
template <class F>
Canvas paint_by_ring(std::int32_t w, std::int32_t h, F f) {
    // The canvas starts transparent, so a pixel that f does not write stays see-through. Painters
    // use this for cut corners and for rings that a later pass fills.
    Canvas canvas(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t mx = std::min(x, w - 1 - x), my = std::min(y, h - 1 - y);
            f(canvas, x, y, mx, my, std::min(mx, my));
        }
    return canvas;
}

// ---- frames and panels -----------------------------------------------------------------------

// The window body: wooden border, iron band, dark centre, L-shaped corner plates with studs.
Canvas window_frame() {
    // Built from the bottom up: rings of wood and fill, then the iron band, the corner plates and
    // the studs. Each step overwrites the one before, so the order matters. Rings 10 and 11 are
    // skipped in this pass and belong to the band.
    constexpr std::int32_t N = 64;
    Canvas canvas = paint_by_ring(N, N, [](Canvas& c, std::int32_t x, std::int32_t y,
                                           std::int32_t mx, std::int32_t my, std::int32_t r) {
        if (r == 0 || r == 9 || r == 12) {
            c.put(x, y, OUTLINE);
        } else if (r == 13) {
            c.put(x, y, {22, 19, 17});
        } else if (r >= 1 && r <= 8) {
            // The plank runs along the nearer edge.
            c.put(x, y, mx < my ? plank_colour(y, r - 1) : plank_colour(x, r - 1));
        } else if (r >= 14) {
            // One pixel in nine is lighter (36), one darker (27) and the rest 31. The offsets of 3
            // and 5 give a slightly warm grey, (31, 28, 26) for most pixels.
            const std::uint32_t k = noise_hash(x, y, 3) % 9;
            const std::int32_t v = k == 1 ? 27 : k == 0 ? 36 : 31;
            c.put(x, y, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v - 3),
                         static_cast<std::uint8_t>(v - 5)});
        }
    });
    // Covers rings 10 and 11 right round the window. Its outline falls on rings 9 and 12, which
    // already have that colour.
    const auto band = [](std::int32_t x, std::int32_t y) {
        const std::int32_t r = ring(x, y, N, N);
        return x >= 0 && y >= 0 && x < N && y < N && (r == 10 || r == 11);
    };
    paint_shaded(canvas, band, IRON, 5);

    // The union of a 13 x 9 and a 9 x 13 block in each corner makes the L. The far end of each arm
    // loses its two corner pixels, such as (12, 0) and (12, 8), which rounds it. Using mx and my
    // gives all four corners from one test.
    const auto plate = [](std::int32_t x, std::int32_t y) {
        // Without this check mx = -1 would pass both tests and the plate would continue beyond the
        // canvas.
        if (x < 0 || y < 0 || x >= N || y >= N) return false;
        const std::int32_t mx = std::min(x, N - 1 - x), my = std::min(y, N - 1 - y);
        const bool wide = mx <= 12 && my <= 8 && !((my == 0 || my == 8) && mx == 12);
        const bool tall = mx <= 8 && my <= 12 && !((mx == 0 || mx == 8) && my == 12);
        return wide || tall;
    };
    // Runs over the finished wood and band, so the dark line cuts the plate out from both.
    outline_around(canvas, plate);
    // The border keeps its outline but still counts as plate, so the plate's outer rows are
    // not lit.
    for (std::int32_t y = 1; y <= N - 2; ++y)
        for (std::int32_t x = 1; x <= N - 2; ++x)
            if (plate(x, y)) canvas.put(x, y, bevel_colour(x, y, plate, IRON, 9));

    // One stud sits in the bend of the L and one in each arm. The mirrored position is 62 - x, not
    // 63 - x, because a stud is two pixels wide: 3 covers 3 and 4, and 59 covers 59 and 60.
    for (const auto& [x, y] : {std::pair{3, 3}, {9, 3}, {3, 9}}) {
        paint_stud(canvas, x, y);
        paint_stud(canvas, 62 - x, y);
        paint_stud(canvas, x, 62 - y);
        paint_stud(canvas, 62 - x, 62 - y);
    }
    return canvas;
}

Canvas section_panel() {
    return paint_by_ring(24, 24, [](Canvas& c, std::int32_t x, std::int32_t y, std::int32_t mx,
                                    std::int32_t my, std::int32_t r) {
        // Leaves three pixels transparent in each corner: the corner itself and its two neighbours
        // along the edges.
        if (mx + my < 2) return;  // cut corners
        if (r == 0) c.put(x, y, OUTLINE);
        else if (r == 1) c.put(x, y, {44, 41, 39});
        else if (r == 2) c.put(x, y, {18, 16, 14});
        else put_grain(c, x, y, {24, 22, 20}, 31);
    });
}

Canvas plated_inset() {
    constexpr std::int32_t N = 24;
    Canvas canvas = paint_by_ring(N, N, [](Canvas& c, std::int32_t x, std::int32_t y,
                                           std::int32_t, std::int32_t, std::int32_t r) {
        // Rings 0 to 3 are left for the iron pass, which paints the band, the plates and the
        // outlines beside them.
        if (r == 4) c.put(x, y, {16, 14, 13});
        else if (r >= 5) put_grain(c, x, y, {22, 20, 19}, 71);
    });
    const auto iron = [](std::int32_t x, std::int32_t y) {
        // The plate test would accept negative distances, so without this check the plates would
        // run on past the canvas and their outer edge would not be lit.
        if (x < 0 || y < 0 || x >= N || y >= N) return false;
        const std::int32_t mx = std::min(x, N - 1 - x), my = std::min(y, N - 1 - y);
        const std::int32_t r = std::min(mx, my);
        // An L-shaped plate in each corner, joined by a band on rings 1 and 2. The plates reach
        // ring 0 and the band does not, so the canvas edge is iron at the corners and outline
        // between them.
        return (mx <= 7 && my <= 4) || (mx <= 4 && my <= 7) || r == 1 || r == 2;
    };
    paint_shaded(canvas, iron, IRON, 73);
    // Single-pixel rivets, two pixels in from each edge: 21 is 24 - 1 - 2. They follow the shading
    // so that it does not cover them.
    for (const auto& [x, y] : {std::pair{2, 2}, {21, 2}, {2, 21}, {21, 21}})
        canvas.put(x, y, BRASS.highlight);
    return canvas;
}

Canvas inset_panel() {
    return paint_by_ring(24, 24, [](Canvas& c, std::int32_t x, std::int32_t y, std::int32_t mx,
                                    std::int32_t my, std::int32_t r) {
        if (mx + my < 2) return;
        // The pixel at (1, 1) is drawn as outline too. With the three corner pixels cut away it
        // would otherwise lie open, and the border line would have a gap on the diagonal.
        if (r == 0 || r == 2 || (mx == 1 && my == 1)) c.put(x, y, OUTLINE);
        else if (r == 1) c.put(x, y, x == 1 || y == 1 ? IRON.highlight : IRON.base);
        else if (r == 3) c.put(x, y, {25, 21, 19});
        else c.put(x, y, {31, 27, 25});
    });
}

Canvas plain_panel() {
    return paint_by_ring(23, 23, [](Canvas& c, std::int32_t x, std::int32_t y, std::int32_t mx,
                                    std::int32_t my, std::int32_t r) {
        // The border is brighter within four pixels of a corner, where both distances are below 4.
        if (r == 0) c.put(x, y, std::max(mx, my) < 4 ? Rgb{66, 60, 54} : Rgb{42, 38, 35});
        else c.put(x, y, mx + my <= 3 ? Rgb{52, 47, 43} : Rgb{27, 25, 23});
    });
}

// ---- small pieces ----------------------------------------------------------------------------

// A sunken trough: dark at the top and left, lit at the bottom and right.
Canvas bar_trough() {
    return paint_by_ring(16, 16, [](Canvas& c, std::int32_t x, std::int32_t y, std::int32_t mx,
                                    std::int32_t my, std::int32_t r) {
        // Ring 1 is lit at the top left and ring 2 the other way round. That reversal is what
        // makes the inside look sunken, so the two must stay opposite. The four corner pixels of
        // ring 2 take the base tone, because light and dark sides meet there.
        if (r == 0 || r == 3) c.put(x, y, OUTLINE);
        else if (r == 1) c.put(x, y, x == 1 || y == 1 ? IRON.highlight : IRON.shadow);
        else if (r == 2)
            c.put(x, y, mx == 2 && my == 2       ? IRON.base
                        : x == 2 || y == 2 ? IRON.shadow
                                           : IRON.highlight);
        else if (r == 4) c.put(x, y, {16, 14, 12});
        else c.put(x, y, {24, 22, 20});
    });
}

// Wood between two iron end caps that carry a stud each.
Canvas header_bar() {
    // With nine rows, y - 1 runs over 0..6 for the wood, inside the 0..7 that plank_colour needs.
    // The plank joint at x = 14 falls within the wood and stays visible.
    constexpr std::int32_t W = 24, H = 9;
    Canvas canvas(W, H);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 5; x <= 18; ++x) {
            if (y == 0 || y == H - 1 || x == 5 || x == 18) canvas.put(x, y, OUTLINE);
            else canvas.put(x, y, plank_colour(x, y - 1));
        }
    // The caps fill columns 0..4 and 19..23 from top to bottom. They take only the fill pass,
    // since the wood already carries dark lines at columns 5 and 18. The test is false beyond the
    // canvas, so the outer edges still get their highlight and shadow.
    for (const std::int32_t left : {0, 19}) {
        const auto cap = [left](std::int32_t x, std::int32_t y) {
            return x >= left && x < left + 5 && y >= 0 && y < H;
        };
        bevel_fill(canvas, cap, IRON, 121);
    }
    // Columns 1 and 21 are mirror images for a stud two pixels wide in a width of 24. The studs go
    // on last, over the shaded caps.
    paint_stud(canvas, 1, 3);
    paint_stud(canvas, 21, 3);
    return canvas;
}

Canvas scroll_track() {
    return paint_by_ring(6, 12, [](Canvas& c, std::int32_t x, std::int32_t y, std::int32_t,
                                   std::int32_t, std::int32_t r) {
        // In a width of 6, r reaches only 2, so the last colour fills a channel two pixels wide.
        c.put(x, y, r == 0 ? OUTLINE : r == 1 ? Rgb{44, 41, 39} : Rgb{18, 16, 15});
    });
}

Canvas scroll_thumb() {
    return paint_by_ring(6, 12, [](Canvas& c, std::int32_t x, std::int32_t y, std::int32_t,
                                   std::int32_t, std::int32_t r) {
        // The same 6 x 12 size and rings as the track, but ring 1 is lit at the top left, so the
        // piece looks raised.
        if (r == 0) c.put(x, y, OUTLINE);
        else if (r == 1) c.put(x, y, x == 1 || y == 1 ? IRON.highlight : IRON.shadow);
        else c.put(x, y, IRON.base);
    });
}

Canvas gem() {
    // A diamond of radius 3 needs 2 * 3 + 1 = 7 pixels. Its members reach rows and columns 1 to 5,
    // which leaves the outermost ones for the outline.
    Canvas canvas(7, 7);
    paint_diamond(canvas, BRASS, 93, 3);
    return canvas;
}

// ---- translucent ornaments -------------------------------------------------------------------

Canvas net() {
    constexpr std::int32_t W = 76, H = 148;
    Canvas canvas(W, H);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            // d is a diamond-shaped distance scaled to the canvas: 0 at the centre and 1 on the
            // lines joining the middles of the edges. Everything beyond 1 stays transparent.
            const float d = std::abs(static_cast<float>(x) - 37.5f) / 38.0f +
                            std::abs(static_cast<float>(y) - 73.5f) / 74.0f;
            if (d > 1.0f) continue;
            // The tests run from the rim inwards and the first match wins, so the mesh does not
            // cross the border lines. Alpha falls from 230 at the rim to 200 on the inner line and
            // 170 on the mesh; pixels that match nothing are holes.
            if (d > 0.965f) canvas.put(x, y, {70, 60, 52}, 230);
            else if (d >= 0.9f && d < 0.93f) canvas.put(x, y, {58, 50, 44}, 200);
            else if ((x + y) % 12 == 0 || (((x - y) % 12) + 12) % 12 == 0)
                canvas.put(x, y, {52, 45, 40}, 170);
        }
    // Two small opaque diamonds replace the tips of the net. With s < 4 they reach three pixels
    // each way, so rows 0..6 and 141..147 just fit the height of 148.
    for (const std::int32_t cy : {3, 144})
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                const std::int32_t s = std::abs(x - 38) + std::abs(y - cy);
                if (s < 4) canvas.put(x, y, s == 3 ? OUTLINE : Rgb{86, 74, 62});
            }
    return canvas;
}

// Spokes and sagging threads hung from the top-right corner.
Canvas cobweb() {
    constexpr std::int32_t N = 20;
    Canvas canvas(N, N);
    for (std::int32_t y = 0; y < N; ++y)
        for (std::int32_t x = 0; x < N; ++x) {
            // Distances are measured from (19.5, 0.5). dx grows to the left and dy downwards, so
            // an angle of 0 runs along the top edge and 90 points straight down.
            const float dx = 19.5f - static_cast<float>(x);
            const float dy = static_cast<float>(y) - 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Converted to degrees to match the spoke angles below.
            const float a = std::atan2(dy, dx) * 57.29578f;
            bool spoke = false, thread = false;
            for (const float angle : {8.0f, 30.0f, 52.0f, 78.0f})
                spoke = spoke || std::abs(a - angle) * 0.017453292f * std::max(r, 1.0f) < 0.5f;
            // The sine shifts the thread's radius with the angle: nothing at 0 degrees, a full
            // pixel outwards near 39, where a / 25 is about 1.57, and less again after that. This
            // bends the threads away from plain arcs.
            for (const float radius : {6.0f, 11.0f, 16.0f})
                thread = thread || std::abs(r - radius - std::sin(a / 25.0f)) < 0.45f;
            // Cuts the web off at 19 pixels from its corner.
            if (r >= 19.0f || !(spoke || thread)) continue;
            // Where a spoke and a thread cross, the spoke's stronger alpha is used.
            canvas.put(x, y, {150, 144, 136}, spoke ? 110 : 80);
        }
    return canvas;
}

// ---- icons -----------------------------------------------------------------------------------

// A cog of eight teeth around a hub hole.
Canvas icon_gear() {
    Canvas canvas(14, 14);
    const auto cog = [](std::int32_t x, std::int32_t y) {
        // The centre 6.5 lies between pixels 6 and 7, so the cog is symmetric in a width of 14.
        const float dx = static_cast<float>(x) - 6.5f, dy = static_cast<float>(y) - 6.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Pixels of the hole are not members but all touch the cog, so the outline pass turns the
        // hole dark instead of leaving it transparent.
        if (r <= 1.8f) return false;
        // Turns the angle into tooth units, eight to a full circle. The offset of 0.25 puts angle
        // 0 inside a tooth, so teeth point along the axes.
        const float v = std::atan2(dy, dx) / 6.2831855f * 8.0f + 0.25f;
        // trunc keeps the sign, so t is negative for negative v. Adding 1 brings it into the same
        // 0..1 range: v = -0.3 gives t = 0.7.
        float t = v - std::trunc(v);
        if (t < 0.0f) t += 1.0f;
        // The first 45 percent of each unit is tooth, the rest is gap. A tooth pixel on the axis
        // lies at most 5.5 from the centre, so the outermost rows and columns stay free for the
        // outline.
        return t < 0.45f ? r < 6.0f : r < 4.6f;
    };
    paint_shaded(canvas, cog, STEEL, 210);
    return canvas;
}

// The span only refers to the caller's list, which lives until the call is over. The returned
// canvas holds pixels and keeps no reference to the rows.
Canvas glyph(std::initializer_list<GlyphLayer> layers) {
    return paint_glyph(std::span<const GlyphLayer>(layers.begin(), layers.size()));
}

// The layers go from back to front: wood, iron straps, gold. Empty strings push the gold down to
// row 4, where it covers the middle of the cross band. Sixteen columns and twelve rows give an 18
// x 14 canvas.
Canvas icon_chest() {
    return glyph({
        {WOOD, {"...##########...", ".##############.", "################", "################",
                "################", "################", "################", "################",
                "################", "################", "################", "################"}},
        {IRON, {"...##......##...", ".###........###.", "..##........##..", "..##........##..",
                "################", "################", "..##........##..", "..##........##..",
                "..##........##..", "..##........##..", "..##........##..", "################"}},
        {GOLD, {"", "", "", "", "......####......", "......####......", "......####......",
                "......####......"}},
    });
}

// The iron band is a single row, so the pixel above each of its cells is outside the shape and the
// whole band takes the highlight. Its outline darkens the wood in the rows above and below.
Canvas icon_small_chest() {
    return glyph({
        {WOOD, {".########.", "##########", "##########", "##########", "##########",
                "##########", "##########", "##########"}},
        {IRON, {"", "", "", "##########"}},
        {GOLD, {"", "", "....##....", "....##....", "....##...."}},
    });
}

// One layer is enough: the gaps in the lower rows touch steel on some side, so the outline pass
// paints them dark and they read as openings.
Canvas icon_helmet() {
    return glyph({
        {STEEL, {"...######...", ".##########.", "############", "############", "############",
                 "###......###", "###..##..###", "###..##..###", ".##..##..##.", "..#..##..#.."}},
    });
}

// The brass row is outlined over the leather, which turns the narrow row above it entirely dark
// and covers most of the row below.
Canvas icon_pouch() {
    return glyph({
        {LEATHER, {"..######..", "...####...", "..######..", ".########.", "##########",
                   "##########", "##########", "##########", ".########."}},
        {BRASS, {"", "", "..######.."}},
    });
}

Canvas icon_stone() {
    return glyph({
        {STONE, {"....####....", "..#######...", ".#########..", "###########.", "############",
                 "############", ".##########.", "..########.."}},
    });
}

// The leather layer is the tallest with 11 rows, so it sets the canvas height. Gold follows steel
// so that its outline closes off the lower end of the blade.
Canvas icon_sword() {
    return glyph({
        {STEEL, {"..........##", ".........###", "........###.", ".......###..", "......###...",
                 ".....###....", "....###....."}},
        {GOLD, {"", "", "", "", "", "..##........", "..###.......", "...###......",
                "....##......"}},
        {LEATHER, {"", "", "", "", "", "", "", "", "..##........", ".##.........",
                   "##.........."}},
    });
}

// The iron strip is two columns wide, so it has no base tone: the left column is highlight and the
// right one shadow, apart from its lit top pixel.
Canvas icon_shield() {
    return glyph({
        {STEEL, {"##########", "##########", "##########", "##########", "##########",
                 ".########.", ".########.", "..######..", "...####...", "....##...."}},
        {IRON, {"", "....##....", "....##....", "....##....", "....##....", "....##....",
                "....##...."}},
    });
}

// The single empty cell in the second row has red on both sides and becomes outline, which deepens
// the notch.
Canvas icon_heart() {
    return glyph({
        {RED, {".###...###.", "#####.#####", "###########", "###########", ".#########.",
               "..#######..", "...#####...", "....###....", ".....#....."}},
    });
}

// Bronze covers the same cells as the top two leather rows, and its outline draws the dark line
// below them on the third.
Canvas icon_boot() {
    return glyph({
        {LEATHER, {".#####.....", ".#####.....", ".#####.....", ".#####.....", ".######....",
                   ".########..", ".##########", "###########", "###########"}},
        {BRONZE, {".#####.....", ".#####....."}},
    });
}

// Rows made only of dots act exactly like empty strings. The 2 x 2 red patch shows three highlight
// pixels and one shadow, since the highlight test comes first.
Canvas icon_scroll() {
    return glyph({
        {PARCHMENT, {"####.....####", "#############", "#############", "#############",
                     "#############", "#############", "#############", "#############",
                     "#############", "....#####...."}},
        {PARCHMENT_DARK, {".............", "....#####....", "....#####....", "....#####....",
                          "....#####....", "....#####....", "....#####....", "....#####....",
                          "....#####....", "....#####...."}},
        {RED, {".............", ".............", ".............", "..........##.",
               "..........##.", ".............", ".............", ".............",
               ".............", "............."}},
    });
}

// Both backpacks share one outline; only the palettes differ.
Canvas backpack(const Palette& body, const Palette& flap) {
    // The body palette is used twice. The second time it lies over the first in the same colours
    // and is set apart only by its own outline and bevel.
    return glyph({
        {body, {"....######....", "...##....##...", "..##########..", ".############.",
                "##############", "##############", "##############", "##############",
                "##############", "##############", "##############", "##############",
                ".############."}},
        {flap, {"", "", "..##########..", ".############.", ".############.", "..##########..",
                "....######...."}},
        {body, {"", "", "", "", "", "", "", "", "...########...", "...########...",
                "...########...", "...########..."}},
        {BRASS, {"", "", "", "", "", "......##......", "......##......"}},
    });
}

// The layer order hides parts on purpose of the stacking: the outline of the second wood layer
// covers row 10 and that of the blue layer covers row 6, so of the five ice rows only 7 to 9
// remain visible.
Canvas icon_treasure() {
    return glyph({
        {WOOD, {"", "", "", "", "", "", ".##........##.", ".##........##.", ".##........##.",
                ".##........##.", ".##........##."}},
        {ICE, {"", "", "", "", "", "", "....######....", "...########...", "....######....",
               ".....####.....", "......##......"}},
        {WOOD, {"", "", "", "", "", "", "", "", "", "", "", "##############", "##############",
                ".############."}},
        {BLUE_DARK, {"..##########..", ".############.", "##############", "##############",
                     "##############", ".##..##..##..#"}},
    });
}

}  // namespace

// ---- the whole set ---------------------------------------------------------------------------

ArtSet<Canvas> paint_art() {
    constexpr Rgb SLOT_FILL{24, 22, 20}, GOLD_SLOT_FILL{42, 33, 20};
    // Every field starts as a 0 x 0 canvas, so each one needs an assignment below. Their order is
    // free, because the fields are set by name and no painter depends on another's result.
    ArtSet<Canvas> art;
    art.window_frame = window_frame();
    art.button_plate = paint_studded_plate({36, 31, 29});
    art.section_panel = section_panel();
    art.bar_trough = bar_trough();
    art.close_small = paint_close(16);
    art.close_button = paint_close(20);
    art.slot_38 = paint_slot(38, IRON, SLOT_FILL);
    // The gold slots differ from the iron ones only in palette and fill. Shape and noise seeds are
    // the same, so swapping one picture for the other does not move a pixel of the frame.
    art.slot_38_gold = paint_slot(38, GOLD, GOLD_SLOT_FILL);
    art.slot_30 = paint_slot(30, IRON, SLOT_FILL);
    art.slot_30_gold = paint_slot(30, GOLD, GOLD_SLOT_FILL);
    art.slot_27 = paint_slot(27, IRON, SLOT_FILL);
    art.slot_27_gold = paint_slot(27, GOLD, GOLD_SLOT_FILL);
    // The same plate as button_plate with a darker fill.
    art.dark_plate = paint_studded_plate({26, 23, 22});
    art.plated_inset = plated_inset();
    art.inset_panel = inset_panel();
    art.iron_frame = paint_cornered_frame(IRON, {25, 23, 22});
    art.bronze_frame = paint_cornered_frame(BRONZE, {38, 31, 25});
    art.plain_panel = plain_panel();
    art.scroll_track = scroll_track();
    art.scroll_thumb = scroll_thumb();
    art.gem = gem();
    art.net = net();
    // The arguments are width, height, amplitude and seed. An amplitude of 9 on a height of 56
    // ends the columns between rows 46 and 54; the short banner ends between 10 and 14.
    art.banner_long = paint_banner(16, 56, 9, 101);
    art.banner_short = paint_banner(12, 16, 5, 111);
    art.cobweb = cobweb();
    art.header_bar = header_bar();
    art.icon_chest = icon_chest();
    art.icon_small_chest = icon_small_chest();
    art.icon_helmet = icon_helmet();
    art.icon_pouch = icon_pouch();
    art.icon_stone = icon_stone();
    art.icon_gear = icon_gear();
    art.icon_sword = icon_sword();
    art.icon_shield = icon_shield();
    art.icon_heart = icon_heart();
    art.icon_boot = icon_boot();
    // Painted with the same function as icon_pouch, so the two pictures are equal but still get a
    // handle each.
    art.icon_pouch_alt = icon_pouch();
    art.icon_scroll = icon_scroll();
    art.icon_backpack = backpack(LEATHER, BRONZE);
    art.icon_blue_backpack = backpack(BLUE, BLUE_DARK);
    art.icon_treasure = icon_treasure();
    return art;
}

void paint_kit(engine::ResMut<engine::Assets<engine::Image>> images, engine::Commands commands) {
    ArtSet<Canvas> canvases = paint_art();
    UiArt art;
    // Both sets are addressed through the same slot table, so each handle lands in the field its
    // canvas came from. The move hands over the pixels, and `canvases` must not be read
    // afterwards.
    for (std::size_t i = 0; i < ART_COUNT; ++i)
        art.at(i) = to_image(*images, std::move(canvases.at(i)));
    commands.insert_resource(std::move(art));
}

}  // namespace client::ui_paint
