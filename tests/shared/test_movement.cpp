// The movement step: facing, axis-wise collision, the 45-degree nudge, the corner slide and
// warps, with positions compared bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "shared/movement.hpp"
#include "world_fixtures.hpp"

namespace shared {
namespace {

using world::CollisionMap;
using world_fixtures::collision;
using world_fixtures::rect;

// About 2.263 on each axis, so a diagonal tick covers the same 3.2 units as a straight one.
constexpr float kDiag = 3.2f * 0.70710677f;  // what one diagonal tick moves along each axis

// Takes the position and facing by value, so the caller's start stays as it was and the new facing
// is dropped; tests that care about facing call apply_move themselves.
Position step(Position p, std::int8_t x, std::int8_t y, const CollisionMap& map, Facing facing = Facing::Down) {
    apply_move(p, facing, x, y, map);
    return p;
}

// The cases add up to one rule: the old facing stays while the input still has a part in that
// direction; otherwise the horizontal part wins over the vertical one. Positive y is up.
TEST(Movement, Facing) {
    const CollisionMap open = collision({rect(0, 0, 1000, 1000)});
    struct Case {
        const char* name;
        Facing from;
        std::int8_t x, y;
        Facing want;
    };
    const std::vector<Case> cases = {
        {"adding right to up keeps up", Facing::Up, 1, 1, Facing::Up},
        {"right alone turns right", Facing::Up, 1, 0, Facing::Right},
        {"starting up-right from down turns right", Facing::Down, 1, 1, Facing::Right},
        {"adding left while walking down keeps down", Facing::Down, -1, -1, Facing::Down},
        {"down-left from up turns left", Facing::Up, -1, -1, Facing::Left},
        {"left then up-left keeps left", Facing::Left, -1, 1, Facing::Left},
        {"down alone", Facing::Left, 0, -1, Facing::Down},
        {"up alone", Facing::Right, 0, 1, Facing::Up},
        {"no input", Facing::Left, 0, 0, Facing::Left},
        {"any value counts by its sign", Facing::Up, 5, -128, Facing::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position p{500, 500};
        Facing f = c.from;
        apply_move(p, f, c.x, c.y, open);
        EXPECT_EQ(f, c.want);
    }
    // and faces the way it walks even when walking is impossible
    Position p{500, 500};
    Facing f = Facing::Down;
    // An empty map has no ground, so no step is possible, yet the turn must still happen.
    apply_move(p, f, 1, 0, CollisionMap{});
    EXPECT_EQ(f, Facing::Right);
    EXPECT_EQ(p, (Position{500, 500}));
}

TEST(Movement, StepsAndAxisWiseCollision) {
    const CollisionMap open = collision({rect(0, 0, 1000, 1000)});
    // a wall whose left face is at x = 510, from y = 0 to 1000
    const CollisionMap wall = collision({rect(0, 0, 1000, 1000)}, {rect(510, 0, 600, 1000)});
    struct Case {
        const char* name;
        const CollisionMap& map;
        Position from;
        std::int8_t x, y;
        Position want;
    };
    // The body reaches 6 units to each side of its position. From 500.8 a step ends at 504 with
    // the right edge at 510, touching the wall, which is allowed; from 503.5 it would end at
    // 512.7, inside it. On a diagonal only x is refused, so y still moves.
    const std::vector<Case> cases = {
        {"straight", open, {500, 500}, 1, 0, {500 + 3.2f, 500}},
        {"straight down", open, {500, 500}, 0, -1, {500, 500 - 3.2f}},
        {"diagonal", open, {500, 500}, -1, 1, {500 - kDiag, 500 + kDiag}},
        {"input by sign only", open, {500, 500}, 5, -128, {500 + kDiag, 500 - kDiag}},
        {"diagonal along a wall keeps the free axis", wall, {503.5f, 500}, 1, 1, {503.5f, 500 + kDiag}},
        {"straight into a wall with nowhere to slide", wall, {503.5f, 500}, 1, 0, {503.5f, 500}},
        {"up to the wall's face is free", wall, {500.8f, 500}, 1, 0, {504, 500}},
        {"walking off the ground", open, {995, 500}, 1, 0, {995, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step(c.from, c.x, c.y, c.map), c.want);
    }
}

TEST(Movement, NudgeAndCornerSlide) {
    const world::Rect ground = rect(0, 0, 1000, 1000);
    struct Case {
        const char* name;
        std::vector<world::Rect> blockers;
        Position want;  // after one step right from (504, 500)
    };
    // The body spans 6 units each way in x and 3 in y. Going right from 504 its edge would reach
    // 513.2 straight but only about 512.26 at 45 degrees, so a block at 512.5 stops just the
    // straight step. With both 45-degree points free, or both blocked, the slide decides: it
    // probes sideways in steps of 2 and moves towards the nearest opening by at most 3.2. For a
    // block top at 510 the body's bottom, 497, needs 13 units, so the opening is found at 14.
    const std::vector<Case> cases = {
        // only the upper 45-degree point clears the block's top at y = 499
        {"nudge past a corner", {rect(510, 400, 600, 499)}, {504 + (3.2f + -0.0f) * 0.70710677f, 500 + 3.2f * 0.70710677f}},
        // both 45-degree points blocked: the slide finds the top edge 4 units up
        {"slide past a corner", {rect(510, 400, 600, 500)}, {504, 503.2f}},
        // a block starting at x = 512.5 stops the straight step but neither 45-degree point
        {"both 45-degree points free, openings equally far: the +1 side", {rect(512.5f, 490, 600, 510)}, {504, 503.2f}},
        {"the nearer opening below", {rect(512.5f, 490, 600, 520)}, {504, 496.8f}},
        {"an opening at offset 2 moves 2", {rect(512.5f, 480, 600, 499)}, {504, 502}},
        {"an opening at offset 6 moves 3.2", {rect(512.5f, 480, 600, 503)}, {504, 503.2f}},
        {"both sides open at 14: the +1 side", {rect(510, 490, 600, 510)}, {504, 503.2f}},
        {"a side blocked at offset 2 is not searched further", {rect(510, 490, 600, 510), rect(495, 504, 505, 520)}, {504, 496.8f}},
        {"no opening within 48", {rect(510, 440, 600, 560)}, {504, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionMap map = collision({ground});
        map.blockers = c.blockers;
        EXPECT_EQ(step({504, 500}, 1, 0, map), c.want);
    }
}

TEST(Movement, SlidesAlongAWallUntilTheWayIsOpen) {
    // the wall's free edge is 10 units above and 30 below: up by 3.2 a tick, then the nudge
    // takes it past the corner and it walks on
    const CollisionMap map = collision({rect(0, 0, 1000, 1000)}, {rect(510, 470, 600, 510)});
    // Four ticks slide up to about 512.8, where the bottom edge, 509.8, is still just under the
    // wall's top at 510. The fifth tick's upper 45-degree point clears it, and the sixth goes
    // straight.
    Position p{504, 500};
    Facing f = Facing::Right;
    std::vector<Position> seen;
    for (int i = 0; i < 6; ++i) {
        apply_move(p, f, 1, 0, map);
        seen.push_back(p);
    }
    // Added one step at a time to repeat the rounding of four separate ticks; a single literal
    // could differ in the last bit and fail the exact comparison.
    const float y4 = 500 + 3.2f + 3.2f + 3.2f + 3.2f;
    EXPECT_EQ(seen, (std::vector<Position>{{504, 503.2f},
                                           {504, 503.2f + 3.2f},
                                           {504, 503.2f + 3.2f + 3.2f},
                                           {504, y4},
                                           {504 + 3.2f * 0.70710677f, y4 + 3.2f * 0.70710677f},
                                           {504 + 3.2f * 0.70710677f + 3.2f, y4 + 3.2f * 0.70710677f}}));
    // Sliding up must not turn the body: facing follows the input, not the movement.
    EXPECT_EQ(f, Facing::Right);
}

TEST(Movement, Warps) {
    CollisionMap map = collision({rect(0, 0, 1000, 1000)}, {rect(456, 0, 457, 1000)});
    // The first warp's left edge is exactly where a step right from x = 500 ends, so the edge
    // counts as inside. The second area holds that point too, which makes list order decide.
    map.warps = {{rect(503.2f, 490, 520, 510), {100, 100}}, {rect(400, 400, 600, 600), {200, 200}}};
    struct Case {
        const char* name;
        Position from;
        std::int8_t x, y;
        Position want;
    };
    // At x = 450 the body already touches the thin wall at 456 and cannot move, but a push still
    // sets off the warp around it. Without input nothing happens, even inside a warp.
    const std::vector<Case> cases = {
        {"onto the edge of a warp, the first of two listed", {500, 500}, 1, 0, {100, 100}},
        {"in a warp, pushing into a wall without moving", {450, 450}, 1, 0, {200, 200}},
        {"in a warp without input", {450, 450}, 0, 0, {450, 450}},
        {"outside every warp", {300, 300}, 1, 0, {303.2f, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step(c.from, c.x, c.y, map), c.want);
    }
}

TEST(Movement, ABodyInsideCollidersWalksOutButNotIntoOthers) {
    const world::Rect ground = rect(0, 0, 1000, 1000);
    // a house's walls raised over a body standing at (500, 500)
    const world::Rect house = rect(480, 490, 520, 512);
    struct Case {
        const char* name;
        std::vector<world::Rect> blockers;
        std::vector<world::Rect> walls;  // the plot owner's
        Position from;
        std::int8_t x, y;
        Position want;
    };
    // Colliders the body overlaps at the start of a tick are ignored for that tick; others and the
    // ground's edge still count. In the fifth case the body's edge is at 506, outside the blocker
    // at 507, so that one stops it.
    const std::vector<Case> cases = {
        {"out of walls raised around it", {}, {house}, {500, 500}, 0, 1, {500, 503.2f}},
        {"out of a static blocker placed on it", {house}, {}, {500, 500}, -1, 0, {496.8f, 500}},
        {"diagonally out", {}, {house}, {500, 500}, 1, -1, {500 + kDiag, 500 - kDiag}},
        {"out of two overlapping colliders", {house}, {rect(495, 495, 505, 505)}, {500, 500}, 0, -1, {500, 496.8f}},
        {"not into a wall it is not inside", {rect(507, 0, 600, 1000)}, {house}, {500, 500}, 1, 0, {500, 500}},
        {"not off the ground", {}, {rect(-10, 490, 20, 510)}, {7, 500}, -1, 0, {7, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionMap map = collision({ground});
        map.blockers = c.blockers;
        // Static blockers and an owner's walls are kept in separate lists, so the cases put
        // colliders in either one or in both.
        map.set_blockers(1, c.walls);
        EXPECT_EQ(step(c.from, c.x, c.y, map), c.want);
    }
}

TEST(Movement, OnceOutOfTheWallsTheyStopItAgain) {
    const world::Rect wall = rect(400, 490, 600, 510);  // wider than the corner slide reaches
    CollisionMap map = collision({rect(0, 0, 1000, 1000)});
    map.set_blockers(1, {wall});
    Position p{500, 500};
    Facing f = Facing::Down;
    // Six steps of 3.2 bring y to about 480.8 and the top edge to 483.8, clear of the wall's
    // underside at 490.
    for (int i = 0; i < 6; ++i) apply_move(p, f, 0, -1, map);
    ASSERT_FALSE(map.blocked(p.x, p.y, 6, 3)) << "out after 6 steps, at " << p.y;
    for (int i = 0; i < 6; ++i) {
        apply_move(p, f, 0, 1, map);
        ASSERT_FALSE(map.blocked(p.x, p.y, 6, 3)) << "back into the wall at " << p.y;
    }
    // At the wall both 45-degree points are free, so neither is taken, and the wall's ends are too
    // far for a slide; x must stay exactly as it was.
    EXPECT_EQ(p.x, 500.0f);
    // The body stops at the last whole step that fits, so the gap left is smaller than one step:
    // the top edge ends near 487, above 486.8.
    EXPECT_GT(p.y + 3.0f, wall.min.y - 3.2f) << "up against the wall";
}

// The step written out plainly, probing a nearby copy as the rules describe it, to hold the
// faster probing to the same positions on random worlds (bodies starting inside blockers included).
Position plain_step(Position pos, std::int8_t x, std::int8_t y, const CollisionMap& map) {
    const int sx = (x > 0) - (x < 0), sy = (y > 0) - (y < 0);
    if (sx == 0 && sy == 0) return pos;
    const float len = std::sqrt(static_cast<float>(sx * sx + sy * sy));
    const Vec2 d{static_cast<float>(sx) / len * 3.2f, static_cast<float>(sy) / len * 3.2f};
    auto blocked = [](const CollisionMap& m, Vec2 p) { return m.blocked(p.x, p.y, 6, 3); };
    const Vec2 p0{pos.x, pos.y};
    // The colliders the body stands in stop nothing this tick.
    const world::Rect body = world::Rect::centred(p0, 6, 3);
    // Filtered on a copy and from both lists, because the caller's map is used again for the step
    // it is compared with.
    CollisionMap ways = map;
    std::erase_if(ways.blockers, [&](const world::Rect& r) { return r.overlaps(body); });
    std::erase_if(ways.owner_blockers, [&](const world::OwnerBlocker& o) { return o.rect.overlaps(body); });
    // The 45-degree nudge is not written out here; it comes with move_axes, and only the slide and
    // the warps follow below.
    const Vec2 p = move_axes(p0, d, ways);
    Vec2 out = p;
    if (p == p0 && (sx == 0 || sy == 0)) {
        // The farthest probe's body reaches 54 units in x (48 sideways plus 6) and 51 in y, so
        // this window holds every probe.
        const CollisionMap near = ways.nearby(world::Rect{{p0.x - 63.2f, p0.y - 57.2f}, {p0.x + 63.2f, p0.y + 57.2f}});
        // Perpendicular to the input and never negative, so side +1 means up or right whichever
        // way the body pushes.
        const Vec2 n{static_cast<float>(std::abs(sy)), static_cast<float>(std::abs(sx))};
        int best = 0;
        float best_side = 0;
        for (float side : {1.0f, -1.0f}) {
            for (int o = 2; o <= 48; o += 2) {
                const Vec2 q{p0.x + side * n.x * static_cast<float>(o), p0.y + side * n.y * static_cast<float>(o)};
                // A body cannot pass through what blocks it sideways, so openings beyond that
                // point do not count.
                if (blocked(near, q)) break;
                if (!blocked(near, {q.x + static_cast<float>(sx) * 3.2f, q.y + static_cast<float>(sy) * 3.2f})) {
                    // The strict comparison keeps the +1 side, tried first, when both openings are
                    // equally far.
                    if (best == 0 || o < best) best = o, best_side = side;
                    break;
                }
            }
        }
        if (best != 0) {
            const float m = std::min(static_cast<float>(best), 3.2f);
            const Vec2 c{p0.x + best_side * n.x * m, p0.y + best_side * n.y * m};
            // An opening at 4 or more gives a move of 3.2, a spot between the probes at 2 and 4,
            // so it needs its own test.
            if (!blocked(ways, c)) out = c;
        }
    }
    // Runs after a refused move too, with the point where the body stayed; only a tick without
    // input returns before it.
    for (const world::Warp& w : map.warps) {
        if (w.area.contains(out)) {
            out = w.target;
            break;
        }
    }
    return {out.x, out.y};
}

TEST(Movement, SameAsThePlainStepOnRandomWorlds) {
    // The fixed seed repeats the same worlds on each run, so a failing round can be replayed.
    std::mt19937 rng(8);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int slides = 0;
    for (int round = 0; round < 100; ++round) {
        // Two pieces of ground that meet at x = 300 between y = 100 and 200, so bodies also cross
        // a seam. Starts are drawn from the whole 500 by 300 area, and some lie off the ground.
        CollisionMap map = collision({rect(0, 0, 300, 300), rect(300, 100, 500, 200)});
        for (int i = 0; i < 60; ++i) {
            const float bx = uniform(0, 500), by = uniform(0, 300);
            map.blockers.push_back(rect(bx, by, bx + uniform(1, 60), by + uniform(1, 60)));
        }
        map.set_blockers(1, {rect(uniform(0, 400), uniform(0, 250), uniform(0, 400), uniform(0, 250))});
        map.warps = {{rect(uniform(0, 500), uniform(0, 300), uniform(0, 500), uniform(0, 300)), {1, 2}}};
        for (int i = 0; i < 200; ++i) {
            const Position from{uniform(0, 500), uniform(0, 300)};
            // Drawn as int and then narrowed, since the standard distribution does not support
            // 8-bit types.
            const auto x = static_cast<std::int8_t>(std::uniform_int_distribution<int>(-1, 1)(rng));
            const auto y = static_cast<std::int8_t>(std::uniform_int_distribution<int>(-1, 1)(rng));
            const Position want = plain_step(from, x, y, map);
            const Position got = step(from, x, y, map);
            // The int conversions make the message show numbers; an int8_t would print as a
            // character.
            ASSERT_EQ(got, want) << "round " << round << " from " << from.x << ", " << from.y << " by " << int{x} << ", " << int{y};
            const Vec2 moved = move_axes({from.x, from.y}, {static_cast<float>(x) * 3.2f, static_cast<float>(y) * 3.2f}, map);
            // Counts straight inputs that move_axes alone leaves in place but the full step still
            // shifts. Starts that are already blocked are left out, because there the step moves
            // by ignoring colliders.
            slides += (x == 0) != (y == 0) && moved == (Vec2{from.x, from.y}) && !(got == from) && !map.blocked(from.x, from.y, 6, 3);
        }
    }
    // Without this floor the comparison could pass on worlds that hardly ever reach the slide;
    // 20000 steps are tried.
    EXPECT_GT(slides, 100);
}

}  // namespace
}  // namespace shared
