// Paints the launcher's banner from code: a dusk sky over a marsh, hills, water and reeds.
// Usage: banner_tool <out.png>. The picture is the same on every run.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Rows 0 to 265 come from scene() and rows 266 to 395 from water(). kHorizon has to lie strictly
// between 0 and kH, because sky() divides by it and water() divides by kH - kHorizon, here 134.
constexpr int kW = 1280;
constexpr int kH = 396;
constexpr int kHorizon = 262;

// Channels run from 0 to 255 as floats and stay unrounded through the blending; write_png turns
// them into bytes.
struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb hex(std::uint32_t v) {
    return {static_cast<float>((v >> 16) & 255), static_cast<float>((v >> 8) & 255), static_cast<float>(v & 255)};
}
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// The edges may be given in falling order, which turns the ramp round: smooth(30, 27, d) is 0 at d
// = 30, 0.5 at 28.5 and 1 at 27. Equal edges would divide by zero.
float smooth(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Deterministic hash noise.
float hash2(int x, int y, int seed) {
    // Unsigned arithmetic wraps, so negative coordinates and large products are well defined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps the low 24 bits, which a float holds exactly, so the result covers 0 to 1 with both
    // ends included.
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}
float value_noise(float x, float y, int seed) {
    // Uses floor rather than a plain cast: x = -0.25 gives cell -1 and fx = 0.75, where a cast
    // would give cell 0 and a negative fraction.
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
    float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed);
    float c = hash2(xi, yi + 1, seed), d = hash2(xi + 1, yi + 1, seed);
    // Blends the upper and lower corner pairs by ux, then the two results by uy. The eased weights
    // are flat at the lattice points, so no creases show at cell borders.
    return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}
// Adds octaves of halving weight and divides by the sum of the weights, so the result stays within
// 0 to 1 whatever the count; five octaves sum to 0.96875. At least one octave is needed, or the
// division is 0 by 0.
float fbm(float x, float y, int seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y, seed + i * 17);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

constexpr float kSunX = 820.0f;
constexpr float kSunY = 232.0f;

Rgb sky(float x, float y) {
    // Indigo overhead, dusky rose in the middle, ember near the horizon.
    float t = clamp01(y / static_cast<float>(kHorizon));
    Rgb c;
    if (t < 0.45f)
        c = mix(hex(0x15142b), hex(0x3b2a4d), t / 0.45f);
    else if (t < 0.78f)
        c = mix(hex(0x3b2a4d), hex(0x9a4e52), (t - 0.45f) / 0.33f);
    else
        c = mix(hex(0x9a4e52), hex(0xeea056), (t - 0.78f) / 0.22f);
    // Vertical distance counts 1.6 times, so the glow is a flat oval: 62.5 pixels above the sun it
    // is as strong as 100 pixels beside it. The disk below uses plain distance and stays round.
    float dx = (x - kSunX) / 1.0f, dy = (y - kSunY) * 1.6f;
    float d = std::sqrt(dx * dx + dy * dy);
    float glow = std::exp(-d / 170.0f) * 0.75f + std::exp(-d / 55.0f) * 0.6f;
    c = mix(c, hex(0xffcf7a), clamp01(glow));
    float disk = std::hypot(x - kSunX, y - kSunY);
    if (disk < 30.0f) c = mix(c, hex(0xfff0c4), smooth(30.0f, 27.0f, disk));
    // Long thin clouds, lit from below near the sun.
    float band = fbm(x / 210.0f, y / 22.0f, 7, 5);
    // Noise under 0.56 gives no cloud. The row factors fade clouds in from row 40 to 110 and out
    // from 170 to 250.
    float cloud = smooth(0.56f, 0.74f, band) * smooth(40.0f, 110.0f, y) * smooth(250.0f, 170.0f, y);
    Rgb lit = mix(hex(0x4a2f4f), hex(0xf39a5a), clamp01(std::exp(-std::fabs(x - kSunX) / 380.0f) * (y / 240.0f) * 1.3f));
    c = mix(c, lit, cloud * 0.85f);
    // A few stars high up.
    if (y < 120.0f && hash2(static_cast<int>(x), static_cast<int>(y), 99) > 0.9993f)
        c = mix(c, hex(0xf6ecd8), 0.8f * (1.0f - y / 120.0f));
    return c;
}

