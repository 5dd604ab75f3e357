// Axis-aligned rectangles in world units (32 to a tile, y up): the shape of every collider,
// section, warp area and blocker.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

#include "shared/geometry.hpp"

namespace shared::world {

// floor(v) as a signed 32-bit integer, saturating at the ends; NaN gives 0. Cheaper than
// std::floor, which is a library call on the baseline instruction set.
inline std::int32_t floor_i32(float v) {
    if (v >= -2147483648.0f && v < 2147483648.0f) {
        const auto i = static_cast<std::int32_t>(v);
        return static_cast<float>(i) > v ? i - 1 : i;
    }
    return v > 0.0f ? std::numeric_limits<std::int32_t>::max() : v < 0.0f ? std::numeric_limits<std::int32_t>::min() : 0;
}

struct Rect {
    Vec2 min;
    Vec2 max;

    // The rectangle spanned by two opposite corners given in any order.
    static Rect from_corners(Vec2 a, Vec2 b) {
        return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }
    // The box centred on c with half sizes hw and hh.
    static Rect centred(Vec2 c, float hw, float hh) {
        assert(!(hw < 0.0f) && !(hh < 0.0f));
        return {{c.x - hw, c.y - hh}, {c.x + hw, c.y + hh}};
    }
    // A tile rectangle of a data file in world units.
    static Rect from_tiles(const TileRect& t) {
        return from_corners({static_cast<float>(t.x0) * 32.0f, static_cast<float>(t.y0) * 32.0f},
                            {static_cast<float>(t.x1) * 32.0f, static_cast<float>(t.y1) * 32.0f});
    }

    // Inside or on an edge.
    bool contains(float x, float y) const { return min.x <= x && x <= max.x && min.y <= y && y <= max.y; }
    bool contains(Vec2 p) const { return contains(p.x, p.y); }
    // A shared area of positive size; rectangles that only touch do not overlap.
    bool overlaps(const Rect& o) const {
        return std::max(min.x, o.min.x) < std::min(max.x, o.max.x) && std::max(min.y, o.min.y) < std::min(max.y, o.max.y);
    }
    // Overlapping or sharing an edge or a corner.
    bool touches(const Rect& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    Rect shifted(Vec2 d) const { return {{min.x + d.x, min.y + d.y}, {max.x + d.x, max.y + d.y}}; }
    // Both corners moved outward by (dx, dy).
    Rect grown(float dx, float dy) const { return {{min.x - dx, min.y - dy}, {max.x + dx, max.y + dy}}; }
    // The smallest rectangle holding both.
    Rect joined(const Rect& o) const {
        return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }

    bool operator==(const Rect&) const = default;
};

}  // namespace shared::world
