// Colour-space conversions.
#include "engine/scene/color.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

// Converts colours between encoded sRGB, linear light and HSL, and mixes two colours of the same
// space. sRGB is the hub: HSL reaches linear only by way of it, and Color picks the conversion by
// the kind it was built from. Conversions carry alpha over unchanged, while mixing interpolates it
// like the other components.
const Srgba Srgba::WHITE{1, 1, 1, 1};
const Srgba Srgba::BLACK{0, 0, 0, 1};
const Srgba Srgba::NONE{0, 0, 0, 0};

namespace {
float lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

float srgb_to_linear(float c) {
    // The straight piece near black also takes negative input, for which pow with this exponent
    // would give NaN.
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
    // The threshold is the other curve's seen from the linear side: 0.04045 / 12.92 is about
    // 0.0031308.
    if (c <= 0.0031308f) return c * 12.92f;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

LinearRgba Srgba::to_linear() const { return {srgb_to_linear(red), srgb_to_linear(green), srgb_to_linear(blue), alpha}; }

Srgba LinearRgba::to_srgba() const { return {linear_to_srgb(red), linear_to_srgb(green), linear_to_srgb(blue), alpha}; }

Srgba Srgba::mix(const Srgba& o, float t) const {
    return {lerp(red, o.red, t), lerp(green, o.green, t), lerp(blue, o.blue, t), lerp(alpha, o.alpha, t)};
}

LinearRgba LinearRgba::mix(const LinearRgba& o, float t) const {
    return {lerp(red, o.red, t), lerp(green, o.green, t), lerp(blue, o.blue, t), lerp(alpha, o.alpha, t)};
}

Hsla Srgba::to_hsla() const {
    float mx = std::max({red, green, blue});
    float mn = std::min({red, green, blue});
    float l = (mx + mn) / 2;
    float chroma = mx - mn;
    // A grey has no hue. Leaving here also avoids dividing by zero below, for chroma itself and
    // for the saturation of pure black or white.
    if (chroma == 0) return {0, 0, l, alpha};
    float s = chroma / (1 - std::fabs(2 * l - 1));
    float h;
    if (mx == red)
        h = std::fmod((green - blue) / chroma, 6.0f);
    else if (mx == green)
        h = (blue - red) / chroma + 2;
    else
        h = (red - green) / chroma + 4;
    h *= 60;
    // Between red and blue the hue comes out negative: (1, 0, 0.5) gives -0.5, then -30 degrees,
    // stored as 330.
    if (h < 0) h += 360;
    return {h, s, l, alpha};
}

Srgba Hsla::to_srgba() const {
    float chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
    // fmod keeps the sign of its input, so a turn is added and taken off again: -30 becomes 330,
    // which is sector position 5.5.
    float hp = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f) / 60;
    float x = chroma * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(hp)) {
        case 0: r = chroma, g = x; break;
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        default: r = chroma, b = x; break;
    }
    // Shifts all three components so that the largest and smallest average to the lightness. Hue
    // 330, saturation 1 and lightness 0.5 give chroma 1, x 0.5 and m 0, hence (1, 0, 0.5).
    float m = lightness - chroma / 2;
    return {r + m, g + m, b + m, alpha};
}

Hsla Hsla::mix(const Hsla& o, float t) const {
    // From 350 to 10 the difference is -340, turned into +20; halfway is 360, which wraps to 0.
    float diff = o.hue - hue;
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    float h = std::fmod(hue + diff * t + 360.0f, 360.0f);
    return {h, lerp(saturation, o.saturation, t), lerp(lightness, o.lightness, t), lerp(alpha, o.alpha, t)};
}

LinearRgba Color::to_linear() const {
    switch (kind_) {
        case Kind::Linear: return {v_[0], v_[1], v_[2], v_[3]};
        case Kind::Hsl: return Hsla{v_[0], v_[1], v_[2], v_[3]}.to_linear();
        case Kind::Srgb: break;
    }
    return Srgba{v_[0], v_[1], v_[2], v_[3]}.to_linear();
}

Srgba Color::to_srgba() const {
    switch (kind_) {
        case Kind::Linear: return LinearRgba{v_[0], v_[1], v_[2], v_[3]}.to_srgba();
        case Kind::Hsl: return Hsla{v_[0], v_[1], v_[2], v_[3]}.to_srgba();
        case Kind::Srgb: break;
    }
    return {v_[0], v_[1], v_[2], v_[3]};
}

}  // namespace engine
