// Sprites: a picture (or part of one) drawn as a quad at an entity's global transform, with
// atlas cells, anchors, flips, an sRGB tint and a tiled mode. The geometry is computed here,
// without a GPU; the renderer batches sprites sharing an image into few draw calls.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"

namespace engine {

// Cells of an atlas picture, in pixels (y down from the top-left corner).
struct TextureAtlasLayout {
    Vec2 size;  // the whole picture
    std::vector<Rect> textures;

    // `columns` x `rows` cells of `cell` pixels, `padding` between cells, starting at `offset`;
    // index = row * columns + column.
    static TextureAtlasLayout from_grid(Vec2 cell, std::uint32_t columns, std::uint32_t rows, Vec2 padding = {},
                                        Vec2 offset = {});
};

struct TextureAtlas {
    Handle<TextureAtlasLayout> layout;
    std::uint32_t index = 0;
};

// The point of the sprite placed at the transform's origin, in -0.5..0.5 of its size (y up):
// centre (0, 0), bottom-centre (0, -0.5), top-left (-0.5, 0.5), or any other.
struct Anchor {
    Vec2 point;
    static constexpr Anchor center() { return {{0, 0}}; }
    static constexpr Anchor bottom_center() { return {{0, -0.5f}}; }
    static constexpr Anchor top_left() { return {{-0.5f, 0.5f}}; }
    static constexpr Anchor custom(Vec2 p) { return {p}; }
    bool operator==(const Anchor&) const = default;
};

// Repeats the picture over the sprite's size instead of stretching it. A picture repeats once
// the sprite is `stretch_value` times its size along that axis; the last repeat is cut.
struct Tiled {
    bool tile_x = true;
    bool tile_y = true;
    float stretch_value = 1;
};

struct Sprite {
    Handle<Image> image = kWhiteImage;
    Srgba color = Srgba::WHITE;  // tint, multiplied in linear space
    bool flip_x = false;
    bool flip_y = false;
    std::optional<Vec2> custom_size;   // world units; default: the picture's (or rect's) size
    std::optional<Rect> rect;          // a sub-rectangle in pixels; inside the atlas cell when both
    std::optional<TextureAtlas> atlas;
    Anchor anchor = Anchor::center();
    std::optional<Tiled> tiled;

    static Sprite from_image(Handle<Image> image) {
        Sprite s;
        s.image = image;
        return s;
    }
};

// Which blocks of a picture hold any pixel with alpha above 0. A sprite's quad skips the
// transparent margins of its cell: they cost the rasteriser as much as drawn pixels.
struct AlphaCoverage {
    static constexpr std::uint32_t kBlock = 8;  // pixels a side
    std::uint32_t columns = 0, rows = 0;
    // Covered blocks above and left of each block corner: (columns + 1) x (rows + 1), row by row
    // from the top, so the count in any block rectangle takes four reads; every sprite asks once
    // a frame, the fog stand-ins once more.
    std::vector<std::uint32_t> sums;
    std::uint64_t version = 0;  // of the image asset it was worked out from

    // From straight-alpha RGBA8 pixels; none for other formats or an image without pixels.
    [[nodiscard]] static std::optional<AlphaCoverage> of(const Image& image);
    // The part of `src` (pixels) that holds every covered block in it, widened by a pixel so
    // linear sampling keeps its edge, and kept inside `src`; none when nothing in it is covered.
    [[nodiscard]] std::optional<Rect> covered_part(Rect src) const;
};

// Where `part` (pixels, inside `src`) lies in a sprite that shows `src`: 0..1 of the sprite's
// size, x from its left edge and y from its bottom, with the flips applied.
[[nodiscard]] Rect part_fractions(Rect src, Rect part, bool flip_x, bool flip_y);

// One quad of a sprite: where it lies relative to the transform's origin (world units, y up)
// and the part of the picture it shows (0..1, v down from the top).
struct SpriteQuad {
    Rect local;
    Rect uv;
    bool operator==(const SpriteQuad&) const = default;
};

// The pixel rectangle a sprite shows of a `image_size` picture, after atlas cell and rect.
// Empty when the atlas index is beyond the layout.
std::optional<Rect> sprite_source_rect(const Sprite& s, Vec2 image_size, const TextureAtlasLayout* layout);

// The quads of a sprite (one, or one per repeat when tiled); nothing when the source is empty.
// With the picture's coverage, an untiled quad shrinks to the covered part of its source (the
// same pixels on screen), and a source with nothing covered draws nothing.
void sprite_quads(const Sprite& s, Vec2 image_size, const TextureAtlasLayout* layout, std::vector<SpriteQuad>& out,
                  const AlphaCoverage* coverage = nullptr);

}  // namespace engine
