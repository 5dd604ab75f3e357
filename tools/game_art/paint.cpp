/*
 * Turns shapes given in canvas-relative coordinates into RGBA pixels coloured from five-step
 * ramps. The filled shapes scale their coordinates to pixels, work out a light level for each
 * covered pixel, have shade() turn that level into a ramp entry by ordered dither, and store it
 * through put(), which clips to the canvas; line() and dot() skip the shading and store one flat
 * colour. Shapes are not blended, so a later one hides an earlier one and the order of calls
 * decides the picture. outline() reads the alpha the shapes have left, so it belongs after them.
 */
#include "paint.hpp"

#include <algorithm>
#include <cmath>

namespace tools::art {

namespace ramp {
// The extern declarations in paint.hpp give these constants external linkage; a ramp added here
// without one would stay local to this file, as const at namespace scope does.
const Ramp leaf{hex(0x173325), hex(0x24502f), hex(0x34703a), hex(0x4f9444), hex(0x7cb85a)};
const Ramp leaf_dark{hex(0x10251f), hex(0x173b2c), hex(0x215238), hex(0x2f6b42), hex(0x4a8a4e)};
const Ramp leaf_light{hex(0x2a4f24), hex(0x417431), hex(0x5e9a3c), hex(0x86bd4f), hex(0xb6dc72)};
const Ramp autumn{hex(0x4a1e16), hex(0x7a2e1c), hex(0xb14a24), hex(0xde7a30), hex(0xf2b04a)};
const Ramp yellow_leaf{hex(0x5a4818), hex(0x8a7020), hex(0xc0a02a), hex(0xe8cc40), hex(0xfbeb84)};
const Ramp pink_bloom{hex(0x6a2a48), hex(0xa0446a), hex(0xd06a8e), hex(0xeb9cb6), hex(0xfbd0dc)};
const Ramp purple_bloom{hex(0x36204e), hex(0x583478), hex(0x8052a6), hex(0xa87ccc), hex(0xd6b4ee)};
const Ramp red_bloom{hex(0x4a1218), hex(0x7e1e22), hex(0xb8302a), hex(0xe05a3a), hex(0xf6945a)};
const Ramp white_bloom{hex(0x6e6a7a), hex(0x9a96a4), hex(0xc8c4cc), hex(0xe8e4e4), hex(0xfffaf0)};
const Ramp bark{hex(0x21150f), hex(0x3a2618), hex(0x563a24), hex(0x765234), hex(0x977048)};
const Ramp wood{hex(0x2e1c12), hex(0x4e321e), hex(0x75502e), hex(0x9c7040), hex(0xc09458)};
const Ramp wood_light{hex(0x4e3420), hex(0x7a5634), hex(0xa67c4c), hex(0xcaa068), hex(0xe6c68e)};
const Ramp straw{hex(0x5a4420), hex(0x8a6a30), hex(0xb89444), hex(0xd8b860), hex(0xf0da8c)};
const Ramp stone{hex(0x25252e), hex(0x3c3e4a), hex(0x5a5e6c), hex(0x80869a), hex(0xaab0c2)};
const Ramp stone_warm{hex(0x2e2822), hex(0x4a4036), hex(0x6a5e4e), hex(0x8e8270), hex(0xb6aa94)};
const Ramp stone_dark{hex(0x141418), hex(0x202228), hex(0x30333c), hex(0x444854), hex(0x5e6272)};
const Ramp iron{hex(0x1c1c22), hex(0x34363e), hex(0x545862), hex(0x7c828e), hex(0xb4bac4)};
const Ramp gold{hex(0x4a3210), hex(0x82581a), hex(0xbc8a26), hex(0xe8c040), hex(0xfff0a0)};
const Ramp mithril{hex(0x14304a), hex(0x205a7e), hex(0x3a8cb4), hex(0x6cc4e0), hex(0xc0f0ff)};
const Ramp crystal_blue{hex(0x182858), hex(0x2a4894), hex(0x3e78cc), hex(0x6cb0ee), hex(0xc8ecff)};
const Ramp crystal_green{hex(0x10402a), hex(0x1c6a3c), hex(0x2ea054), hex(0x5ed47c), hex(0xbaf8c4)};
const Ramp crystal_purple{hex(0x2e1850), hex(0x4c2884), hex(0x7442b8), hex(0xa676e0), hex(0xe2c4ff)};
const Ramp crystal_yellow{hex(0x4e3a10), hex(0x86661a), hex(0xc09a28), hex(0xecd050), hex(0xfff6b4)};
const Ramp water{hex(0x13283e), hex(0x1c3e5c), hex(0x285a7c), hex(0x3c7c9a), hex(0x6aa8bc)};
const Ramp cloth_red{hex(0x3c1014), hex(0x6a1c20), hex(0x9a2a28), hex(0xc44434), hex(0xe67456)};
const Ramp cloth_blue{hex(0x141c3c), hex(0x213266), hex(0x304c92), hex(0x4c70ba), hex(0x7ea0dc)};
const Ramp cloth_green{hex(0x142a1c), hex(0x1f4428), hex(0x2e6036), hex(0x467e48), hex(0x6aa05e)};
const Ramp plaster{hex(0x6e624c), hex(0x9a8a6a), hex(0xc2b08a), hex(0xdacaa4), hex(0xf0e4c6)};
const Ramp roof_red{hex(0x3a1410), hex(0x62201a), hex(0x8c3424), hex(0xb24e32), hex(0xd2724a)};
const Ramp roof_slate{hex(0x16161e), hex(0x262834), hex(0x3a3e4e), hex(0x525a6e), hex(0x707a90)};
const Ramp roof_thatch{hex(0x3e2e14), hex(0x64491e), hex(0x8c6a2c), hex(0xb28e40), hex(0xd0b05c)};
const Ramp dirt{hex(0x2e2016), hex(0x4a3422), hex(0x684c32), hex(0x866444), hex(0xa4805a)};
const Ramp skin{hex(0x5a3224), hex(0x8a5238), hex(0xbc7c58), hex(0xdca47c), hex(0xf2c8a4)};
const Ramp fire{hex(0x5a1a0c), hex(0xa0320e), hex(0xe06a14), hex(0xf8a828), hex(0xfff07a)};
const Ramp bone{hex(0x5a5244), hex(0x8a8270), hex(0xb8b098), hex(0xdcd6c0), hex(0xf8f4e4)};
const Ramp purple_rock{hex(0x1a1224), hex(0x2a1e3a), hex(0x3e2c54), hex(0x584274), hex(0x7a6296)};
const Ramp soil{hex(0x24180e), hex(0x3a2816), hex(0x523a20), hex(0x6c4e2c), hex(0x88663a)};
const Ramp glow{hex(0x1a3a48), hex(0x247068), hex(0x36a888), hex(0x6ae0b0), hex(0xc8ffe4)};
const Ramp dark{hex(0x0c0a10), hex(0x16121c), hex(0x201a28), hex(0x2c2434), hex(0x3a3042)};
}  // namespace ramp

namespace {
// A 4 by 4 threshold matrix in row order; it holds each of 0 to 15 once, so the thresholds are
// evenly spread over a tile.
constexpr std::array<float, 16> kBayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
// The slope is zero at t = 0 and t = 1, so noise() shows no crease where two lattice cells meet.
float smooth(float t) { return t * t * (3 - 2 * t); }
// The % operator keeps the sign of v, hence the second addition: wrap(-1, 4) is (-1 + 4) % 4 = 3.
int wrap(int v, int period) { return period > 0 ? ((v % period) + period) % period : v; }
}  // namespace

float hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and large products are well
    // defined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is not
    // reached.
    return static_cast<float>(h & 0xffffff) / 16777216.0f;
}
float hash1(int n, int seed) { return hash(n, 0x5bd1, seed); }

