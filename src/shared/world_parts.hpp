// Helpers the world's source files share; not part of the world's interface.
#pragma once

#include <vector>

#include "shared/rect.hpp"

namespace shared::world {

// The points' bounding box; inverted, from the largest float to its negative, without points.
Rect points_box(const std::vector<Vec2>& points);

}  // namespace shared::world
