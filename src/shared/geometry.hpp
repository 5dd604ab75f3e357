// Geometry value types of the world and its data files: points in world units, tile rectangles.
#pragma once

#include <cstdint>

namespace shared {

// A point or offset in world units.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2&) const = default;
};

// Two opposite corners, in map tiles.
struct TileRect {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const TileRect&) const = default;
};

}  // namespace shared