float noise(float x, float y, int seed, int period) {
    // floor, not a plain cast, keeps cells continuous below zero: x = -0.25 lies in cell -1 at
    // fraction 0.75.
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const float fx = smooth(x - static_cast<float>(xi)), fy = smooth(y - static_cast<float>(yi));
    const auto at = [&](int dx, int dy) { return hash(wrap(xi + dx, period), wrap(yi + dy, period), seed); };
    const float a = at(0, 0), b = at(1, 0), c = at(0, 1), d = at(1, 1);
    // Bilinear blend of the four corners, multiplied out; at fx = fy = 1 the terms cancel down to
    // d.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Each octave has half the amplitude and twice the frequency of the one before, with its own seed.
// At least one octave is required, as norm would otherwise stay 0 in the final division.
float fbm(float x, float y, int seed, int octaves, int period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise(x, y, seed + i * 31, period);
        norm += amp;
        x *= 2, y *= 2, amp *= 0.5f;
        // The period doubles with the coordinates, so all octaves repeat at the same place: a
        // shift of 4 in x is a shift of 8 in the second octave, whose period is then 8.
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

// Zero-filled pixels have alpha 0, so a new canvas is fully transparent. The byte count is
// computed in int and has to fit one.
Canvas::Canvas(int width, int height, float detail)
    : w_(width), h_(height), detail_(detail), px_(static_cast<std::size_t>(width * height * 4), 0) {}

void Canvas::put(int x, int y, Rgb c, std::uint8_t a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    auto* p = &px_[static_cast<std::size_t>((y * w_ + x) * 4)];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = a;
}
bool Canvas::opaque(int x, int y) const {
    // Outside counts as not opaque, which makes outline() treat the canvas edge as a border.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return false;
    return px_[static_cast<std::size_t>((y * w_ + x) * 4 + 3)] > 0;
}
Rgb Canvas::get(int x, int y) const {
    // There is no bounds check here, unlike in put() and opaque(): the caller must pass a pixel
    // inside the canvas.
    const auto* p = &px_[static_cast<std::size_t>((y * w_ + x) * 4)];
    return {p[0], p[1], p[2]};
}
void Canvas::clear_px(int x, int y) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    // Only the alpha goes to 0; the colour bytes stay and get() still returns them.
    px_[static_cast<std::size_t>((y * w_ + x) * 4 + 3)] = 0;
}

Rgb Canvas::shade(const Ramp& r, float t, int x, int y) {
    // The offset d runs from -0.47 to 0.47. Masking with & 3 also works for negative x and y,
    // which occur because shapes shade a pixel before put() clips it.
    const float d = (kBayer[static_cast<std::size_t>((y & 3) * 4 + (x & 3))] + 0.5f) / 16.0f - 0.5f;
    // At t = 0.6 the level is 2.4 plus at most 0.42, so the six highest of the 16 thresholds round
    // up to entry 3 and the other ten give entry 2. At t = 0.5 every pixel gets entry 2.
    const float f = std::clamp(t, 0.0f, 1.0f) * 4.0f + d * 0.9f;
    return r[static_cast<std::size_t>(std::clamp(static_cast<int>(std::lround(f)), 0, 4))];
}

void Canvas::ellipse(float u, float v, float ru, float rv, const Ramp& r, float light, float rough, int seed) {
    // The half-pixel minimum keeps the divisions by rx and ry below defined for a zero radius.
    const float cx = px(u), cy = py(v), rx = std::max(px(ru), 0.5f), ry = std::max(py(rv), 0.5f);
    const float grain = 3.0f / detail_;
    // The two-pixel margin leaves room for roughness, which can push the edge past the nominal
    // radius.
    for (int y = static_cast<int>(cy - ry - 2); y <= static_cast<int>(cy + ry + 2); ++y)
        for (int x = static_cast<int>(cx - rx - 2); x <= static_cast<int>(cx + rx + 2); ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            float d = dx * dx + dy * dy;
            // Noise shifts d by up to half of rough either way, so the edge bulges in some places
            // and recedes in others.
            if (rough > 0) d += (noise(static_cast<float>(x) / grain, static_cast<float>(y) / grain, seed) - 0.5f) * rough;
            if (d > 1) continue;
            // With no roughness or extra light the centre gets 0.70, the left end 0.83 and the
            // bottom end 0.17.
            const float t = 0.55f - dx * 0.28f - dy * 0.38f + (1 - d) * 0.15f + light;
            put(x, y, shade(r, t, x, y));
        }
}

void Canvas::rect(float u0, float v0, float u1, float v1, const Ramp& r, float light, float grain, int seed) {
    // Edges are rounded and the far one is excluded, so rectangles sharing a coordinate meet
    // without gap or overlap, and one that rounds to no width draws nothing.
    const int x0 = static_cast<int>(std::lround(px(u0))), x1 = static_cast<int>(std::lround(px(u1)));
    const int y0 = static_cast<int>(std::lround(py(v0))), y1 = static_cast<int>(std::lround(py(v1)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The level falls from 0.62 at the left column to 0.32 at the right; a single column
            // takes the middle, avoiding a division by zero.
            const float fx = x1 > x0 + 1 ? static_cast<float>(x - x0) / static_cast<float>(x1 - x0 - 1) : 0.5f;
            float t = 0.62f - fx * 0.3f + light;
            // Noise cells are four times as wide as they are tall, which gives horizontal streaks,
            // and they grow with detail.
            if (grain > 0) t += (noise(static_cast<float>(x) * 0.5f / detail_, static_cast<float>(y) * 2.0f / detail_, seed) - 0.5f) * grain;
            put(x, y, shade(r, t, x, y));
        }
}

void Canvas::poly(std::initializer_list<std::array<float, 2>> pts, const Ramp& r, float light, int seed) {
    std::vector<std::array<float, 2>> p;
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : pts) {
        p.push_back({px(q[0]), py(q[1])});
        lo = std::min(lo, p.back()[1]);
        hi = std::max(hi, p.back()[1]);
    }
    for (int y = static_cast<int>(lo); y <= static_cast<int>(hi) + 1; ++y) {
        const float sy = static_cast<float>(y) + 0.5f;
        std::vector<float> xs;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            // Counting one end of an edge but not the other makes a shared vertex cross once, and
            // drops horizontal edges, so the divisor is never zero.
            if ((a[1] <= sy) != (b[1] <= sy)) xs.push_back(a[0] + (sy - a[1]) / (b[1] - a[1]) * (b[0] - a[0]));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = static_cast<int>(std::lround(xs[i])); x < static_cast<int>(std::lround(xs[i + 1])); ++x) {
                // The level falls from about 0.6 at the top to 0.35 at the bottom. A nonzero seed
                // adds speckle in 2 by 2 pixel blocks, up to 0.06 either way.
                const float t = 0.6f - (sy - lo) / std::max(hi - lo, 1.0f) * 0.25f + light +
                                (seed ? (hash(x / 2, y / 2, seed) - 0.5f) * 0.12f : 0.0f);
                put(x, y, shade(r, t, x, y));
            }
    }
}

