// Path search: the grid's margins, line of sight, nearest cells, A* with its tie rule and
// partial results, and the walker's replanning and giving up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "shared/data.hpp"
#include "shared/movement.hpp"
#include "shared/path.hpp"
#include "world_fixtures.hpp"

namespace shared::path {
namespace {

using world_fixtures::collision;
using world_fixtures::rect;

// A grid drawn row by row from the top ('#' blocked), cells of 4 units from (0, 0).
NavGrid drawn(const std::vector<std::string>& rows) {
    NavGrid g;
    g.width = rows[0].size();
    g.height = rows.size();
    g.cells.resize(g.width * g.height);
    for (std::size_t y = 0; y < g.height; ++y) {
        for (std::size_t x = 0; x < g.width; ++x) g.cells[y * g.width + x] = rows[g.height - 1 - y][x] == '#' ? 0 : 1;
    }
    return g;
}

using Path = std::vector<Vec2>;

TEST(NavGrid, MarginsFromGroundAndBlockers) {
    world::CollisionMap map = collision({rect(0, 0, 100, 100)}, {rect(40, 40, 60, 60)});
    map.set_blockers(1, {rect(70, 10, 90, 30)});
    const NavGrid g = NavGrid::build(map, {0, 0}, {100, 100});
    ASSERT_EQ(g.width, 25u);
    ASSERT_EQ(g.height, 25u);
    struct Case {
        int x, y;
        bool walkable;
    };
    // the body box keeps 8 units from the ground's edge in x and 5 in y; the blocker grows by
    // the same margins and clears the cells whose centre it holds; a house on a plot blocks alike
    const std::vector<Case> cases = {{1, 1, false},   {2, 1, true},    {22, 23, true},  {23, 23, false}, {22, 24, false},
                                     {7, 12, true},   {8, 12, false},  {16, 12, false}, {17, 12, true},  {12, 8, true},
                                     {12, 9, false},  {12, 15, false}, {12, 16, true},  {20, 20, true},  {20, 5, false},  {14, 5, true}};
    for (const Case& c : cases) EXPECT_EQ(g.walkable(c.x, c.y), c.walkable) << c.x << ", " << c.y;

    // a blocker outside the window does not reach in, however close its grown box comes
    const NavGrid part = NavGrid::build(map, {0, 0}, {36, 100});
    EXPECT_TRUE(part.walkable(7, 12));
    EXPECT_EQ(part.width, 9u);
}

TEST(NavGrid, LineOfSightAndNearestCell) {
    const NavGrid g = drawn({
        "......",
        "..#...",
        "......",
    });
    EXPECT_TRUE(g.line_clear({2, 2}, {22, 2}));
    EXPECT_FALSE(g.line_clear({2, 6}, {22, 6}));
    EXPECT_TRUE(g.line_clear({2, 10}, {22, 10}));
    EXPECT_FALSE(g.line_clear({2, 2}, {30, 2}));  // ends off the grid
    EXPECT_TRUE(g.line_clear({5, 5}, {5, 5}));

    // centres at the same distance: the first in row order wins
    EXPECT_EQ(g.nearest_walkable({12, 8}, 1), (Vec2{14, 6}));
    EXPECT_EQ(g.nearest_walkable({10, 6}, 0), std::nullopt);
    EXPECT_EQ(g.nearest_walkable({10, 6}, 1), (Vec2{10, 2}));
    EXPECT_EQ(g.nearest_walkable({-30, 6}, 4), std::nullopt);
}

TEST(NavGrid, SightLinesAnswerAsTheSamplesDo) {
    // random grids with blocked specks, segments between cell centres, corners and anywhere,
    // some leaving the grid: the indexed test must agree with sampling every time
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        NavGrid g;
        g.origin = {std::uniform_real_distribution<float>(-500, 500)(rng), std::uniform_real_distribution<float>(-500, 500)(rng)};
        g.width = 40;
        g.height = 30;
        g.cells.assign(g.width * g.height, 1);
        for (int i = 0; i < 25 + round * 3; ++i) g.cells[std::uniform_int_distribution<std::size_t>(0, g.cells.size() - 1)(rng)] = 0;
        const SightLines sight(g);
        auto point = [&] {
            const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
            const float cx = static_cast<float>(std::uniform_int_distribution<int>(-2, 41)(rng));
            const float cy = static_cast<float>(std::uniform_int_distribution<int>(-2, 31)(rng));
            if (kind == 0) return g.centre(static_cast<std::size_t>(std::max(cx, 0.0f)), static_cast<std::size_t>(std::max(cy, 0.0f)));
            if (kind == 1) return Vec2{g.origin.x + cx * 4, g.origin.y + cy * 4};
            return Vec2{g.origin.x + std::uniform_real_distribution<float>(-8, 168)(rng),
                        g.origin.y + std::uniform_real_distribution<float>(-8, 128)(rng)};
        };
        for (int i = 0; i < 2000; ++i) {
            const Vec2 a = point(), b = point();
            ASSERT_EQ(sight.clear(a, b), g.line_clear(a, b)) << a.x << ", " << a.y << " -> " << b.x << ", " << b.y;
        }
    }
}

TEST(FindPath, Routes) {
    struct Case {
        const char* name;
        std::vector<std::string> grid;
        Vec2 from, to;
        bool partial;
        std::optional<Path> want;
    };
    const std::vector<std::string> pillar = {
        ".....",
        "..#..",
        ".....",
    };
    const std::vector<Case> cases = {
        {"straight corridor collapses to its end and the target", {"........"}, {2, 2}, {29, 3}, false, Path{{30, 2}, {29, 3}}},
        {"target in the start's cell", {"...."}, {5, 2}, {7, 3}, false, Path{{6, 2}, {7, 3}}},
        // equal routes above and below the pillar: the heap's smaller cell index goes below
        {"tie broken by the smaller cell index", pillar, {2, 6}, {18.5f, 6.5f}, false, Path{{14, 2}, {18, 6}, {18.5f, 6.5f}}},
        {"the same, mirrored", {".....", "..#..", "....."}, {18, 6}, {2, 6}, false, Path{{6, 2}, {2, 6}, {2, 6}}},
        // diagonal steps never pass between two blocked cells
        {"no corner cutting", {"#.", ".#"}, {2, 2}, {6, 6}, false, std::nullopt},
        {"one side open is enough", {"..", ".#"}, {2, 2}, {6, 6}, false, Path{{6, 6}, {6, 6}}},
        // a target in a blocked cell leads to the nearest walkable centre, not to the target
        {"target in a blocked cell", {"....", "...#"}, {2, 2}, {14, 3}, false, Path{{14, 6}}},
        {"no walkable cell near the target", {"......"}, {2, 2}, {40, 2}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_path(drawn(c.grid), c.from, c.to, c.partial), c.want);
    }
}

TEST(FindPath, PartialResults) {
    const NavGrid g = drawn({
        ".........",
        "....###..",
        "....#.#..",
        "....###..",
        ".........",
    });
    // the walled-in cell (5, 2) is out of reach: without partial nothing, with partial the
    // reached cell nearest it by the heuristic, the smaller cell index on a tie: (5, 0) of
    // (3, 2), (7, 2), (5, 0) and (5, 4), all 20 from it, and never the target itself
    EXPECT_EQ(find_path(g, {2, 10}, {22, 10}, false), std::nullopt);
    EXPECT_EQ(find_path(g, {2, 10}, {22, 10}, true), (Path{{18, 2}, {22, 2}}));
    // from inside the walls no reached cell is nearer than the start
    EXPECT_EQ(find_path(g, {22, 10}, {34, 10}, true), std::nullopt);
    // a target off the grid is clamped into it for a partial search
    EXPECT_EQ(find_path(g, {2, 2}, {100, 2}, true), (Path{{34, 2}}));
}

// The search written out plainly (one heap of (f, cell), no border, sampling every line of
// sight), to hold the indexed search to the same paths on random worlds.
std::optional<Path> plain_find_path(const NavGrid& g, Vec2 from, Vec2 to, bool partial) {
    auto start = g.nearest_walkable(from, 4), goal = g.nearest_walkable(to, 2);
    if (!start) return std::nullopt;
    if (!goal) {
        if (!partial) return std::nullopt;
        goal = Vec2{std::clamp(to.x, g.origin.x, g.origin.x + static_cast<float>(g.width) * 4.0f - 0.01f),
                    std::clamp(to.y, g.origin.y, g.origin.y + static_cast<float>(g.height) * 4.0f - 0.01f)};
    }
    auto cell = [&](Vec2 p) {
        return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(std::floor((p.x - g.origin.x) * 0.25f)),
                                                     static_cast<std::int64_t>(std::floor((p.y - g.origin.y) * 0.25f))};
    };
    const auto [sx, sy] = cell(*start);
    const std::int64_t gx = cell(*goal).first, gy = cell(*goal).second;
    if (gx < 0 || gy < 0 || gx >= static_cast<std::int64_t>(g.width) || gy >= static_cast<std::int64_t>(g.height)) return std::nullopt;
    const std::int64_t w = static_cast<std::int64_t>(g.width);
    auto h = [&](std::int64_t c) {
        std::int64_t dx = std::llabs(c % w - gx), dy = std::llabs(c / w - gy);
        return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
    };
    const std::int64_t s = sy * w + sx, gi = gy * w + gx;
    std::vector<std::int64_t> cost(g.cells.size(), INT64_MAX), parent(g.cells.size(), -1);
    std::priority_queue<std::pair<std::int64_t, std::int64_t>, std::vector<std::pair<std::int64_t, std::int64_t>>, std::greater<>> open;
    cost[s] = 0;
    open.push({h(s), s});
    std::int64_t best = s;
    bool found = false;
    const int steps[8][3] = {{1, 0, 10}, {-1, 0, 10}, {0, 1, 10}, {0, -1, 10}, {1, 1, 14}, {1, -1, 14}, {-1, 1, 14}, {-1, -1, 14}};
    while (!open.empty()) {
        const std::int64_t c = open.top().second;
        open.pop();
        if (c == gi) {
            found = true;
            break;
        }
        if (h(c) < h(best) || (h(c) == h(best) && c < best)) best = c;
        const std::int64_t x = c % w, y = c / w;
        for (auto [dx, dy, step] : steps) {
            if (!g.walkable(x + dx, y + dy) || (dx && dy && (!g.walkable(x + dx, y) || !g.walkable(x, y + dy)))) continue;
            const std::int64_t n = (y + dy) * w + x + dx;
            if (cost[c] + step < cost[n]) {
                cost[n] = cost[c] + step;
                parent[n] = c;
                open.push({cost[n] + h(n), n});
            }
        }
    }
    if (!found && (!partial || best == s)) return std::nullopt;
    Path cells;
    for (std::int64_t c = found ? gi : best; c != -1; c = parent[c]) cells.insert(cells.begin(), g.centre(c % w, c / w));
    Path out;
    Vec2 anchor = cells[0];
    for (std::size_t k = 0;;) {
        if (k + 1 >= cells.size()) {
            out.push_back(cells[k]);
            break;
        }
        if (!g.line_clear(anchor, cells[k + 1])) out.push_back(anchor = cells[k]);
        ++k;
    }
    auto [tx, ty] = cell(to);
    if (found && g.walkable(tx, ty) && g.line_clear(out.back(), to)) out.push_back(to);
    return out;
}

