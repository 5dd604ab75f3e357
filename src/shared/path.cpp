#include "shared/path.hpp"

#include "shared/movement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// The cell holding a point (may lie outside the grid).
struct Cell {
    std::int32_t x, y;
};
Cell cell_of(const NavGrid& g, Vec2 p) {
    return {world::floor_i32((p.x - g.origin.x) * 0.25f), world::floor_i32((p.y - g.origin.y) * 0.25f)};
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
    auto block = [&](const Rect& b) {
        const Rect grown = b.grown(kMarginX, kMarginY);
        if (!grown.overlaps(window)) return;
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
    };
    for (const Rect& b : map.blockers) block(b);
    // Houses on plots too: a path that led through one would end against its wall.
    for (const world::OwnerBlocker& o : map.owner_blockers) block(o.rect);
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

// ---- sight lines -----------------------------------------------------------------------------

SightLines::SightLines(const NavGrid& grid) { reset(grid); }

void SightLines::reset(const NavGrid& grid) {
    grid_ = &grid;
    run_x_.resize(grid.cells.size());
    run_y_.resize(grid.cells.size());
    const std::size_t w = grid.width, h = grid.height;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint32_t run = 0;
        for (std::size_t x = w; x-- > 0;) {
            run = grid.cells[y * w + x] ? std::min<std::uint32_t>(run + 1, 0xFFFF) : 0;
            run_x_[y * w + x] = static_cast<std::uint16_t>(run);
        }
    }
    for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t run = 0;
        for (std::size_t y = h; y-- > 0;) {
            run = grid.cells[y * w + x] ? std::min<std::uint32_t>(run + 1, 0xFFFF) : 0;
            run_y_[y * w + x] = static_cast<std::uint16_t>(run);
        }
    }
}

bool SightLines::clear(Vec2 a, Vec2 b) const {
    if (proven(a, b, 0.0f)) return true;
    // The samples of line_clear, taken in runs of 32: a run is skipped when the stretch between
    // its first and last sample is proven (the samples between lie within rounding of it, which
    // the margin for the whole segment's size covers), and sampled one by one otherwise.
    const NavGrid& g = *grid_;
    const float len = length(b.x - a.x, b.y - a.y);
    const float steps = std::max(1.0f, std::ceil(len));
    const std::uint64_t n = steps >= 18446744073709551616.0f ? std::numeric_limits<std::uint64_t>::max()
                                                            : static_cast<std::uint64_t>(steps);
    const float nf = static_cast<float>(n);
    const float scale = 2.0f * (std::max(std::fabs(a.x), std::fabs(a.y)) + std::max(std::fabs(b.x), std::fabs(b.y)));
    auto sample = [&](std::uint64_t i) {
        const float t = static_cast<float>(i) / nf;
        return Vec2{a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t};
    };
    for (std::uint64_t i = 0;;) {
        const std::uint64_t j = n - i > 32 ? i + 32 : n;
        if (j == i || !proven(sample(i), sample(j), scale)) {
            for (std::uint64_t k = i;; ++k) {
                const Cell c = cell_of(g, sample(k));
                if (!g.walkable(c.x, c.y)) return false;
                if (k == j) break;
            }
        }
        if (j == n) return true;
        i = j + 1;
    }
}