void Canvas::line(float u0, float v0, float u1, float v1, float width, Rgb c) {
    const float x0 = px(u0), y0 = py(v0), x1 = px(u1), y1 = py(v1);
    const float half = std::max(width * detail_ * 0.5f, 0.5f);
    const float len = std::hypot(x1 - x0, y1 - y0);
    // Discs are stamped about half a pixel apart; the minimum of one step lets a zero-length line
    // still be stamped without dividing by zero.
    const int steps = std::max(1, static_cast<int>(len * 2));
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        for (int yy = static_cast<int>(std::floor(y - half)); yy <= static_cast<int>(std::floor(y + half)); ++yy)
            for (int xx = static_cast<int>(std::floor(x - half)); xx <= static_cast<int>(std::floor(x + half)); ++xx)
                if (std::hypot(static_cast<float>(xx) + 0.5f - x, static_cast<float>(yy) + 0.5f - y) <= half + 0.1f)
                    put(xx, yy, c);
    }
}

void Canvas::stick(float u0, float v0, float u1, float v1, float width, const Ramp& r, float light) {
    const float x0 = px(u0), y0 = py(v0), x1 = px(u1), y1 = py(v1);
    const float half = std::max(width * detail_ * 0.5f, 0.5f);
    const float len = std::max(std::hypot(x1 - x0, y1 - y0), 0.001f);
    // Unit normal of the axis: its product with a pixel's offset is the signed distance from the
    // axis.
    const float nx = -(y1 - y0) / len, ny = (x1 - x0) / len;
    const int xa = static_cast<int>(std::min(x0, x1) - half - 1), xb = static_cast<int>(std::max(x0, x1) + half + 1);
    const int ya = static_cast<int>(std::min(y0, y1) - half - 1), yb = static_cast<int>(std::max(y0, y1) + half + 1);
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            const float qx = static_cast<float>(x) + 0.5f - x0, qy = static_cast<float>(y) + 0.5f - y0;
            const float along = (qx * (x1 - x0) + qy * (y1 - y0)) / (len * len);
            // Cutting at both ends makes them square, where line() leaves round ones.
            if (along < 0 || along > 1) continue;
            const float across = qx * nx + qy * ny;
            if (std::abs(across) > half) continue;
            // Lit on the side facing up or left.
            const float side = across / half * (ny < 0 || (ny == 0 && nx < 0) ? -1.0f : 1.0f);
            put(x, y, shade(r, 0.55f - side * 0.35f + light, x, y));
        }
}

