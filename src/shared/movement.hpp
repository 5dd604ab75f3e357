// One simulation tick of walking: facing, a 3.2-unit step with collision for a 12 x 6 body,
// help round corners, and warps. Client prediction and the server run the same step and must
// reach the same bits, so the order of the steps and their 32-bit float arithmetic are fixed.
#pragma once

#include <cstdint>

#include "shared/enums.hpp"
#include "shared/world.hpp"

namespace shared {

// An entity's world position, in world units, y up. Replicated, and compared exactly: a NaN or the
// smallest step in either coordinate differs.
struct Position {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Position&) const = default;
};

inline constexpr float kMoveStep = 3.2f;
inline constexpr float kBodyHalfWidth = 6.0f;
inline constexpr float kBodyHalfHeight = 3.0f;

// Advances one tick from the input (only the sign of each component counts). The position is
// written only when it changes; zero input changes nothing. A body that starts the tick inside
// colliders is stopped only by the colliders it is not already inside, so it can walk out.
void apply_move(Position& pos, Facing& facing, std::int8_t x, std::int8_t y, const world::CollisionMap& map);

// The axis-by-axis move from p by the step d, with the 45-degree nudge past a corner for
// straight input.
Vec2 move_axes(Vec2 p, Vec2 d, const world::CollisionMap& map);

}  // namespace shared
