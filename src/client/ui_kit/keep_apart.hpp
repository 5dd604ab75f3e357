// Keeping texts placed at points of a picture (stall signs over the street, names on the map,
// every text over the world) from lying over each other or over the HUD's own texts: boxes
// that meet are moved apart along the vertical.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

namespace client::ui_kit {

// Marker of a HUD node whose rectangle world texts keep off (the hotbar, the minimap and its
// caption, the boss bar, the buttons along the top).
struct KeepClear {};
// Marker of a HUD node that, while shown, covers the world (the full map): world texts hide.
struct CoversWorld {};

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

// Which ways a text may move to keep clear.
enum class Moves : std::uint8_t {
    Either,  // up or down, whichever is the shorter way
    Up,      // only up (a speech bubble stays over its speaker and the speaker's name)
};

// A world text to keep clear: its box, its rank (lower settles first: nearer the player) and the
// ways it may move.
struct RankedBox {
    TextBox box;
    float rank = 0;
    Moves moves = Moves::Either;
};

// Moves each box along the vertical the least distance that keeps it `gap` pixels clear of
// every obstacle and of every box settled before it; boxes settle by rank (ties: the lower
// bottom edge first, then the left edge), and a settled box never moves again, so the nearest
// text stays where it was placed and the result does not depend on the boxes' order. Obstacles
// never move (the HUD's own texts). Boxes of no width or height take no room and stay.
// `screen_height` bounds the screen (its top is 0): a box placed wholly on the screen is only
// moved to places wholly on it, the nearest clear one, or when none is clear the one that
// overlaps the least (the nearest of those); a box already off the screen, or taller than it,
// moves as if the screen had no edges. Expects: screen_height > 0.
void keep_clear(std::span<RankedBox> boxes, std::span<const TextBox> obstacles, float gap,
                float screen_height = std::numeric_limits<float>::infinity());

}  // namespace client::ui_kit
