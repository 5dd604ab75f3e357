// The blocker grid and the collision map: which rectangles block a body, found fast.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "shared/world.hpp"

namespace shared::world {

namespace {
constexpr float kMaxFloat = std::numeric_limits<float>::max();
}  // namespace

// ---- the blocker grid ------------------------------------------------------------------------

namespace {

// The cell of a coordinate measured from the grid's origin, clamped into [0, count - 1].
std::int32_t grid_cell(float v, std::int32_t count) {
    // The clamp sends coordinates outside the grid to its edge cells, so a blocker and a query box
    // that overlap still share a cell. `count` must be at least 1, or the clamp's bounds cross.
    std::int32_t c = floor_i32(v / BlockerGrid::kCell);
    return std::clamp(c, 0, count - 1);
}

struct Extent {
    Vec2 origin;
    std::int64_t columns = 0, rows = 0;
};

// Finds the corner and size in cells of the grid that covers the blockers. Gives nullopt when a
// coordinate is not finite or the grid would exceed `kMaxCells`, and also for an empty list, so
// `fits` and `build` deal with that case first.
std::optional<Extent> grid_extent(const std::vector<Rect>& blockers) {
    Extent e;
    // `far` starts at the lowest float and `origin` at the highest, so the first rectangle
    // replaces both.
    Vec2 far{-kMaxFloat, -kMaxFloat};
    e.origin = {kMaxFloat, kMaxFloat};
    for (const Rect& b : blockers) {
        if (!std::isfinite(b.min.x) || !std::isfinite(b.min.y) || !std::isfinite(b.max.x) || !std::isfinite(b.max.y)) {
            return std::nullopt;
        }
        e.origin = {std::min(e.origin.x, b.min.x), std::min(e.origin.y, b.min.y)};
        far = {std::max(far.x, b.max.x), std::max(far.y, b.max.y)};
    }
    double w = std::floor(static_cast<double>((far.x - e.origin.x) / BlockerGrid::kCell));
    double h = std::floor(static_cast<double>((far.y - e.origin.y) / BlockerGrid::kCell));
    // Written as a negated test so that a NaN is refused too. The product is taken in double, so a
    // huge spread is turned away before the casts to integers below.
    if (!(w >= 0.0 && h >= 0.0) || (w + 1.0) * (h + 1.0) > static_cast<double>(BlockerGrid::kMaxCells)) {
        return std::nullopt;
    }
    // `w` is the index of the last column, hence the extra one: a spread of 2.5 cells floors to 2
    // and needs 3 columns.
    e.columns = static_cast<std::int64_t>(w) + 1;
    e.rows = static_cast<std::int64_t>(h) + 1;
    return e;
}

}  // namespace

bool BlockerGrid::fits(const std::vector<Rect>& blockers) { return blockers.empty() || grid_extent(blockers).has_value(); }

// Packs the blocker numbers of each cell into one array: count per cell, turn the counts into
// start offsets, then place the numbers. An empty list and one that `grid_extent` refuses both
// return the default grid.
BlockerGrid BlockerGrid::build(const std::vector<Rect>& blockers) {
    BlockerGrid g;
    if (blockers.empty()) return g;
    auto e = grid_extent(blockers);
    if (!e) return g;
    g.origin = e->origin;
    g.columns = static_cast<std::int32_t>(e->columns);
    g.rows = static_cast<std::int32_t>(e->rows);
    const std::size_t cells = static_cast<std::size_t>(e->columns * e->rows);
    const std::size_t cols = static_cast<std::size_t>(g.columns);
    // Both passes must visit exactly the same cells, or the second would write outside the room
    // counted by the first; sharing this walk ensures it. A blocker that spans several cells is
    // entered in each.
    auto for_cells = [&](const Rect& b, auto&& visit) {
        std::int32_t c0 = grid_cell(b.min.x - g.origin.x, g.columns), c1 = grid_cell(b.max.x - g.origin.x, g.columns);
        std::int32_t r0 = grid_cell(b.min.y - g.origin.y, g.rows), r1 = grid_cell(b.max.y - g.origin.y, g.rows);
        for (std::int32_t row = r0; row <= r1; ++row) {
            for (std::int32_t col = c0; col <= c1; ++col) {
                visit(static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col));
            }
        }
    };
    // Counts go one slot to the right so that the running sum turns them into starts. With counts
    // 2, 0, 1 the array becomes 0, 2, 2, 3: cell 2 owns indices 2 up to 3, and cell 1 is empty.
    g.starts.assign(cells + 1, 0);
    for (const Rect& b : blockers) for_cells(b, [&](std::size_t c) { ++g.starts[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) g.starts[c + 1] += g.starts[c];
    g.indices.resize(g.starts[cells]);
    // A separate write position per cell, because advancing `starts` itself would lose the offsets
    // that lookups need.
    std::vector<std::uint32_t> fill(g.starts.begin(), g.starts.end() - 1);
    for (std::size_t i = 0; i < blockers.size(); ++i) {
        for_cells(blockers[i], [&](std::size_t c) { g.indices[fill[c]++] = static_cast<std::uint32_t>(i); });
    }
    return g;
}

// Cells only narrow down the candidates; the overlap test decides. `blockers` must be the list the
// grid was built from, in the same order, since cells hold positions in it.
bool BlockerGrid::row_hits(const std::vector<Rect>& blockers, std::int32_t row, std::int32_t c0, std::int32_t c1,
                           const Rect& box) const {
    for (std::int32_t col = c0; col <= c1; ++col) {
        for (std::uint32_t i : cell(col, row)) {
            if (blockers[i].overlaps(box)) return true;
        }
    }
    return false;
}

// ---- the collision map -----------------------------------------------------------------------

struct CollisionMap::Lazy {
    std::atomic<bool> built{false};
    std::mutex mutex;
    BlockerGrid grid;
};

CollisionMap::CollisionMap() : lazy_(std::make_unique<Lazy>()) {}
// A copy starts without a grid and builds its own on its first query.
CollisionMap::CollisionMap(const CollisionMap& o)
    : walkable(o.walkable),
      blockers(o.blockers),
      warps(o.warps),
      owner_blockers(o.owner_blockers),
      lazy_(std::make_unique<Lazy>()) {}
CollisionMap::CollisionMap(CollisionMap&& o) noexcept = default;
CollisionMap& CollisionMap::operator=(const CollisionMap& o) {
    if (this != &o) {
        walkable = o.walkable;
        blockers = o.blockers;
        warps = o.warps;
        owner_blockers = o.owner_blockers;
        // The blockers have just been replaced, so a grid built from the old ones must go with
        // them.
        lazy_ = std::make_unique<Lazy>();
    }
    return *this;
}
CollisionMap& CollisionMap::operator=(CollisionMap&& o) noexcept = default;
CollisionMap::~CollisionMap() = default;

// Blockers must be complete before the first call: once built, the grid stays as it is until an
// assignment replaces it.
const BlockerGrid& CollisionMap::grid() const {
    static const BlockerGrid kNone;
    if (!lazy_) return kNone;  // moved from
    // The acquire load pairs with the release store below, so a thread that sees `built` set also
    // sees the finished grid and skips the lock. The second check, under the lock, keeps threads
    // that waited from building again.
    if (!lazy_->built.load(std::memory_order_acquire)) {
        std::lock_guard lock(lazy_->mutex);
        if (!lazy_->built.load(std::memory_order_relaxed)) {
            lazy_->grid = BlockerGrid::build(blockers);
            lazy_->built.store(true, std::memory_order_release);
        }
    }
    return lazy_->grid;
}

// A map with no walkable area blocks everything. Otherwise the cheap ground test runs first, then
// the fixed blockers, then those set by owners.
bool CollisionMap::blocked(float x, float y, float hw, float hh) const {
    if (walkable.empty()) return true;
    const Rect box = Rect::centred({x, y}, hw, hh);
    auto on_ground = [this](float px, float py) {
        for (const Rect& w : walkable) {
            if (w.contains(px, py)) return true;
        }
        return false;
    };
    // Each corner may stand on a different walkable rectangle, so a body can straddle the seam
    // between two.
    if (!on_ground(box.min.x, box.min.y) || !on_ground(box.max.x, box.max.y) || !on_ground(box.min.x, box.max.y) ||
        !on_ground(box.max.x, box.min.y)) {
        return true;
    }
    const BlockerGrid& g = grid();
    // The grid is also empty when there are no blockers, and the plain loop then does nothing.
    if (!g.empty()) {
        std::int32_t c0 = grid_cell(box.min.x - g.origin.x, g.columns), c1 = grid_cell(box.max.x - g.origin.x, g.columns);
        std::int32_t r0 = grid_cell(box.min.y - g.origin.y, g.rows), r1 = grid_cell(box.max.y - g.origin.y, g.rows);
        for (std::int32_t row = r0; row <= r1; ++row) {
            if (g.row_hits(blockers, row, c0, c1, box)) return true;
        }
    } else {
        // Blockers too far apart to index are tested one by one; the answer is the same.
        for (const Rect& b : blockers) {
            if (b.overlaps(box)) return true;
        }
    }
    // Owner blockers stay out of the grid, so `set_blockers` can change them without a rebuild.
    for (const OwnerBlocker& o : owner_blockers) {
        if (o.rect.overlaps(box)) return true;
    }
    return false;
}

// Makes a smaller map for queries inside `area`; a box reaching beyond it may miss blockers that
// were dropped. Walkable ground is copied whole, while warps are left empty.
CollisionMap CollisionMap::nearby(const Rect& area) const {
    CollisionMap out;
    out.walkable = walkable;
    for (const Rect& b : blockers) {
        if (b.overlaps(area)) out.blockers.push_back(b);
    }
    for (const OwnerBlocker& o : owner_blockers) {
        if (o.rect.overlaps(area)) out.owner_blockers.push_back(o);
    }
    return out;
}

// Replaces everything the owner had set before, so an empty list removes its blockers. It takes no
// lock and must not run alongside `blocked` on the same map.
void CollisionMap::set_blockers(std::uint16_t owner, std::vector<Rect> rects) {
    std::erase_if(owner_blockers, [owner](const OwnerBlocker& o) { return o.owner == owner; });
    for (const Rect& r : rects) owner_blockers.push_back({owner, r});
}

}  // namespace shared::world
