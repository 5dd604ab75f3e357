#include "shared/path.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace shared::path {

namespace {

using world::CollisionMap;
using world::Rect;

constexpr float kMarginX = 8.0f, kMarginY = 5.0f;
// Larger windows than this are not rasterised (a 1024-unit search needs 448 x 448 cells).
constexpr std::size_t kMaxCells = std::size_t{1} << 26;

std::size_t to_size(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

std::int64_t to_i64(float v) {
    if (!(v == v)) return 0;
    if (v >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::int32_t to_i32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// The cell holding a point (may lie outside the grid).
struct Cell {
    std::int32_t x, y;
};
Cell cell_of(const NavGrid& g, Vec2 p) {
    return {to_i32(std::floor((p.x - g.origin.x) * 0.25f)), to_i32(std::floor((p.y - g.origin.y) * 0.25f))};
}

// The contiguous range of indices i in [0, n) whose value f(i), non-decreasing in i, lies in
// [lo, hi]; empty when first > last.
template <class F>
std::pair<std::size_t, std::size_t> range_within(std::size_t n, float lo, float hi, F f) {
    std::size_t first = 0;
    while (first < n && !(f(first) >= lo)) ++first;
    std::size_t last = first;
    while (last < n && f(last) <= hi) ++last;
    return {first, last};  // [first, last)
}

}  // namespace

NavGrid NavGrid::build(const CollisionMap& map, Vec2 min, Vec2 max) {
    NavGrid g;
    g.origin = min;
    g.width = to_size(std::ceil((max.x - min.x) * 0.25f));
    g.height = to_size(std::ceil((max.y - min.y) * 0.25f));
    if (g.width == 0 || g.height == 0 || g.width > kMaxCells / g.height) {
        g.width = g.height = 0;
        return g;
    }
    const std::size_t w = g.width, h = g.height;
    g.cells.assign(w * h, 0);

    // A cell is walkable when each corner of its margin box lies on some walkable rectangle.
    // The corners' coordinates grow with the column and row, so the cells whose corner of one
    // kind lies in one rectangle form a block of columns by a block of rows.
    auto cx = [&](std::size_t x) { return (static_cast<float>(x) + 0.5f) * 4.0f + g.origin.x; };
    auto cy = [&](std::size_t y) { return (static_cast<float>(y) + 0.5f) * 4.0f + g.origin.y; };
    std::vector<std::uint8_t> corners(w * h, 0);  // one bit per corner kind
    for (const Rect& r : map.walkable) {
        for (int k = 0; k < 4; ++k) {
            const float dx = (k & 1) ? kMarginX : -kMarginX, dy = (k & 2) ? kMarginY : -kMarginY;
            auto [x0, x1] = range_within(w, r.min.x, r.max.x, [&](std::size_t x) { return cx(x) + dx; });
            auto [y0, y1] = range_within(h, r.min.y, r.max.y, [&](std::size_t y) { return cy(y) + dy; });
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* row = corners.data() + y * w;
                for (std::size_t x = x0; x < x1; ++x) row[x] |= static_cast<std::uint8_t>(1u << k);
            }
        }
    }
    for (std::size_t i = 0; i < w * h; ++i) g.cells[i] = corners[i] == 0xF ? 1 : 0;

    const Rect window{min, max};
    for (const Rect& b : map.blockers) {
        const Rect grown = b.grown(kMarginX, kMarginY);
        if (!grown.overlaps(window)) continue;
        const std::int64_t x0 = std::max<std::int64_t>(to_i64(std::floor((grown.min.x - g.origin.x) * 0.25f)), 0);
        const std::int64_t y0 = std::max<std::int64_t>(to_i64(std::floor((grown.min.y - g.origin.y) * 0.25f)), 0);
        const std::int64_t x1 = std::min<std::int64_t>(to_i64(std::floor((grown.max.x - g.origin.x) * 0.25f)),
                                                       static_cast<std::int64_t>(w) - 1);
        const std::int64_t y1 = std::min<std::int64_t>(to_i64(std::floor((grown.max.y - g.origin.y) * 0.25f)),
                                                       static_cast<std::int64_t>(h) - 1);
        for (std::int64_t y = y0; y <= y1; ++y) {
            const float centre_y = cy(static_cast<std::size_t>(y));
            if (!(grown.min.y <= centre_y && centre_y <= grown.max.y)) continue;
            for (std::int64_t x = x0; x <= x1; ++x) {
                const float centre_x = cx(static_cast<std::size_t>(x));
                if (grown.min.x <= centre_x && centre_x <= grown.max.x) {
                    g.cells[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = 0;
                }
            }
        }
    }
    return g;
}

bool NavGrid::line_clear(Vec2 a, Vec2 b) const {
    const float len = length(b.x - a.x, b.y - a.y);
    const float steps = std::max(1.0f, std::ceil(len));
    const std::uint64_t n = steps >= 18446744073709551616.0f ? std::numeric_limits<std::uint64_t>::max()
                                                            : static_cast<std::uint64_t>(steps);
    const float nf = static_cast<float>(n);
    for (std::uint64_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / nf;
        const Vec2 p{a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t};
        const Cell c = cell_of(*this, p);
        if (!walkable(c.x, c.y)) return false;
        if (i == n) break;
    }
    return true;
}

std::optional<Vec2> NavGrid::nearest_walkable(Vec2 p, std::int32_t r) const {
    const Cell c = cell_of(*this, p);
    std::optional<Vec2> best;
    float best_d = 0.0f;
    for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
            const std::int64_t x = c.x + dx, y = c.y + dy;
            if (!walkable(x, y)) continue;
            const Vec2 q = centre(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            const float ex = q.x - p.x, ey = q.y - p.y;
            const float d = ex * ex + ey * ey;
            if (!best || d < best_d) {
                best = q;
                best_d = d;
            }
        }
    }
    return best;
}

std::optional<std::vector<Vec2>> find_path(const NavGrid& grid, Vec2 from, Vec2 to, bool partial) {
    const auto start = grid.nearest_walkable(from, 4);
    if (!start) return std::nullopt;
    auto goal = grid.nearest_walkable(to, 2);
    if (!goal) {
        if (!partial) return std::nullopt;
        auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
        goal = Vec2{clamp(to.x, grid.origin.x, grid.origin.x + static_cast<float>(grid.width) * 4.0f - 0.01f),
                    clamp(to.y, grid.origin.y, grid.origin.y + static_cast<float>(grid.height) * 4.0f - 0.01f)};
    }
    const Cell sc = cell_of(grid, *start), gc = cell_of(grid, *goal);
    auto inside = [&](Cell c) {
        return c.x >= 0 && c.y >= 0 && static_cast<std::size_t>(c.x) < grid.width && static_cast<std::size_t>(c.y) < grid.height;
    };
    if (!inside(sc) || !inside(gc)) return std::nullopt;

    const std::uint32_t w = static_cast<std::uint32_t>(grid.width);
    const std::uint32_t s = static_cast<std::uint32_t>(sc.y) * w + static_cast<std::uint32_t>(sc.x);
    const std::uint32_t g = static_cast<std::uint32_t>(gc.y) * w + static_cast<std::uint32_t>(gc.x);
    auto h = [&](std::uint32_t c) {
        const std::int64_t dx = std::llabs(static_cast<std::int64_t>(c % w) - gc.x);
        const std::int64_t dy = std::llabs(static_cast<std::int64_t>(c / w) - gc.y);
        return static_cast<std::uint32_t>(10 * std::max(dx, dy) + 4 * std::min(dx, dy));
    };

    constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::size_t n = grid.width * grid.height;
    std::vector<std::uint32_t> cost(n, kUnreached), parent(n, kNone);
    // (f, cell) in one key: the heap pops the smallest f, then the smallest cell index.
    std::vector<std::uint64_t> heap;
    auto push = [&](std::uint32_t f, std::uint32_t c) {
        heap.push_back(std::uint64_t{f} << 32 | c);
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
    };
    cost[s] = 0;
    push(h(s), s);
    std::uint32_t best = s, best_h = h(s);
    bool found = false;

    struct Step {
        int dx, dy;
        std::uint32_t cost;
    };
    static constexpr Step kSteps[] = {{1, 0, 10},  {-1, 0, 10}, {0, 1, 10},  {0, -1, 10},
                                      {1, 1, 14},  {1, -1, 14}, {-1, 1, 14}, {-1, -1, 14}};
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const auto c = static_cast<std::uint32_t>(heap.back());
        heap.pop_back();
        if (c == g) {
            found = true;
            break;
        }
        const std::uint32_t hc = h(c);
        if (hc < best_h || (hc == best_h && c < best)) {
            best = c;
            best_h = hc;
        }
        const std::int64_t x = c % w, y = c / w;
        for (const Step& st : kSteps) {
            const std::int64_t nx = x + st.dx, ny = y + st.dy;
            if (!grid.walkable(nx, ny)) continue;
            if (st.dx != 0 && st.dy != 0 && (!grid.walkable(nx, y) || !grid.walkable(x, ny))) continue;
            const auto next = static_cast<std::uint32_t>(ny) * w + static_cast<std::uint32_t>(nx);
            const std::uint32_t nc = cost[c] + st.cost;
            if (nc < cost[next]) {
                cost[next] = nc;
                parent[next] = c;
                push(nc + h(next), next);
            }
        }
    }

    std::uint32_t end = g;
    if (!found) {
        if (!partial || best == s) return std::nullopt;
        end = best;
    }
    std::vector<Vec2> cells;
    for (std::uint32_t c = end; c != s; c = parent[c]) cells.push_back(grid.centre(c % w, c / w));
    cells.push_back(grid.centre(s % w, s / w));
    std::reverse(cells.begin(), cells.end());

    // Keep only the points where the straight line from the previous kept point is blocked.
    std::vector<Vec2> path;
    Vec2 anchor = cells[0];
    std::size_t k = 0;
    for (;;) {
        if (k + 1 >= cells.size()) {
            path.push_back(cells[k]);
            break;
        }
        if (grid.line_clear(anchor, cells[k + 1])) {
            ++k;
        } else {
            path.push_back(cells[k]);
            anchor = cells[k];
            ++k;
        }
    }
    if (found) {
        const Cell tc = cell_of(grid, to);
        if (grid.walkable(tc.x, tc.y) && grid.line_clear(path.back(), to)) path.push_back(to);
    }
    return path;
}

// ---- the walker ------------------------------------------------------------------------------

namespace {
constexpr float kReplanDistance = 16.0f;
constexpr std::uint32_t kStuckCalls = 10;
constexpr float kSearchReach = 1024.0f;
constexpr float kNearWindow = 96.0f, kFarWindow = 384.0f;
constexpr std::int32_t kGoalSearch = 8;
constexpr float kWaypointReached = 3.5f;
constexpr float kFollowThreshold = 0.38f;
constexpr float kDeadZone = 2.5f;

std::int8_t axis(float v, float threshold) { return v > threshold ? 1 : v < -threshold ? -1 : 0; }
}  // namespace

Walker::Input Walker::steer(const CollisionMap& map, Vec2 p, Vec2 t) {
    if (last_position && p.x == last_position->x && p.y == last_position->y) {
        ++stuck;
    } else {
        stuck = 0;
        plans = 0;
    }
    last_position = p;

    const bool same_target = planned_for && length(planned_for->x - t.x, planned_for->y - t.y) <= kReplanDistance;
    if (same_target && stuck < kStuckCalls) return follow(p);
    if (stuck >= kStuckCalls && plans > 0) {
        give_up(p, t);
    } else {
        plan(map, p, t);
    }
    return follow(p);
}

void Walker::plan(const CollisionMap& map, Vec2 p, Vec2 t) {
    std::optional<std::vector<Vec2>> found;
    if (!(length(t.x - p.x, t.y - p.y) > kSearchReach)) {
        const Vec2 lo{std::min(p.x, t.x), std::min(p.y, t.y)}, hi{std::max(p.x, t.x), std::max(p.y, t.y)};
        NavGrid grid;
        for (float m : {kNearWindow, kFarWindow}) {
            grid = NavGrid::build(map, {lo.x - m, lo.y - m}, {hi.x + m, hi.y + m});
            found = find_path(grid, p, t, false);
            if (!found) {
                if (auto c = grid.nearest_walkable(t, kGoalSearch)) found = find_path(grid, p, *c, false);
            }
            if (found) break;
        }
        // The last grid is the wide window's.
        if (!found) found = find_path(grid, p, t, true);
    }
    if (found && !found->empty()) {
        path = std::move(*found);
    } else {
        path.assign(1, t);
    }
    goal = path.back();
    planned_for = t;
    stuck = 0;
    ++plans;
}

void Walker::give_up(Vec2 p, Vec2 t) {
    path.clear();
    goal = p;
    planned_for = t;
    stuck = 0;
    ++plans;
}

Walker::Input Walker::follow(Vec2 p) {
    std::size_t done = 0;
    while (done < path.size() && length(path[done].x - p.x, path[done].y - p.y) < kWaypointReached) ++done;
    path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(done));
    if (!path.empty()) {
        const float dx = path[0].x - p.x, dy = path[0].y - p.y;
        const float inv = 1.0f / length(dx, dy);
        const bool usable = std::isfinite(inv) && inv > 0.0f;
        const float ux = usable ? dx * inv : 0.0f, uy = usable ? dy * inv : 0.0f;
        return {axis(ux, kFollowThreshold), axis(uy, kFollowThreshold)};
    }
    return {axis(goal.x - p.x, kDeadZone), axis(goal.y - p.y, kDeadZone)};
}

}  // namespace shared::path
