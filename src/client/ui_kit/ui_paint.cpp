// The painting toolkit: canvas, noise, plank wood and the shape and family painters. Shape tests
// run in single precision, one rounding per operation (this file is built without contraction),
// so a shape's pixels never depend on the compiler.
//
// Sections: canvas; primitives; shapes; families (glyph, banner, frame, slot, close, plate).
#include "client/ui_kit/ui_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace client::ui_paint {

namespace {

// C++ division truncates toward zero, which would make the cells on both sides of 0 share one
// index. Rounding down keeps them equally wide: floor_div(-1, 2) has q = 0 and remainder -1, the
// signs differ, so the result is -1. b must not be zero.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
    const std::int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0..b - 1 even when a is negative: floor_mod(-14, 18) is 4,
// where plain % gives -14.
std::int32_t floor_mod(std::int32_t a, std::int32_t b) { return a - floor_div(a, b) * b; }

// The clamp has to come before the narrowing cast; otherwise 271 would wrap to 15 and a highlight
// would turn dark.
std::uint8_t clamp_channel(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// ---- canvas --------------------------------------------------------------------------------

Canvas::Canvas(std::int32_t w, std::int32_t h)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

// A write replaces the whole pixel, alpha included, with no blending. The order of passes
// therefore decides what is seen.
void Canvas::put(std::int32_t x, std::int32_t y, Rgb colour, std::uint8_t alpha) {
    if (!contains(x, y)) return;
    pixels[static_cast<std::size_t>(x + y * width)] = {colour.r, colour.g, colour.b, alpha};
}

// The span borrows the canvas's storage, so it holds only while the canvas lives and `pixels` is
// not resized.
std::span<const std::uint8_t> Canvas::bytes() const {
    static_assert(sizeof(Rgba) == 4 && alignof(Rgba) == 1);
    return {reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 4};
}

// ---- primitives ----------------------------------------------------------------------------

std::uint32_t noise_hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // The casts come before the products because unsigned arithmetic wraps by definition, while
    // signed overflow is undefined.
    std::uint32_t v = (static_cast<std::uint32_t>(x) * 0x165667B1u) ^
                      (static_cast<std::uint32_t>(y) * 0x27D4EB2Fu) ^ (seed * 0x85EBCA77u);
    // The shifts carry high bits into the low ones, which matter because callers keep only a small
    // remainder such as % 13 or % 9. Changing a constant here changes the speckle of every picture
    // that uses the noise.
    v ^= v >> 13;
    v *= 0x4BF19F61u;
    v ^= v >> 16;
    return v;
}

Rgb lighten(Rgb colour, std::int32_t delta) {
    return {clamp_channel(colour.r + delta), clamp_channel(colour.g + delta),
            clamp_channel(colour.b + delta)};
}

// IRON.base (74, 69, 63) becomes (92, 87, 81) on remainder 0 and (62, 57, 51) on 1 or 2; the other
// ten remainders keep it.
Rgb base_noise(Rgb base, std::int32_t x, std::int32_t y, std::uint32_t seed) {
    switch (noise_hash(x, y, seed) % 13) {
        case 0: return lighten(base, 18);
        case 1:
        case 2: return lighten(base, -12);
        default: return base;
    }
}

void put_grain(Canvas& canvas, std::int32_t x, std::int32_t y, Rgb colour, std::uint32_t seed) {
    switch (noise_hash(x, y, seed) % 9) {
        case 0: colour = lighten(colour, 5); break;
        case 1: colour = lighten(colour, -4); break;
        default: break;
    }
    canvas.put(x, y, colour);
}

// Highlight and shadow sit on the diagonal, so a stud is lit from the top left like the bevels.
// Paint it after the surface below is shaded, or that pass overwrites it.
void paint_stud(Canvas& canvas, std::int32_t x, std::int32_t y) {
    canvas.put(x, y, BRASS.highlight);
    canvas.put(x + 1, y, BRASS.base);
    canvas.put(x, y + 1, BRASS.base);
    canvas.put(x + 1, y + 1, BRASS.shadow);
}

// `b` indexes ROW_SHADE unchecked, so a caller must keep it in 0..7; `a` may be negative.
Rgb plank_colour(std::int32_t a, std::int32_t b) {
    static constexpr std::array<std::int32_t, 8> ROW_SHADE{16, 8, 2, 6, -2, 4, -8, -18};
    static constexpr std::array<std::int32_t, 7> GRAIN{0, 0, -16, -10, -6, 12, 0};
    // Planks are 18 pixels long; the first joint falls at a = 14.
    const std::int32_t c = floor_mod(a - 14, 18);
    // The joint is tested first so that it cuts through all eight rows: a dark line at a = 14, a
    // lit edge at 15, then again at 32 and 33.
    if (c == 0) return {30, 21, 16};
    if (c == 1) return {78, 59, 47};
    std::int32_t d = ROW_SHADE[static_cast<std::size_t>(b)];
    // Halving both coordinates gives the four pixels of a cell one hash. Rows 0 and 7 are
    // excluded, so a knot at b = 1 or b = 6 shows only one of its two rows.
    if (b >= 1 && b <= 6 && noise_hash(floor_div(a, 2), floor_div(b, 2), 17) % 23 == 0)
        return {36, 17, 5};  // a knot, 2 x 2 cells
    // Hashing with x = 0 gives each row a single streak length of 2 to 6 pixels.
    const auto run = static_cast<std::int32_t>(noise_hash(0, b, 7) % 5) + 2;
    // Pixels of one run share a GRAIN entry: with run = 4, a = 8..11 all hash cell 2.
    d += GRAIN[noise_hash(floor_div(a, run), b, 11) % 7];
    return {clamp_channel(66 + d), clamp_channel(47 + d), clamp_channel(35 + d)};
}

// ---- shapes --------------------------------------------------------------------------------

void paint_disc(Canvas& canvas, const Palette& palette, std::uint32_t seed, std::int32_t size,
                float radius) {
    // Distances are taken from pixel centres, hence the 0.5. The test ignores the canvas bounds,
    // so a disc that runs past the edge is not outlined or bevelled there.
    const float c = static_cast<float>(size) * 0.5f;
    const float r = radius + 0.2f;
    const auto member = [c, r](std::int32_t x, std::int32_t y) {
        const float dx = static_cast<float>(x) + 0.5f - c;
        const float dy = static_cast<float>(y) + 0.5f - c;
        return r >= std::sqrt(dx * dx + dy * dy);
    };
    paint_shaded(canvas, member, palette, seed);
}

void paint_diamond(Canvas& canvas, const Palette& palette, std::uint32_t seed,
                   std::int32_t radius) {
    // The strict comparison leaves room for the outline: radius 3 fills x = 1..5 of the middle
    // row, and a canvas of 2 * radius + 1 holds the line around it.
    const auto member = [radius](std::int32_t x, std::int32_t y) {
        return std::abs(x - radius) + std::abs(y - radius) < radius;
    };
    paint_shaded(canvas, member, palette, seed);
}

void paint_quad(Canvas& canvas, const Palette& palette, std::uint32_t seed, Point p0, Point p1,
                Point p2, Point p3) {
    const std::array<Point, 4> p{p0, p1, p2, p3};
    const auto member = [&p](std::int32_t x, std::int32_t y) {
        const float sx = static_cast<float>(x) + 0.5f - 5.5f;
        const float sy = static_cast<float>(y) + 0.5f - 5.5f;
        bool inside = false;
        // j trails i and starts at 3, so the first edge tested is the closing one, p3 to p0.
        for (std::size_t i = 0, j = 3; i < 4; j = i++) {
            const Point a = p[i], b = p[j];
            // One end must be above the sample row and the other not. This counts a shared corner
            // once and skips horizontal edges, so the division below cannot be by zero.
            if ((a.y > sy) != (b.y > sy)) {
                const float xc = (sy - a.y) / (b.y - a.y) * (b.x - a.x) + a.x;
                // Counts only crossings to the right of the sample; an odd number means inside.
                if (sx < xc) inside = !inside;
            }
        }
        return inside;
    };
    paint_shaded(canvas, member, palette, seed);
}

// ---- families ------------------------------------------------------------------------------

Canvas paint_glyph(std::span<const GlyphLayer> layers) {
    // Layers may differ in size, so the canvas takes the largest of each measure. With no layers
    // it is 2 x 2 and transparent.
    std::size_t cols = 0, rows = 0;
    for (const GlyphLayer& layer : layers) {
        rows = std::max(rows, layer.rows.size());
        for (std::string_view row : layer.rows) cols = std::max(cols, row.size());
    }
    Canvas canvas(static_cast<std::int32_t>(cols) + 2, static_cast<std::int32_t>(rows) + 2);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& text = layers[i].rows;
        // Shifts the text by one pixel for the margin. Short or missing rows count as empty, so a
        // layer may leave out whatever follows its last '#'.
        const auto member = [&text](std::int32_t x, std::int32_t y) {
            const std::int32_t gx = x - 1, gy = y - 1;
            if (gx < 0 || gy < 0 || static_cast<std::size_t>(gy) >= text.size()) return false;
            const std::string_view row = text[static_cast<std::size_t>(gy)];
            return static_cast<std::size_t>(gx) < row.size() &&
                   row[static_cast<std::size_t>(gx)] == '#';
        };
        // Each layer is outlined and bevelled against its own cells only, so its dark line also
        // falls on the layers beneath and sets it apart from them.
        paint_shaded(canvas, member, layers[i].palette, 200 + static_cast<std::uint32_t>(i));
    }
    return canvas;
}

