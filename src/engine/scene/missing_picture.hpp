// What a sprite whose picture cannot be loaded draws in its place, so a missing or broken file
// is seen as a fault on screen rather than as an empty spot.
#pragma once

#include <optional>

#include "engine/scene/sprite.hpp"

namespace engine {

// A box of the size the picture would have shown (custom size, else rect, else atlas cell,
// else kSide square), placed by the sprite's anchor: a dark outline kBorder world units wide
// round a magenta inside. None when the atlas index is beyond the layout.
struct MissingPictureBox {
    static constexpr float kSide = 16;
    static constexpr float kBorder = 1;
    static constexpr Srgba kOutline{0.1f, 0.0f, 0.1f, 1.0f};
    static constexpr Srgba kInside{1.0f, 0.0f, 1.0f, 1.0f};
    Rect outline;  // relative to the transform's origin, world units, y up
    Rect inside;
};
[[nodiscard]] std::optional<MissingPictureBox> missing_picture_box(const Sprite& s, const TextureAtlasLayout* layout);

}  // namespace engine
