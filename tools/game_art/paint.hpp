// The game art tool's brush box: a canvas of straight-alpha pixels, the one palette every picture
// is drawn from, colour ramps shaded with ordered dither, and shapes placed in coordinates
// relative to the canvas (0..1 across, 0..1 down), so one painter serves the plain picture and
// its high-detail twin. Everything is deterministic: hashes, never a random device.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tools::art {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};
constexpr Rgb hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Dark to light shades of one material, all palette colours.
using Ramp = std::array<Rgb, 5>;

// The palette's ramps.
namespace ramp {
extern const Ramp leaf, leaf_dark, leaf_light, autumn, yellow_leaf, pink_bloom, purple_bloom, red_bloom, white_bloom;
extern const Ramp bark, wood, wood_light, straw, stone, stone_warm, stone_dark, iron, gold, mithril, crystal_blue;
extern const Ramp crystal_green, crystal_purple, crystal_yellow, water, cloth_red, cloth_blue, cloth_green, plaster;
extern const Ramp roof_red, roof_slate, roof_thatch, dirt, skin, fire, bone, purple_rock, soil, glow, dark;
}  // namespace ramp

// Deterministic hashes in [0, 1).
float hash(int x, int y, int seed);
float hash1(int n, int seed);
// Smooth value noise repeating every `period` lattice cells (0: no repeat).
float noise(float x, float y, int seed, int period = 0);
float fbm(float x, float y, int seed, int octaves, int period = 0);

class Canvas {
public:
    Canvas(int width, int height, float detail);

    int width() const { return w_; }
    int height() const { return h_; }
    // Pixels per display unit: 1 for plain pictures, 2 for high-detail ones.
    float detail() const { return detail_; }

    // Relative coordinates to pixels.
    float px(float u) const { return u * static_cast<float>(w_); }
    float py(float v) const { return v * static_cast<float>(h_); }

    void put(int x, int y, Rgb c, std::uint8_t a = 255);
    bool opaque(int x, int y) const;
    Rgb get(int x, int y) const;
    void clear_px(int x, int y);

    // A shade from `r` at level t (0 dark .. 1 light), dithered at pixel (x, y).
    static Rgb shade(const Ramp& r, float t, int x, int y);

    // Filled shapes, shaded as lit from the upper left (`light` shifts the whole shape).
    void ellipse(float u, float v, float ru, float rv, const Ramp& r, float light = 0, float rough = 0, int seed = 0);
    void rect(float u0, float v0, float u1, float v1, const Ramp& r, float light = 0, float grain = 0, int seed = 0);
    // A convex or concave polygon (even-odd rule), flat-shaded with vertical light.
    void poly(std::initializer_list<std::array<float, 2>> pts, const Ramp& r, float light = 0, int seed = 0);
    // A line `width` display units thick.
    void line(float u0, float v0, float u1, float v1, float width, Rgb c);
    // A line whose shade runs along a ramp across its width (a rounded log or stick).
    void stick(float u0, float v0, float u1, float v1, float width, const Ramp& r, float light = 0);
    // One pixel-sized dot at relative coordinates, `size` display units across.
    void dot(float u, float v, float size, Rgb c);

    // Darkens opaque pixels on the shape's border, the pixel-art outline.
    void outline(float amount = 0.45f);

    // Straight-alpha RGBA rows, top first.
    const std::vector<std::uint8_t>& rgba() const { return px_; }
    std::vector<std::uint8_t>& rgba() { return px_; }

private:
    int w_, h_;
    float detail_;
    std::vector<std::uint8_t> px_;
};

}  // namespace tools::art