Canvas paint_banner(std::int32_t width, std::int32_t height, std::int32_t amplitude,
                    std::uint32_t seed) {
    Canvas canvas(width, height);
    // Pairs of columns share a length.
    const auto end = [=](std::int32_t x) {
        // Subtracts 0..amplitude - 1 from height - 2, which leaves the last row free for the
        // outline. An amplitude of 0 would be a remainder by zero.
        return (height - 2) -
               static_cast<std::int32_t>(noise_hash(floor_div(x, 2), 0, seed) %
                                         static_cast<std::uint32_t>(amplitude));
    };
    const auto cloth = [&](std::int32_t x, std::int32_t y) {
        return x >= 2 && x <= width - 3 && y >= 3 && y < height && y <= end(x);
    };
    outline_around(canvas, cloth);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            if (!cloth(x, y)) continue;
            // Shadow is the default, and it remains on the lower and right edges, where neither
            // branch below applies.
            Rgb colour = CLOTH.shadow;
            if (y == 3 || x == 2 || !cloth(x - 1, y)) colour = CLOTH.highlight;
            else if (y < end(x) && cloth(x + 1, y)) colour = base_noise(CLOTH.base, x, y, seed);
            canvas.put(x, y, colour);
        }
    // Stripes: dark at the thirds, light down the middle.
    for (std::int32_t y = 5; y < height; ++y)
        for (std::int32_t x = 4; x <= width - 4; ++x) {
            // Stops the stripes above the last cloth row so that the shaded hem stays whole.
            if (y >= end(x)) continue;
            // Integer division places them: width 16 gives dark columns 5 and 10 and a light one
            // at 8.
            if (x == width / 3 || x == 2 * width / 3) canvas.put(x, y, {112, 26, 10});
            else if (x == width / 2) canvas.put(x, y, {154, 68, 52});
        }
    // The rod, over everything.
    for (std::int32_t y = 0; y <= 4; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            if (y == 0 || y == 4 || x == 0 || x == width - 1) canvas.put(x, y, OUTLINE);
            else if (y == 1 || x == 1) canvas.put(x, y, IRON.highlight);
            else if (y == 3 || x == width - 2) canvas.put(x, y, IRON.shadow);
            else canvas.put(x, y, base_noise(IRON.base, x, y, seed + 1));
        }
    return canvas;
}