// Every sample of the segment lies, after rounding, within eps (in each axis) of a point of the
// exact segment, so it lands on one of the cells the segment widened by eps touches. Those are
// checked band by band across the segment's shorter extent, each band's cells as one run.
bool SightLines::proven(Vec2 a, Vec2 b, float scale) const {
    const NavGrid& g = *grid_;
    // Far-off or non-finite coordinates are left to the samples.
    for (float v : {a.x, a.y, b.x, b.y, g.origin.x, g.origin.y, scale}) {
        if (!(std::fabs(v) < 1e12f)) return false;
    }
    auto mag = [](double x, double y) { return std::max(std::fabs(x), std::fabs(y)); };
    // Far above the float rounding of the samples and of their cell lookup (a few parts in 2^24).
    const double eps = 1e-3 + 4e-6 * (mag(a.x, a.y) + mag(b.x, b.y) + mag(g.origin.x, g.origin.y) + scale);
    const bool along_x = std::fabs(double{b.x} - a.x) >= std::fabs(double{b.y} - a.y);
    // u runs along the bands, v across them.
    const double au = along_x ? a.x : a.y, av = along_x ? a.y : a.x;
    const double bu = along_x ? b.x : b.y, bv = along_x ? b.y : b.x;
    const double ou = along_x ? g.origin.x : g.origin.y, ov = along_x ? g.origin.y : g.origin.x;
    const auto nu = static_cast<std::int64_t>(along_x ? g.width : g.height);
    const auto nv = static_cast<std::int64_t>(along_x ? g.height : g.width);
    const std::vector<std::uint16_t>& run = along_x ? run_x_ : run_y_;
    auto at = [&](std::int64_t u, std::int64_t v) {
        return static_cast<std::size_t>(along_x ? v * nu + u : u * nv + v);
    };

    const double umin = std::min(au, bu), umax = std::max(au, bu);
    const double vmin = std::min(av, bv), vmax = std::max(av, bv);
    const double du = bu - au, dv = bv - av;
    const auto band0 = static_cast<std::int64_t>(std::floor((vmin - eps - ov) / 4.0));
    const auto band1 = static_cast<std::int64_t>(std::floor((vmax + eps - ov) / 4.0));
    if (band0 < 0 || band1 >= nv) return false;
    for (std::int64_t band = band0; band <= band1; ++band) {
        const double lo = std::max(ov + 4.0 * static_cast<double>(band) - eps, vmin);
        const double hi = std::min(ov + 4.0 * static_cast<double>(band + 1) + eps, vmax);
        double left = umin, right = umax;
        if (dv != 0.0) {
            const double u0 = au + (lo - av) * du / dv, u1 = au + (hi - av) * du / dv;
            left = std::max(std::min(u0, u1), umin);
            right = std::min(std::max(u0, u1), umax);
        }
        const auto c0 = static_cast<std::int64_t>(std::floor((left - eps - ou) / 4.0));
        const auto c1 = static_cast<std::int64_t>(std::floor((right + eps - ou) / 4.0));
        if (c0 < 0 || c1 >= nu) return false;
        if (run[at(c0, band)] < c1 - c0 + 1) return false;
    }
    return true;
}

// ---- search ----------------------------------------------------------------------------------

