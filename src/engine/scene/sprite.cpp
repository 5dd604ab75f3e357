// Sprite geometry: source rectangles, anchors, flips and tiling.
#include "engine/scene/sprite.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

TextureAtlasLayout TextureAtlasLayout::from_grid(Vec2 cell, std::uint32_t columns, std::uint32_t rows, Vec2 padding,
                                                 Vec2 offset) {
    TextureAtlasLayout l;
    l.textures.reserve(static_cast<std::size_t>(columns) * rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            Vec2 min{offset.x + static_cast<float>(c) * (cell.x + padding.x), offset.y + static_cast<float>(r) * (cell.y + padding.y)};
            l.textures.push_back({min, min + cell});
        }
    }
    l.size = {offset.x + static_cast<float>(columns) * cell.x + static_cast<float>(columns > 0 ? columns - 1 : 0) * padding.x,
              offset.y + static_cast<float>(rows) * cell.y + static_cast<float>(rows > 0 ? rows - 1 : 0) * padding.y};
    return l;
}

std::optional<Rect> sprite_source_rect(const Sprite& s, Vec2 image_size, const TextureAtlasLayout* layout) {
    Rect src{{0, 0}, image_size};
    if (s.atlas) {
        if (!layout || s.atlas->index >= layout->textures.size()) return std::nullopt;
        src = layout->textures[s.atlas->index];
    }
    if (s.rect) src = s.atlas ? Rect{src.min + s.rect->min, src.min + s.rect->max} : *s.rect;
    return src;
}

namespace {

Rect uv_of(Rect px, Vec2 image_size, bool flip_x, bool flip_y) {
    Rect uv{px.min / image_size, px.max / image_size};
    if (flip_x) std::swap(uv.min.x, uv.max.x);
    if (flip_y) std::swap(uv.min.y, uv.max.y);
    return uv;
}

// Pieces along one axis: [start, end) positions and the fraction of the source each shows.
struct Span {
    float from, to, fraction;
};
void split(float length, float tile, bool tiled, std::vector<Span>& out) {
    out.clear();
    if (!tiled || tile <= 0) {
        out.push_back({0, length, 1});
        return;
    }
    for (float at = 0; at < length - 1e-4f; at += tile) {
        float end = std::min(at + tile, length);
        out.push_back({at, end, (end - at) / tile});
    }
}

}  // namespace

void sprite_quads(const Sprite& s, Vec2 image_size, const TextureAtlasLayout* layout, std::vector<SpriteQuad>& out) {
    std::optional<Rect> src = sprite_source_rect(s, image_size, layout);
    if (!src || image_size.x <= 0 || image_size.y <= 0) return;
    Vec2 src_size = src->size();
    Vec2 size = s.custom_size.value_or(src_size);
    Vec2 origin = size * -0.5f - s.anchor.point * size;  // bottom-left corner
    if (!s.tiled) {
        out.push_back({{origin, origin + size}, uv_of(*src, image_size, s.flip_x, s.flip_y)});
        return;
    }
    // Tiles start at the top-left corner; the last one on each axis is cut short.
    std::vector<Span> xs, ys;
    split(size.x, src_size.x * s.tiled->stretch_value, s.tiled->tile_x, xs);
    split(size.y, src_size.y * s.tiled->stretch_value, s.tiled->tile_y, ys);
    for (const Span& y : ys) {
        for (const Span& x : xs) {
            Rect local{{origin.x + x.from, origin.y + size.y - y.to}, {origin.x + x.to, origin.y + size.y - y.from}};
            Rect px{src->min, {src->min.x + src_size.x * x.fraction, src->min.y + src_size.y * y.fraction}};
            if (s.flip_x) px = {{src->max.x - src_size.x * x.fraction, px.min.y}, {src->max.x, px.max.y}};
            if (s.flip_y) px = {{px.min.x, src->max.y - src_size.y * y.fraction}, {px.max.x, src->max.y}};
            out.push_back({local, uv_of(px, image_size, s.flip_x, s.flip_y)});
        }
    }
}

}  // namespace engine