Canvas paint_cornered_frame(const Palette& palette, Rgb fill) {
    constexpr std::int32_t N = 24;
    Canvas canvas(N, N);
    for (std::int32_t y = 0; y < N; ++y)
        for (std::int32_t x = 0; x < N; ++x) {
            // Rings 0 to 2 are left to the shaded pass below; ring 3 is the line between frame and
            // fill.
            const std::int32_t r = ring(x, y, N, N);
            if (r == 3) canvas.put(x, y, OUTLINE);
            else if (r >= 4) put_grain(canvas, x, y, fill, 81);
        }
    const auto member = [&canvas](std::int32_t x, std::int32_t y) {
        if (!canvas.contains(x, y)) return false;
        const std::int32_t mx = std::min(x, N - 1 - x), my = std::min(y, N - 1 - y);
        const std::int32_t r = std::min(mx, my);
        // Dropping the pixel at (1, 1) rounds the frame: it becomes outline, and the canvas corner
        // (0, 0) touches no member and stays transparent.
        const bool band = (r == 1 || r == 2) && !(mx == 1 && my == 1);
        const bool corner_block = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
        return band || corner_block;
    };
    paint_shaded(canvas, member, palette, 83);
    return canvas;
}

Canvas paint_slot(std::int32_t size, const Palette& palette, Rgb fill) {
    const std::int32_t e = size, o = size / 2;
    Canvas canvas(e, e);
    for (std::int32_t y = 0; y < e; ++y)
        for (std::int32_t x = 0; x < e; ++x) {
            const std::int32_t r = ring(x, y, e, e);
            if (r == 5) canvas.put(x, y, lighten(fill, -7));
            else if (r >= 6) put_grain(canvas, x, y, fill, 51);
        }
    const auto member = [&canvas, e, o](std::int32_t x, std::int32_t y) {
        // Needed because the clasp test accepts negative r. Without it a clasp would continue past
        // the canvas and lose its lit outer edge.
        if (!canvas.contains(x, y)) return false;
        const std::int32_t mx = std::min(x, e - 1 - x), my = std::min(y, e - 1 - y);
        const std::int32_t r = std::min(mx, my);
        // Distance from the middle, measured along the nearer edge: y beside the left and right
        // edges, x at the top and bottom.
        const std::int32_t off = std::abs(o - (mx < my ? y : x));
        const bool band = r >= 1 && r <= 3;
        const bool corner = r >= 1 && mx < 9 && my < 9 && r < 6 && (mx < 6 || my < 6);
        const bool clasp = r <= 4 && off <= 4 && !(r == 0 && off == 4);
        return band || corner || clasp;
    };
    paint_shaded(canvas, member, palette, 61);
    // Rivets come after the shading, which would cover them. Each is a highlight with a shadow one
    // pixel down and right.
    for (const auto& [x, y] : {std::pair{3, 3}, {e - 4, 3}, {3, e - 4}, {e - 4, e - 4}})
        canvas.put(x, y, BRASS.highlight);
    for (const auto& [x, y] : {std::pair{4, 4}, {e - 5, 4}, {4, e - 5}, {e - 5, e - 5}})
        canvas.put(x, y, BRASS.shadow);
    for (const auto& [x, y] : {std::pair{o - 1, 2}, {o, 2}, {o - 1, e - 3}, {o, e - 3}, {2, o - 1},
                              {2, o}, {e - 3, o - 1}, {e - 3, o}})
        canvas.put(x, y, palette.shadow);
    return canvas;
}

