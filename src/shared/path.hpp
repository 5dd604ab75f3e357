// Walkable paths through the collision map: a grid of 4 x 4-unit cells over a window, octile
// A* on it with line-of-sight shortening, and a walker that turns a target into per-tick input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/world.hpp"

namespace shared::path {

struct NavGrid {
    Vec2 origin;  // lower-left corner of cell (0, 0)
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> cells;  // row by row; 1 walkable

    // Cells where a body with 8 x 5 units of margin stands on walkable ground, clear of the
    // static blockers and the houses on plots (grown by the same margin).
    static NavGrid build(const world::CollisionMap& map, Vec2 min, Vec2 max);

    // Whether the segment, sampled once per unit of length, stays on walkable cells.
    bool line_clear(Vec2 a, Vec2 b) const;
    // The centre of the walkable cell nearest p within r cells of p's cell (the first in row
    // order on ties), or none.
    std::optional<Vec2> nearest_walkable(Vec2 p, std::int32_t r) const;

    Vec2 centre(std::size_t x, std::size_t y) const {
        return {(static_cast<float>(x) + 0.5f) * 4.0f + origin.x, (static_cast<float>(y) + 0.5f) * 4.0f + origin.y};
    }
    bool walkable(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && static_cast<std::size_t>(x) < width && static_cast<std::size_t>(y) < height &&
               cells[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] != 0;
    }
};

// line_clear for many segments on one grid: the same answers, mostly without sampling. Runs of
// walkable cells along rows and columns prove that every sample of a segment, wherever rounding
// puts it, lands on a walkable cell; when they cannot, the samples are taken.
class SightLines {
public:
    SightLines() = default;
    explicit SightLines(const NavGrid& grid);
    // Indexes another grid, which must outlive the tests.
    void reset(const NavGrid& grid);
    bool clear(Vec2 a, Vec2 b) const;

private:
    // Whether every sample of a segment (one whose coordinates are up to `scale` in size) that
    // lies on a-b up to rounding lands on a walkable cell.
    bool proven(Vec2 a, Vec2 b, float scale) const;
    const NavGrid* grid_ = nullptr;
    std::vector<std::uint16_t> run_x_;  // walkable cells from each cell on to the right
    std::vector<std::uint16_t> run_y_;  // and upward
};

// A path from `from` towards `to` (the first point after the start first), or none. With
// `partial`, an unreachable goal gives the path to the reached cell nearest it.
std::optional<std::vector<Vec2>> find_path(const NavGrid& grid, Vec2 from, Vec2 to, bool partial);

// What the walker's last plan found for its target.
enum class Reach : std::uint8_t {
    Whole,       // a path to the target, or to a standing place next to it
    NoWay,       // no way found, or the walk stuck and gave up: it ends short of the target
    Unsearched,  // too far to search: straight at it
};

// Follows a path to a moving target, one input per tick; replans when the target moves or the
// walker stops making progress, and gives up when replanning does not help. Between waypoints
// it keeps to the straight leg the search proved clear, so an 8-way input does not drift off it.
struct Walker {
    std::vector<Vec2> path;  // remaining waypoints
    Vec2 goal;               // approached once the path is used up
    Vec2 leg_from;           // where the leg to the next waypoint began
    Reach reach = Reach::Whole;
    std::optional<Vec2> last_position;
    std::optional<Vec2> planned_for;
    std::uint32_t stuck = 0;  // calls at exactly the same position
    std::uint32_t plans = 0;  // plans and give-ups since the walker last moved

    struct Input {
        std::int8_t x = 0, y = 0;
        bool operator==(const Input&) const = default;
    };
    Input steer(const world::CollisionMap& map, Vec2 position, Vec2 target);

private:
    void plan(const world::CollisionMap& map, Vec2 p, Vec2 t);
    void give_up(Vec2 p, Vec2 t);
    Input follow(Vec2 p);
};

}  // namespace shared::path
