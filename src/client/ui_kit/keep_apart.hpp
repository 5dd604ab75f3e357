// Keeping texts placed at points of a picture (stall signs over the street, names on the map)
// from lying over each other: boxes that meet are moved apart along the vertical, one way.
#pragma once

#include <cstdint>
#include <span>

namespace client::ui_kit {

// A text's box in interface pixels; `top` is where it wants to be and is moved by keep_apart.
struct TextBox {
    float left = 0, top = 0, width = 0, height = 0;
};

enum class Spread : std::uint8_t {
    Up,    // a box that meets one below it goes above it (signs stay over what they name)
    Down,  // a box that meets one above it goes below it (names stay under their marks)
};

// Moves boxes along the vertical until no two overlap, `gap` pixels apart at the least. Boxes are
// settled from the one nearest the side they spread from (Up: the lowest first; ties by left
// edge), and a settled box never moves again, so the result does not depend on the boxes' order.
// Boxes of no width or height take no room and stay where they are.
void keep_apart(std::span<TextBox> boxes, Spread spread, float gap);

}  // namespace client::ui_kit