// The noise is read along one fixed row, which makes it a profile over x; the crest lies between
// base - height and base.
float ridge(float x, int seed, float base, float height, float scale) {
    return base - height * fbm(x / scale, 0.5f, seed, 5);
}

Rgb scene(float x, float y) {
    Rgb c = sky(x, y);
    // Far hills, hazed towards the sky colour; nearer hills darker.
    float far = ridge(x, 3, static_cast<float>(kHorizon) + 4, 70.0f, 260.0f);
    if (y > far) c = mix(hex(0x6b4360), hex(0x8a5560), smooth(far, static_cast<float>(kHorizon), y) * 0.4f);
    float mid = ridge(x, 11, static_cast<float>(kHorizon) + 6, 46.0f, 150.0f);
    if (y > mid) c = mix(hex(0x3a2638), hex(0x4a2f40), smooth(mid, static_cast<float>(kHorizon), y));
    // A line of trees on the near bank.
    float trees = static_cast<float>(kHorizon) + 2 - 26.0f * std::pow(fbm(x / 18.0f, 3.0f, 23, 4), 2.2f) *
                                                          smooth(300.0f, 520.0f, std::fabs(x - 640.0f) + 200.0f);
    // The trees shrink to nothing within 100 pixels of the middle, where trees is 264 and just row
    // 265 is painted. The lower limit is the last row main takes from scene().
    if (y > trees && y <= static_cast<float>(kHorizon) + 3) c = hex(0x21161f);
    return c;
}

Rgb water(float x, float y) {
    float depth = (y - static_cast<float>(kHorizon)) / static_cast<float>(kH - kHorizon);
    // Mirror the scene above, broken up by ripples that widen towards the viewer.
    float ripple = (fbm(x / (40.0f + depth * 120.0f), y / 3.0f, 41, 4) - 0.5f) * (6.0f + depth * 30.0f);
    // Row 300 mirrors row 224.
    float my = 2.0f * static_cast<float>(kHorizon) - y;
    Rgb c = scene(x + ripple, std::max(0.0f, my));
    c = mix(c, hex(0x120f16), 0.35f + depth * 0.45f);
    // The sun's track on the water.
    float track = std::exp(-std::fabs(x + ripple * 2.0f - kSunX) / (14.0f + depth * 60.0f));
    float glint = smooth(0.55f, 0.8f, fbm(x / 9.0f, y / 1.6f, 57, 3));
    c = mix(c, hex(0xffd58a), clamp01(track * (0.35f + glint * 0.8f) * (1.0f - depth * 0.6f)));
    // Lily pads and mud banks as dark patches.
    float pads = smooth(0.66f, 0.7f, fbm(x / 60.0f, y / 10.0f, 71, 4)) * smooth(0.15f, 0.4f, depth);
    c = mix(c, hex(0x1d2418), pads * 0.85f);
    return c;
}

struct Image {
    std::vector<Rgb> px = std::vector<Rgb>(static_cast<std::size_t>(kW) * kH);
    // No bounds check here; blend() makes one, so painting that may leave the picture goes through
    // it.
    Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)]; }
    void blend(float x, float y, Rgb c, float a) {
        int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
        if (xi < 0 || yi < 0 || xi >= kW || yi >= kH) return;
        at(xi, yi) = mix(at(xi, yi), c, clamp01(a));
    }
    // An anti-aliased thick segment.
    void stroke(float x0, float y0, float x1, float y1, float w0, float w1, Rgb c) {
        float len = std::hypot(x1 - x0, y1 - y0);
        // Two discs per pixel of length leave no gaps. At least one step keeps the division for t
        // valid when both ends coincide.
        int steps = std::max(1, static_cast<int>(len * 2));
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            float cx = x0 + (x1 - x0) * t, cy = y0 + (y1 - y0) * t, w = (w0 + (w1 - w0) * t) * 0.5f;
            for (int yy = static_cast<int>(cy - w - 1); yy <= static_cast<int>(cy + w + 1); ++yy)
                for (int xx = static_cast<int>(cx - w - 1); xx <= static_cast<int>(cx + w + 1); ++xx) {
                    float d = std::hypot(static_cast<float>(xx) - cx, static_cast<float>(yy) - cy);
                    // Full colour up to w - 0.3 from the centre, fading to none at w + 0.7.
                    // Neighbouring discs blend again on the same pixel, so the rim comes out more
                    // solid than one pass would make it.
                    if (d < w + 0.7f) blend(static_cast<float>(xx), static_cast<float>(yy), c, smooth(w + 0.7f, w - 0.3f, d));
                }
        }
    }
};

