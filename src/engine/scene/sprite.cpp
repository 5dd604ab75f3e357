// Sprite geometry: source rectangles, anchors, flips and tiling.
#include "engine/scene/sprite.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace engine {

// Turns a sprite into quads that pair a rectangle in local units with the uv range it shows.
// sprite_quads takes the source pixels from sprite_source_rect, places them by size and anchor,
// then emits one whole quad, one trimmed quad or one quad per tile. Trimming relies on
// AlphaCoverage: of() builds a summed table of covered blocks, and covered_part() searches it.
// Pixel rectangles run y down and local ones y up, so the code that pairs them turns y over.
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
    // Padding counts only between cells: 3 columns of 16 with padding 2 span 48 + 4 = 52, plus the
    // offset. The tests against 0 keep the unsigned subtraction from wrapping.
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
    // With an atlas the rect is relative to the cell: a cell at (32, 0) and a rect from (4, 4) to
    // (12, 12) give (36, 4) to (44, 12).
    if (s.rect) src = s.atlas ? Rect{src.min + s.rect->min, src.min + s.rect->max} : *s.rect;
    return src;
}

namespace {

Rect uv_of(Rect px, Vec2 image_size, bool flip_x, bool flip_y) {
    Rect uv{px.min / image_size, px.max / image_size};
    // Reversed uv ends mirror the picture while the quad stays where it is, so a flipped uv has
    // min above max.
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
    // A tile size of 0 or less would keep the loop below from advancing, so it counts as untiled.
    if (!tiled || tile <= 0) {
        out.push_back({0, length, 1});
        return;
    }
    // The small tolerance keeps float rounding from adding a sliver of a tile at the end. Length
    // 40 with tile 16 gives 0 to 16, 16 to 32, and 32 to 40 with fraction 0.5.
    for (float at = 0; at < length - 1e-4f; at += tile) {
        float end = std::min(at + tile, length);
        out.push_back({at, end, (end - at) / tile});
    }
}

}  // namespace

std::optional<AlphaCoverage> AlphaCoverage::of(const Image& image) {
    // The size test guarantees four bytes per pixel, which the alpha walk below relies on to stay
    // inside the data.
    if ((image.format != ImageFormat::Rgba8Srgb && image.format != ImageFormat::Rgba8Unorm) || image.render_target ||
        image.data.size() < static_cast<std::size_t>(image.width) * image.height * 4)
        return std::nullopt;
    AlphaCoverage c;
    // Rounds up so a partial block at the edge counts: 20 pixels make 3 blocks.
    c.columns = (image.width + kBlock - 1) / kBlock;
    c.rows = (image.height + kBlock - 1) / kBlock;
    std::vector<bool> covered(static_cast<std::size_t>(c.columns) * c.rows, false);
    const std::uint8_t* alpha = image.data.data() + 3;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y / kBlock) * c.columns;
        for (std::uint32_t x = 0; x < image.width; ++x, alpha += 4)
            if (*alpha) covered[row + x / kBlock] = true;
    }
    const std::size_t stride = c.columns + 1;
    // The extra first row and column stay 0, so sums and lookups at the top and left edges need no
    // special case.
    c.sums.assign(stride * (c.rows + 1), 0);
    for (std::uint32_t by = 0; by < c.rows; ++by)
        for (std::uint32_t bx = 0; bx < c.columns; ++bx)
            c.sums[(by + 1) * stride + bx + 1] = (covered[by * c.columns + bx] ? 1u : 0u) + c.sums[by * stride + bx + 1] +
                                                c.sums[(by + 1) * stride + bx] - c.sums[by * stride + bx];
    return c;
}

