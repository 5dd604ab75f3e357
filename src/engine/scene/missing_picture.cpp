#include "engine/scene/missing_picture.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {

std::optional<MissingPictureBox> missing_picture_box(const Sprite& s, const TextureAtlasLayout* layout) {
    // The size of a picture whose source rectangle is the one the sprite would have shown.
    Vec2 stand_in{MissingPictureBox::kSide, MissingPictureBox::kSide};
    if (s.atlas && layout)
        stand_in = layout->size;
    else if (s.rect)
        stand_in = {std::max(s.rect->max.x, 1.0f), std::max(s.rect->max.y, 1.0f)};
    Sprite plain = s;
    plain.tiled.reset();  // one box, however the picture would have repeated
    std::vector<SpriteQuad> quads;
    sprite_quads(plain, stand_in, layout, quads);
    if (quads.empty()) return std::nullopt;
    Rect outline = quads.front().local;
    if (outline.min.x > outline.max.x) std::swap(outline.min.x, outline.max.x);
    if (outline.min.y > outline.max.y) std::swap(outline.min.y, outline.max.y);
    // A box too small for its outline is all outline.
    const Vec2 size = outline.size();
    const float border = std::min({MissingPictureBox::kBorder, size.x / 2, size.y / 2});
    const Rect inside{{outline.min.x + border, outline.min.y + border}, {outline.max.x - border, outline.max.y - border}};
    return MissingPictureBox{outline, inside};
}

}  // namespace engine