namespace {

// Cost so far (unreached: the largest value) and the cell it was reached from.
struct Node {
    std::uint32_t cost = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t parent = std::numeric_limits<std::uint32_t>::max();
};

// The open set. The octile heuristic is consistent, so the f of the entries popped never falls
// and a push is at most 28 above the f being popped. Entries wait unsorted in 32 buckets by f;
// a bucket is sorted by cell index when its f comes up, and entries pushed at that f meanwhile
// go to a small heap beside it. Pops come in exactly the order of one heap ordered by
// (f, cell index).
class OpenSet {
public:
    // `level` is the smallest f that will ever be pushed: the start's.
    explicit OpenSet(std::uint32_t level) : level_(level) {}
    void push(std::uint32_t f, std::uint32_t cell) {
        if (f == level_) {
            late_.push_back(cell);
            std::push_heap(late_.begin(), late_.end(), std::greater<>());
        } else {
            waiting_[f & 31].push_back(cell);
        }
        ++size_;
    }
    bool empty() const { return size_ == 0; }
    std::uint32_t pop() {
        while (current_.empty() && late_.empty()) {
            ++level_;
            current_.swap(waiting_[level_ & 31]);
            std::sort(current_.begin(), current_.end(), std::greater<>());
        }
        --size_;
        if (late_.empty() || (!current_.empty() && current_.back() < late_.front())) {
            const std::uint32_t cell = current_.back();
            current_.pop_back();
            return cell;
        }
        std::pop_heap(late_.begin(), late_.end(), std::greater<>());
        const std::uint32_t cell = late_.back();
        late_.pop_back();
        return cell;
    }

private:
    std::array<std::vector<std::uint32_t>, 32> waiting_;
    std::vector<std::uint32_t> current_;  // the f being popped, largest index first
    std::vector<std::uint32_t> late_;     // pushed at the f being popped: a min-heap
    std::uint32_t level_;
    std::size_t size_ = 0;
};

}  // namespace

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

    // The search runs on a copy with a border of blocked cells, so no neighbour needs a bounds
    // test. Indices of the padded grid keep the row-major order of the cell indices, so they
    // serve for the tie rules as they are.
    const std::uint32_t w = static_cast<std::uint32_t>(grid.width), h = static_cast<std::uint32_t>(grid.height);
    const std::uint32_t pw = w + 2;
    // Reused between searches on one thread: fresh megabytes would be paged in on every call.
    thread_local std::vector<std::uint8_t> open_buffer;
    thread_local std::vector<Node> node_buffer;
    std::vector<std::uint8_t>& open = open_buffer;
    std::vector<Node>& node = node_buffer;
    open.assign((static_cast<std::size_t>(h) + 2) * pw, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::copy_n(grid.cells.begin() + static_cast<std::ptrdiff_t>(y) * w, w, open.begin() + (y + 1) * pw + 1);
    }
    auto index = [pw](std::int64_t x, std::int64_t y) { return static_cast<std::uint32_t>((y + 1) * pw + (x + 1)); };
    const std::uint32_t s = index(sc.x, sc.y), g = index(gc.x, gc.y);
    auto h_of = [&](std::int64_t x, std::int64_t y) {
        const std::int64_t dx = std::llabs(x - gc.x), dy = std::llabs(y - gc.y);
        return static_cast<std::uint32_t>(10 * std::max(dx, dy) + 4 * std::min(dx, dy));
    };

    // Node{} is all bits set: the fill is a plain byte fill.
    node.resize(open.size());
    std::memset(static_cast<void*>(node.data()), 0xFF, node.size() * sizeof(Node));
    OpenSet heap(h_of(sc.x, sc.y));
    node[s].cost = 0;
    heap.push(h_of(sc.x, sc.y), s);
    std::uint32_t best = s, best_h = h_of(sc.x, sc.y);
    bool found = false;

    const std::uint32_t row = pw;
    const std::uint8_t* const walk = open.data();
    const double inverse_pw = 1.0 / pw;
    Node* const nodes = node.data();
    while (!heap.empty()) {
        const std::uint32_t c = heap.pop();
        if (c == g) {
            found = true;
            break;
        }
        // c / pw without a division instruction: the quotient by the reciprocal, corrected.
        std::uint32_t q = static_cast<std::uint32_t>(static_cast<double>(c) * inverse_pw);
        if (q * pw > c) --q;
        if ((q + 1) * pw <= c) ++q;
        const std::int64_t x = static_cast<std::int64_t>(c - q * pw) - 1, y = static_cast<std::int64_t>(q) - 1;
        const std::uint32_t hc = h_of(x, y);
        if (hc < best_h || (hc == best_h && c < best)) {
            best = c;
            best_h = hc;
        }
        const std::uint32_t base = nodes[c].cost;
        auto relax = [&](std::uint32_t next, std::uint32_t step, int dx, int dy) {
            const std::uint32_t nc = base + step;
            if (nc < nodes[next].cost) {
                nodes[next] = {nc, c};
                heap.push(nc + h_of(x + dx, y + dy), next);
            }
        };
        // The eight neighbours in their fixed order; a diagonal step needs both cells it passes.
        const bool east = walk[c + 1], west = walk[c - 1], north = walk[c + row], south = walk[c - row];
        if (east) relax(c + 1, 10, 1, 0);
        if (west) relax(c - 1, 10, -1, 0);
        if (north) relax(c + row, 10, 0, 1);
        if (south) relax(c - row, 10, 0, -1);
        if (east && north && walk[c + row + 1]) relax(c + row + 1, 14, 1, 1);
        if (east && south && walk[c - row + 1]) relax(c - row + 1, 14, 1, -1);
        if (west && north && walk[c + row - 1]) relax(c + row - 1, 14, -1, 1);
        if (west && south && walk[c - row - 1]) relax(c - row - 1, 14, -1, -1);
    }

    std::uint32_t end = g;
    if (!found) {
        if (!partial || best == s) return std::nullopt;
        end = best;
    }
    auto centre = [&](std::uint32_t c) { return grid.centre(c % pw - 1, c / pw - 1); };
    std::vector<Vec2> cells;
    cells.reserve(node[end].cost / 10 + 1);  // every step costs at least 10
    for (std::uint32_t c = end; c != s; c = node[c].parent) cells.push_back(centre(c));
    cells.push_back(centre(s));
    std::reverse(cells.begin(), cells.end());

    // Keep only the points where the straight line from the previous kept point is blocked.
    thread_local SightLines sight_buffer;
    SightLines& sight = sight_buffer;
    sight.reset(grid);
    std::vector<Vec2> path;
    Vec2 anchor = cells[0];
    std::size_t k = 0;
    for (;;) {
        if (k + 1 >= cells.size()) {
            path.push_back(cells[k]);
            break;
        }
        if (sight.clear(anchor, cells[k + 1])) {
            ++k;
        } else {
            path.push_back(cells[k]);
            anchor = cells[k];
            ++k;
        }
    }
    if (found) {
        const Cell tc = cell_of(grid, to);
        if (grid.walkable(tc.x, tc.y) && sight.clear(path.back(), to)) path.push_back(to);
    }
    return path;
}

// ---- the walker ------------------------------------------------------------------------------