std::optional<Rect> AlphaCoverage::covered_part(Rect src) const {
    if (columns == 0 || rows == 0) return src;
    const float block = static_cast<float>(kBlock);
    // Rounds outward to whole blocks and clamps before the cast, since converting a negative float
    // to unsigned is undefined.
    auto first = [&](float v, std::uint32_t n) {
        return static_cast<std::uint32_t>(std::clamp(std::floor(v / block), 0.0f, static_cast<float>(n)));
    };
    auto last = [&](float v, std::uint32_t n) {
        return static_cast<std::uint32_t>(std::clamp(std::ceil(v / block), 0.0f, static_cast<float>(n)));
    };
    const std::uint32_t bx0 = first(src.min.x, columns), bx1 = last(src.max.x, columns);
    const std::uint32_t by0 = first(src.min.y, rows), by1 = last(src.max.y, rows);
    const std::size_t stride = columns + 1;
    // Covered blocks in columns [x0, x1) and rows [y0, y1).
    auto count = [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
        // The unsigned subtractions may wrap midway, but the final result is still the exact
        // count.
        return sums[y1 * stride + x1] - sums[y0 * stride + x1] - sums[y1 * stride + x0] + sums[y0 * stride + x0];
    };
    // The range tests come first so that count only sees ordered bounds; a count above 0 is also
    // what the searches below need.
    if (bx0 >= bx1 || by0 >= by1 || count(bx0, bx1, by0, by1) == 0) return std::nullopt;
    // The smallest n in [lo, hi] for which holds(n); holds is monotone and holds(hi).
    auto least = [](std::uint32_t lo, std::uint32_t hi, auto holds) {
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (holds(mid)) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    // Each edge is a binary search, as counts never fall when a range grows. If only block columns
    // 2 and 4 are covered, x1 becomes 5 and x0 becomes 2, which is pixels 15 to 41 after widening,
    // if src reaches that far.
    const std::uint32_t x1 = least(bx0 + 1, bx1, [&](std::uint32_t n) { return count(bx0, n, by0, by1) == count(bx0, bx1, by0, by1); });
    const std::uint32_t x0 = least(bx0, bx1 - 1, [&](std::uint32_t n) { return count(bx0, n + 1, by0, by1) > 0; });
    const std::uint32_t y1 = least(by0 + 1, by1, [&](std::uint32_t n) { return count(bx0, bx1, by0, n) == count(bx0, bx1, by0, by1); });
    const std::uint32_t y0 = least(by0, by1 - 1, [&](std::uint32_t n) { return count(bx0, bx1, by0, n + 1) > 0; });
    return Rect{{std::max(src.min.x, static_cast<float>(x0) * block - 1), std::max(src.min.y, static_cast<float>(y0) * block - 1)},
                {std::min(src.max.x, static_cast<float>(x1) * block + 1), std::min(src.max.y, static_cast<float>(y1) * block + 1)}};
}

// Divides by the size of src, so neither side may be 0. For a 32-pixel source, a part from x 8 to
// 16 gives 0.25 to 0.5, or 0.5 to 0.75 when flipped.
Rect part_fractions(Rect src, Rect part, bool flip_x, bool flip_y) {
    const Vec2 size = src.size();
    float fx0 = (part.min.x - src.min.x) / size.x, fx1 = (part.max.x - src.min.x) / size.x;
    float fy0 = (part.min.y - src.min.y) / size.y, fy1 = (part.max.y - src.min.y) / size.y;
    if (flip_x) std::tie(fx0, fx1) = std::pair{1 - fx1, 1 - fx0};
    if (!flip_y) std::tie(fy0, fy1) = std::pair{1 - fy1, 1 - fy0};  // y up on screen, down in the picture
    return {{fx0, fy0}, {fx1, fy1}};
}

void sprite_quads(const Sprite& s, Vec2 image_size, const TextureAtlasLayout* layout, std::vector<SpriteQuad>& out,
                  const AlphaCoverage* coverage) {
    std::optional<Rect> src = sprite_source_rect(s, image_size, layout);
    if (!src || image_size.x <= 0 || image_size.y <= 0) return;
    Vec2 src_size = src->size();
    Vec2 size = s.custom_size.value_or(src_size);
    // A 32 x 16 sprite anchored at (0, -0.5) gets its corner at (-16, 0), so it stands on the
    // origin.
    Vec2 origin = size * -0.5f - s.anchor.point * size;  // bottom-left corner
    if (!s.tiled) {
        // An empty source also takes the untrimmed path, because part_fractions would divide by
        // its size.
        if (!coverage || src_size.x <= 0 || src_size.y <= 0) {
            out.push_back({{origin, origin + size}, uv_of(*src, image_size, s.flip_x, s.flip_y)});
            return;
        }
        const std::optional<Rect> part = coverage->covered_part(*src);
        if (!part) return;
        const Rect f = part_fractions(*src, *part, s.flip_x, s.flip_y);
        out.push_back({{origin + size * f.min, origin + size * f.max}, uv_of(*part, image_size, s.flip_x, s.flip_y)});
        return;
    }
    // Tiles start at the top-left corner; the last one on each axis is cut short.
    std::vector<Span> xs, ys;
    split(size.x, src_size.x * s.tiled->stretch_value, s.tiled->tile_x, xs);
    split(size.y, src_size.y * s.tiled->stretch_value, s.tiled->tile_y, ys);
    for (const Span& y : ys) {
        for (const Span& x : xs) {
            // Spans count from the top, so the far end of a y span becomes the lower edge of the
            // quad.
            Rect local{{origin.x + x.from, origin.y + size.y - y.to}, {origin.x + x.to, origin.y + size.y - y.from}};
            Rect px{src->min, {src->min.x + src_size.x * x.fraction, src->min.y + src_size.y * y.fraction}};
            // A cut tile that is flipped must keep the far end of the source, where the mirrored
            // picture starts: half of a 16-pixel source is 8 to 16, drawn from 16 back to 8.
            if (s.flip_x) px = {{src->max.x - src_size.x * x.fraction, px.min.y}, {src->max.x, px.max.y}};
            if (s.flip_y) px = {{px.min.x, src->max.y - src_size.y * y.fraction}, {px.max.x, src->max.y}};
            out.push_back({local, uv_of(px, image_size, s.flip_x, s.flip_y)});
        }
    }
}

}  // namespace engine
