// Colour conversions and image source rectangles of the UI's components.
#include "engine/ui/node.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

// Encodes linear light as sRGB, packs colours into 32 bits and picks the part of a texture an
// image shows; byte clamps and rounds each channel before the shifts, so none spills into its
// neighbour.
float to_srgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

std::uint32_t byte(float c) { return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Colour Colour::linear(float r, float g, float b, float a) { return {to_srgb(r), to_srgb(g), to_srgb(b), a}; }

std::uint32_t Colour::to_rgba8() const { return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24; }

// An explicit rectangle wins over the atlas, whose cells count row by row: index 6 of 4 x 2 cells
// in a 256 x 128 texture is (128, 64) to (192, 128).
Rect UiImage::source() const {
    if (has_rect) return rect;
    if (atlas_columns > 0 && atlas_rows > 0) {
        const float w = texture.width / static_cast<float>(atlas_columns);
        const float h = texture.height / static_cast<float>(atlas_rows);
        const int col = atlas_index % atlas_columns, row = atlas_index / atlas_columns;
        return {w * static_cast<float>(col), h * static_cast<float>(row), w * static_cast<float>(col + 1),
                h * static_cast<float>(row + 1)};
    }
    return {0, 0, texture.width, texture.height};
}

}  // namespace engine::ui