namespace {
constexpr float kReplanDistance = 16.0f;
constexpr std::uint32_t kStuckCalls = 10;
constexpr float kSearchReach = 1024.0f;
// The margins of the search windows around start and target, tried in turn. The widest lets a
// walk anywhere on the screen find the way round a river or a long wall, by a bridge or gate
// beyond the screen's edge.
constexpr float kWindows[] = {96.0f, 384.0f, 1024.0f};
constexpr std::int32_t kGoalSearch = 8;
constexpr float kWaypointReached = 3.5f;
constexpr float kDeadZone = 2.5f;

std::int8_t axis(float v, float threshold) { return v > threshold ? 1 : v < -threshold ? -1 : 0; }

// The input toward waypoint w from p that keeps to the leg from a to w. Of the eight directions,
// the two nearest the bearing to w both make way; the one whose step ends nearer the leg's line is
// taken, so the walk zigzags within a step's width of the line the search proved clear instead of
// drifting off it at 45 degrees into what lies beside (and sliding there without end).
Walker::Input keep_to_leg(Vec2 a, Vec2 w, Vec2 p) {
    const float dx = w.x - p.x, dy = w.y - p.y;
    const float inv = 1.0f / length(dx, dy);
    if (!(std::isfinite(inv) && inv > 0.0f)) return {};
    const float ux = dx * inv, uy = dy * inv;
    static constexpr float kDiagonal = 0.70710678f;
    struct Way {
        Walker::Input in;
        float x, y;  // unit direction
    };
    static constexpr Way kWays[8] = {{{1, 0}, 1, 0},   {{1, 1}, kDiagonal, kDiagonal},   {{0, 1}, 0, 1},
                                     {{-1, 1}, -kDiagonal, kDiagonal}, {{-1, 0}, -1, 0}, {{-1, -1}, -kDiagonal, -kDiagonal},
                                     {{0, -1}, 0, -1}, {{1, -1}, kDiagonal, -kDiagonal}};
    std::size_t first = 0, second = 1;
    float d_first = -2.0f, d_second = -2.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        const float d = kWays[i].x * ux + kWays[i].y * uy;
        if (d > d_first) {
            second = first;
            d_second = d_first;
            first = i;
            d_first = d;
        } else if (d > d_second) {
            second = i;
            d_second = d;
        }
    }
    const float lx = w.x - a.x, ly = w.y - a.y, leg = length(lx, ly);
    if (!(leg > 0.0f) || !std::isfinite(leg)) return kWays[first].in;
    auto off_leg = [&](const Way& way) {
        const float qx = p.x + way.x * kMoveStep - a.x, qy = p.y + way.y * kMoveStep - a.y;
        return std::fabs(qx * ly - qy * lx) / leg;
    };
    return off_leg(kWays[second]) < off_leg(kWays[first]) ? kWays[second].in : kWays[first].in;
}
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
    reach = Reach::Unsearched;
    if (!(length(t.x - p.x, t.y - p.y) > kSearchReach)) {
        reach = Reach::Whole;
        const Vec2 lo{std::min(p.x, t.x), std::min(p.y, t.y)}, hi{std::max(p.x, t.x), std::max(p.y, t.y)};
        NavGrid grid;
        for (float m : kWindows) {
            grid = NavGrid::build(map, {lo.x - m, lo.y - m}, {hi.x + m, hi.y + m});
            found = find_path(grid, p, t, false);
            if (!found) {
                if (auto c = grid.nearest_walkable(t, kGoalSearch)) found = find_path(grid, p, *c, false);
            }
            if (found) break;
        }
        // The last grid is the widest window's.
        if (!found) {
            reach = Reach::NoWay;
            found = find_path(grid, p, t, true);
        }
    }
    if (found && !found->empty()) {
        path = std::move(*found);
    } else {
        path.assign(1, t);
    }
    goal = path.back();
    leg_from = p;
    planned_for = t;
    stuck = 0;
    ++plans;
}

void Walker::give_up(Vec2 p, Vec2 t) {
    path.clear();
    reach = Reach::NoWay;
    goal = p;
    planned_for = t;
    stuck = 0;
    ++plans;
}

Walker::Input Walker::follow(Vec2 p) {
    std::size_t done = 0;
    while (done < path.size() && length(path[done].x - p.x, path[done].y - p.y) < kWaypointReached) {
        leg_from = path[done];
        ++done;
    }
    path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(done));
    if (!path.empty()) return keep_to_leg(leg_from, path[0], p);
    return {axis(goal.x - p.x, kDeadZone), axis(goal.y - p.y, kDeadZone)};
}

}  // namespace shared::path