void Canvas::dot(float u, float v, float size, Rgb c) {
    // The dot is a square of at least one pixel; s = 3 covers x - 1 to x + 1, s = 2 covers x - 1
    // and x.
    const int s = std::max(1, static_cast<int>(std::lround(size * detail_)));
    const int x = static_cast<int>(px(u)), y = static_cast<int>(py(v));
    for (int yy = 0; yy < s; ++yy)
        for (int xx = 0; xx < s; ++xx) put(x + xx - s / 2, y + yy - s / 2, c);
}

void Canvas::outline(float amount) {
    std::vector<std::uint8_t> edge(static_cast<std::size_t>(w_ * h_), 0);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            if (opaque(x, y) && (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1)))
                edge[static_cast<std::size_t>(y * w_ + x)] = 1;
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            if (!edge[static_cast<std::size_t>(y * w_ + x)]) continue;
            Rgb c = get(x, y);
            const float k = 1 - amount;
            // Moves the colour towards a near-black by amount, which must lie in 0..1: at 0.4 a
            // red of 200 becomes 124. Existing border pixels are recoloured, so the silhouette
            // does not grow.
            put(x, y, {static_cast<std::uint8_t>(static_cast<float>(c.r) * k + 12 * amount),
                       static_cast<std::uint8_t>(static_cast<float>(c.g) * k + 8 * amount),
                       static_cast<std::uint8_t>(static_cast<float>(c.b) * k + 16 * amount)});
        }
}

}  // namespace tools::art
