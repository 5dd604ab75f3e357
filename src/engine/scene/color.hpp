// Colours: sRGB (what artists and settings give), linear (what shaders blend in) and HSL (for
// hue shifts), each with alpha, converted exactly, and mixed in each colour's own space.
#pragma once

#include <cstdint>

namespace engine {

struct LinearRgba;
struct Hsla;

// Gamma-encoded sRGB components in 0..1 (values outside pass through the curve unclamped).
struct Srgba {
    float red = 1, green = 1, blue = 1, alpha = 1;

    static constexpr Srgba rgb(float r, float g, float b) { return {r, g, b, 1}; }
    static constexpr Srgba rgba_u8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    LinearRgba to_linear() const;
    Hsla to_hsla() const;
    Srgba with_alpha(float a) const { return {red, green, blue, a}; }
    // Component-wise, in the encoded space.
    Srgba mix(const Srgba& other, float t) const;
    bool operator==(const Srgba&) const = default;

    static const Srgba WHITE;
    static const Srgba BLACK;
    static const Srgba NONE;  // transparent black
};

// Light-linear components, as blending and shaders use them.
struct LinearRgba {
    float red = 1, green = 1, blue = 1, alpha = 1;
    Srgba to_srgba() const;
    LinearRgba mix(const LinearRgba& other, float t) const;
    bool operator==(const LinearRgba&) const = default;
};

// Hue in degrees [0, 360), saturation and lightness in 0..1, over sRGB.
struct Hsla {
    float hue = 0, saturation = 0, lightness = 1, alpha = 1;
    Srgba to_srgba() const;
    LinearRgba to_linear() const { return to_srgba().to_linear(); }
    // Hue moves the short way round the circle.
    Hsla mix(const Hsla& other, float t) const;
    bool operator==(const Hsla&) const = default;
};

// The sRGB transfer curve and its inverse, one component.
float srgb_to_linear(float c);
float linear_to_srgb(float c);

// A colour in whichever space it was given.
class Color {
public:
    constexpr Color() = default;
    constexpr Color(Srgba c) : kind_(Kind::Srgb), v_{c.red, c.green, c.blue, c.alpha} {}
    constexpr Color(LinearRgba c) : kind_(Kind::Linear), v_{c.red, c.green, c.blue, c.alpha} {}
    constexpr Color(Hsla c) : kind_(Kind::Hsl), v_{c.hue, c.saturation, c.lightness, c.alpha} {}
    static constexpr Color srgb(float r, float g, float b, float a = 1) { return Srgba{r, g, b, a}; }
    static constexpr Color linear(float r, float g, float b, float a = 1) { return LinearRgba{r, g, b, a}; }

    LinearRgba to_linear() const;
    Srgba to_srgba() const;
    float alpha() const { return v_[3]; }
    bool operator==(const Color&) const = default;

private:
    enum class Kind : std::uint8_t { Srgb, Linear, Hsl };
    Kind kind_ = Kind::Srgb;
    float v_[4] = {1, 1, 1, 1};
};

}  // namespace engine