Canvas paint_close(std::int32_t n) {
    Canvas canvas(n, n);
    const std::int32_t g = n / 4;
    for (std::int32_t y = 0; y < n; ++y)
        for (std::int32_t x = 0; x < n; ++x) {
            const std::int32_t r = ring(x, y, n, n);
            if (r == 0) canvas.put(x, y, OUTLINE);
            else if (r == 1) canvas.put(x, y, x == 1 || y == 1 ? IRON.highlight : IRON.shadow);
            else if (r == 2) canvas.put(x, y, {72, 10, 2});
            else canvas.put(x, y, y == 3 ? Rgb{134, 72, 64} : Rgb{112, 50, 42});
        }
    // The X, then its shadow one row lower where the X itself is not.
    for (std::int32_t y = 0; y < n; ++y)
        for (std::int32_t x = 0; x < n; ++x) {
            // The second diagonal's column in this row. Each arm is two pixels wide, and the X
            // spans rows g to n - 1 - g, which is 4..11 for n = 16.
            const std::int32_t m = n - 1 - y;
            if (g <= y && y <= n - 1 - g && (x == y || x == y + 1 || x == m || x == n - y - 2))
                canvas.put(x, y, {232, 214, 190});
            else if (ring(x, y, n, n) >= 3 && g <= y - 1 && y - 1 <= n - 1 - g &&
                     (x == m || x == n - y || y == x + 1 || x == y))
                canvas.put(x, y, {67, 5, 0});
        }
    return canvas;
}

Canvas paint_studded_plate(Rgb fill) {
    constexpr std::int32_t N = 24;
    Canvas canvas(N, N);
    for (std::int32_t y = 0; y < N; ++y)
        for (std::int32_t x = 0; x < N; ++x) {
            const std::int32_t r = ring(x, y, N, N);
            if (r == 0 || r == 3) canvas.put(x, y, OUTLINE);
            else if (r == 4) canvas.put(x, y, lighten(fill, -8));
            else if (r >= 5) put_grain(canvas, x, y, fill, 21);
        }
    const auto band = [&canvas](std::int32_t x, std::int32_t y) {
        const std::int32_t r = ring(x, y, N, N);
        return canvas.contains(x, y) && (r == 1 || r == 2);
    };
    paint_shaded(canvas, band, IRON, 23);
    // A stud is two pixels wide, so 21 covers 21 and 22, the mirror of 1 and 2 in a width of 24.
    for (const auto& [x, y] : {std::pair{1, 1}, {21, 1}, {1, 21}, {21, 21}})
        paint_stud(canvas, x, y);
    return canvas;
}

// The bytes are copied out while `canvas`, owned by this call, is still alive.
engine::Handle<engine::Image> to_image(engine::Assets<engine::Image>& images, Canvas canvas) {
    const auto bytes = canvas.bytes();
    engine::Image image = engine::Image::rgba8(static_cast<std::uint32_t>(canvas.width),
                                               static_cast<std::uint32_t>(canvas.height),
                                               {bytes.begin(), bytes.end()});
    // Must be set before the move into the store, since `image` is given up there.
    image.keep_cpu = false;
    return images.add(std::move(image));
}

}  // namespace client::ui_paint