TEST(FindPath, SameAsThePlainSearchOnRandomWorlds) {
    std::mt19937 rng(21);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int found = 0;
    for (int round = 0; round < 60; ++round) {
        const float side = uniform(200, 700);
        world::CollisionMap map = collision({rect(0, 0, side, side)});
        for (int i = 0, n = std::uniform_int_distribution<int>(0, 120)(rng); i < n; ++i) {
            const float x = uniform(0, side), y = uniform(0, side);
            map.blockers.push_back(rect(x, y, x + uniform(2, 80), y + uniform(2, 80)));
        }
        const NavGrid g = NavGrid::build(map, {uniform(-50, 50), uniform(-50, 50)}, {side, side});
        for (int k = 0; k < 20; ++k) {
            const Vec2 a{uniform(0, side), uniform(0, side)}, b{uniform(0, side), uniform(0, side)};
            auto got = find_path(g, a, b, k % 2 == 1);
            found += got.has_value();
            ASSERT_EQ(got, plain_find_path(g, a, b, k % 2 == 1)) << "round " << round << ", search " << k;
        }
    }
    EXPECT_GT(found, 400);
}

TEST(Walker, SteersAlongItsPath) {
    const world::CollisionMap open = collision({rect(0, 0, 1000, 1000)});
    struct Case {
        const char* name;
        Vec2 from, to;
        Walker::Input want;
    };
    const std::vector<Case> cases = {
        {"45 degrees", {100, 100}, {200, 200}, {1, 1}},
        {"mostly left", {500, 500}, {100, 450}, {-1, 0}},
        // both waypoints (the cell's centre, the target) lie within 3.5: the goal decides
        {"within the dead zone", {500, 500}, {502, 502}, {0, 0}},
        {"just outside it", {500, 500}, {502, 502.6f}, {0, 1}},
        {"too far to search: straight at it", {100, 100}, {2100, 100}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walker w;
        EXPECT_EQ(w.steer(open, c.from, c.to), c.want);
        EXPECT_EQ(w.plans, 1u);
    }
    Walker far;
    (void)far.steer(open, {100, 100}, {2100, 100});
    EXPECT_EQ(far.path, (Path{{2100, 100}}));

    // around a wall: the first waypoint is the corner, not the target
    const world::CollisionMap wall = collision({rect(0, 0, 1000, 1000)}, {rect(200, 0, 210, 600)});
    Walker around;
    EXPECT_EQ(around.steer(wall, {100, 300}, {300, 300}), (Walker::Input{0, 1}));
    ASSERT_GE(around.path.size(), 2u);
    EXPECT_GT(around.path[0].y, 600.0f);
}

// Walks from `from` towards `to` with the movement step until the walker stops; where it ended.
struct Walk {
    Position at;
    Reach reach = Reach::Whole;
    bool warped = false;  // a step jumped further than a step goes
};
Walk walk(const world::CollisionMap& map, Vec2 from, Vec2 to, int ticks = 3000) {
    Walker w;
    Walk out{{from.x, from.y}};
    Facing facing = Facing::Down;
    for (int tick = 0; tick < ticks; ++tick) {
        const Walker::Input in = w.steer(map, {out.at.x, out.at.y}, to);
        if (in == Walker::Input{}) break;
        const Position before = out.at;
        apply_move(out.at, facing, in.x, in.y, map);
        out.warped |= std::hypot(out.at.x - before.x, out.at.y - before.y) > kMoveStep + 0.01f;
    }
    out.reach = w.reach;
    return out;
}

// The map with a house standing on plot 0.
world::CollisionMap housed(world::CollisionMap map, const world::Rect& house) {
    map.set_blockers(0, {house});
    return map;
}

TEST(Walker, WalksAllTheWayRoundWhatStandsBetween) {
    struct Case {
        const char* name;
        world::CollisionMap map;
        Vec2 from, to;
    };
    const std::vector<Case> cases = {
        // the way round lies 850 units beyond start and target: past the 384-unit window
        {"round a long wall by its far end", collision({rect(0, 0, 2000, 1000)}, {rect(600, 0, 610, 950)}), {500, 100}, {700, 100}},
        // a long leg at 66 degrees between two walls that leave it a body and a half of room
        {"along a steep gap",
         collision({rect(0, 0, 1000, 1000)}, {rect(0, 180, 160, 200), rect(190, 180, 1000, 200)}), {100, 100}, {260, 460}},
        {"straight across open ground", collision({rect(0, 0, 1000, 1000)}), {100, 100}, {420, 280}},
        {"round a house on a plot", housed(collision({rect(0, 0, 1000, 1000)}), rect(200, 50, 300, 400)), {150, 200}, {350, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walk w = walk(c.map, c.from, c.to);
        EXPECT_EQ(w.reach, Reach::Whole);
        EXPECT_LT(std::hypot(w.at.x - c.to.x, w.at.y - c.to.y), 3.6f) << "stopped at " << w.at.x << ", " << w.at.y;
    }
}

TEST(Walker, WalksToEveryReachablePointAScreenAwayOnTheSampleWorld) {
    const DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    auto world = world::load_world(world::world_source(world::source_reader(source)), {});
    ASSERT_TRUE(world.ok()) << world.error();
    const world::CollisionMap& map = world->collision;
    // A 1280 x 720 window at zoom 2 shows 640 x 360 units around the player.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> ux(0, world->map.size.x), uy(0, world->map.size.y), dx(-320, 320), dy(-180, 180);
    int walked = 0;
    for (int tries = 0; walked < 300 && tries < 20000; ++tries) {
        const Vec2 from{ux(rng), uy(rng)}, to{from.x + dx(rng), from.y + dy(rng)};
        if (map.blocked(from.x, from.y, kBodyHalfWidth, kBodyHalfHeight) || map.blocked(to.x, to.y, kBodyHalfWidth, kBodyHalfHeight))
            continue;
        // Reachable: a search over a window wider than any walk needs finds the way.
        const NavGrid wide = NavGrid::build(map, {std::min(from.x, to.x) - 1500, std::min(from.y, to.y) - 1500},
                                            {std::max(from.x, to.x) + 1500, std::max(from.y, to.y) + 1500});
        const auto way = find_path(wide, from, to, false);
        if (!way || std::hypot(way->back().x - to.x, way->back().y - to.y) > 3) continue;
        const Walk w = walk(map, from, to);
        if (w.warped) continue;  // a warp on the way takes the walk elsewhere
        ++walked;
        // within the final approach's dead zone, or next to a target too near a wall to stand on
        EXPECT_LT(std::hypot(w.at.x - to.x, w.at.y - to.y), 6.0f)
            << "from " << from.x << ", " << from.y << " to " << to.x << ", " << to.y << ": stopped at " << w.at.x << ", " << w.at.y;
    }
    EXPECT_EQ(walked, 300);
}

TEST(Walker, ATargetNoWayLeadsToIsReportedAndWalkedTowards) {
    // a closed fence round the target
    const world::CollisionMap fenced = collision({rect(0, 0, 1000, 1000)}, {rect(300, 300, 700, 310), rect(300, 690, 700, 700),
                                                                            rect(300, 300, 310, 700), rect(690, 300, 700, 700)});
    const Walk w = walk(fenced, {100, 100}, {500, 500});
    EXPECT_EQ(w.reach, Reach::NoWay);
    EXPECT_LT(w.at.y + kBodyHalfHeight, 300.0f) << "outside the fence";
    EXPECT_GT(w.at.y, 280.0f) << "against it";

    Walker far;
    (void)far.steer(fenced, {100, 100}, {2100, 100});
    EXPECT_EQ(far.reach, Reach::Unsearched);
}

TEST(Walker, ReplansWhenTheTargetMovesAndGivesUpWhenStuck) {
    // a wall the search does not know of (it rose after the plan): the path runs into it
    const world::CollisionMap map = collision({rect(0, 0, 400, 400)});
    world::CollisionMap walled = map;
    walled.set_blockers(0, {rect(200, 0, 210, 400)});
    Walker w;
    Position p{100, 200};
    Facing facing = Facing::Down;
    std::vector<Walker::Input> at_wall;
    for (int tick = 0; tick < 200; ++tick) {
        const Position before = p;
        const Walker::Input in = w.steer(map, {p.x, p.y}, {300, 200});
        apply_move(p, facing, in.x, in.y, walled);
        if (p == before) at_wall.push_back(in);
    }
    // 10 calls at the wall, a new plan, 10 more, then it gives up and stands still
    ASSERT_GE(at_wall.size(), 22u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(at_wall[i], (Walker::Input{1, 0})) << i;
    for (std::size_t i = 20; i < at_wall.size(); ++i) EXPECT_EQ(at_wall[i], (Walker::Input{0, 0})) << i;
    EXPECT_EQ(w.goal, (Vec2{p.x, p.y}));

    // a target that moves more than 16 units brings a new plan, fewer does not
    const unsigned plans = w.plans;
    (void)w.steer(map, {p.x, p.y}, {300, 216});
    EXPECT_EQ(w.plans, plans);
    (void)w.steer(map, {p.x, p.y}, {300, 216.5f});
    EXPECT_EQ(w.plans, plans + 1);
}

}  // namespace
}  // namespace shared::path