// Reeds and cattails along the bottom corners, dark against the water.
void reeds(Image& img, int seed, float from, float to, int count) {
    for (int i = 0; i < count; ++i) {
        // The second hash argument picks the property, so position, height and lean vary
        // separately.
        float u = hash2(i, 1, seed), v = hash2(i, 2, seed), w = hash2(i, 3, seed);
        float x = from + (to - from) * u;
        float base = static_cast<float>(kH) + 4;
        float height = 70.0f + 120.0f * v * (1.0f - std::fabs(u - 0.5f));
        float lean = (w - 0.5f) * 40.0f;
        Rgb col = mix(hex(0x120d10), hex(0x2a1c22), hash2(i, 4, seed) * 0.6f);
        float px = x, py = base;
        const int segs = 8;
        for (int s = 1; s <= segs; ++s) {
            float t = static_cast<float>(s) / segs;
            // The lean grows with t squared, so the stem leaves the ground upright and bends
            // towards its tip.
            float nx = x + lean * t * t, ny = base - height * t;
            img.stroke(px, py, nx, ny, 3.2f * (1.0f - t) + 0.8f, 3.2f * (1.0f - t) + 0.6f, col);
            px = nx;
            py = ny;
        }
        if (hash2(i, 5, seed) > 0.55f) {
            // A cattail head just below the tip.
            float t0 = 0.72f, t1 = 0.86f;
            // Takes both ends from the stem's own curve, so the head follows its bend.
            img.stroke(x + lean * t0 * t0, base - height * t0, x + lean * t1 * t1, base - height * t1, 6.5f, 6.0f, hex(0x2b1810));
        }
    }
}

// Fireflies: small warm glows over the water.
void fireflies(Image& img) {
    for (int i = 0; i < 46; ++i) {
        float x = 40.0f + hash2(i, 7, 5) * 1200.0f;
        float y = 230.0f + hash2(i, 8, 5) * 150.0f;
        float r = 2.0f + hash2(i, 9, 5) * 4.0f;
        // The box reaches 3r, where the glow has fallen to exp(-15), so its square edge cannot be
        // seen.
        for (int yy = static_cast<int>(y - r * 3); yy <= static_cast<int>(y + r * 3); ++yy)
            for (int xx = static_cast<int>(x - r * 3); xx <= static_cast<int>(x + r * 3); ++xx) {
                float d = std::hypot(static_cast<float>(xx) - x, static_cast<float>(yy) - y);
                img.blend(static_cast<float>(xx), static_cast<float>(yy), hex(0xffe49a), std::exp(-d * d / (r * r * 0.6f)) * 0.9f);
            }
    }
}

bool write_png(const char* path, Image& img) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failure in a later png call closes the file
    // and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(kW) * 3);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Rgb c = img.at(x, y);
            // A little dither so the long gradients do not band.
            float n = (hash2(x, y, 1234) - 0.5f) * 1.5f;
            // The clamp comes before the added 0.5: 255 becomes 255.5 and is cut to 255, so no
            // byte wraps round. One n serves all three channels, which keeps the dither from
            // tinting.
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(std::clamp(c.r + n, 0.0f, 255.0f) + 0.5f);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(std::clamp(c.g + n, 0.0f, 255.0f) + 0.5f);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(std::clamp(c.b + n, 0.0f, 255.0f) + 0.5f);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written as late as fclose, so a full disk can show up here.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong arguments, 1 a picture that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: banner_tool <out.png>\n");
        return 2;
    }
    Image img;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            img.at(x, y) = y <= kHorizon + 3 ? scene(fx, fy) : water(fx, fy);
        }
    // The reeds go over the fireflies, so they come after them. The tufts have different seeds, or
    // they would repeat the same shapes.
    fireflies(img);
    reeds(img, 1, -20.0f, 260.0f, 70);
    reeds(img, 2, 1010.0f, 1300.0f, 60);
    reeds(img, 3, 300.0f, 980.0f, 14);
    if (!write_png(argv[1], img)) {
        std::fprintf(stderr, "banner_tool: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
