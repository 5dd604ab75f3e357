#include "shared/world.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "os/env.hpp"
#include "shared/text.hpp"

namespace shared::world {

namespace {

constexpr float kMaxFloat = std::numeric_limits<float>::max();

// Tile coordinates are shifted with wrapping arithmetic so an absurd origin cannot overflow.
std::int32_t add_tiles(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

TileRect shift_tiles(const TileRect& r, TilePair t) {
    return {add_tiles(r.x0, t.first), add_tiles(r.y0, t.second), add_tiles(r.x1, t.first), add_tiles(r.y1, t.second)};
}

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }

float seg_distance(float qx, float qy, Vec2 a, Vec2 b) {
    float abx = b.x - a.x, aby = b.y - a.y;
    float aqx = qx - a.x, aqy = qy - a.y;
    float t = (aqx * abx + aqy * aby) / std::max(abx * abx + aby * aby, 1e-6f);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float dx = qx - (a.x + abx * t), dy = qy - (a.y + aby * t);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// ---- small rules -----------------------------------------------------------------------------

float plot_side(PlotSize size) {
    switch (size) {
        case PlotSize::Small: return 192.0f;
        case PlotSize::Medium: return 256.0f;
        case PlotSize::Large: return 320.0f;
    }
    return 192.0f;
}

bool is_blocking(GroundKind kind) {
    return kind == GroundKind::Water || kind == GroundKind::CaveWall || kind == GroundKind::CaveWallPurple;
}

// ---- ground shapes ---------------------------------------------------------------------------

float signed_distance(const GroundShape& shape, float x, float y) {
    const std::vector<Vec2>& p = shape.points;
    const std::size_t n = p.size();
    if (shape.width > 0.0f) {
        float d = kMaxFloat;
        for (std::size_t i = 1; i < n; ++i) d = std::min(d, seg_distance(x, y, p[i - 1], p[i]));
        return shape.width / 2.0f - d;
    }
    if (n == 0) return -kMaxFloat;
    float d = kMaxFloat;
    bool inside = false;
    for (std::size_t k = 1; k <= n; ++k) {
        Vec2 m = p[k - 1], v = p[k % n];
        d = std::min(d, seg_distance(x, y, m, v));
        if ((y < v.y) != (y < m.y) && x < m.x + (y - m.y) / (v.y - m.y) * (v.x - m.x)) inside = !inside;
    }
    return inside ? d : -d;
}

namespace {
// The points' bounding box; inverted, from the largest float to its negative, without points.
Rect points_box(const std::vector<Vec2>& points) {
    Rect b{{kMaxFloat, kMaxFloat}, {-kMaxFloat, -kMaxFloat}};
    for (Vec2 v : points) {
        b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y)};
        b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y)};
    }
    return b;
}
}  // namespace

Rect bounds(const GroundShape& shape, float margin) {
    Rect b = points_box(shape.points);
    float m = margin + shape.width / 2.0f;
    return {{b.min.x - m, b.min.y - m}, {b.max.x + m, b.max.y + m}};
}

std::vector<Rect> blocking_rects(const GroundShape& shape) {
    std::vector<Rect> out;
    float d = shape.width > 0.0f ? shape.width / 2.0f : 0.0f;
    Rect b = points_box(shape.points);
    const float x_start = std::floor((b.min.x - d) / 8.0f) * 8.0f;
    const float x_end = b.max.x + d + 8.0f;
    const float y_end = b.max.y + d;
    // The `+ 8 > v` tests stop where 8 units no longer move a coordinate (beyond 2^27).
    for (float y = std::floor((b.min.y - d) / 8.0f) * 8.0f; y < y_end && y + 8.0f > y; y += 8.0f) {
        bool open = false;
        float s = 0.0f, x = x_start;
        for (; x <= x_end && x + 8.0f > x; x += 8.0f) {
            bool inside = signed_distance(shape, x + 4.0f, y + 4.0f) > 0.0f;
            if (inside && !open) {
                open = true;
                s = x;
            } else if (!inside && open) {
                open = false;
                out.push_back(Rect::from_corners({s, y}, {x, y + 8.0f}));
            }
        }
        if (open) out.push_back(Rect::from_corners({s, y}, {x, y + 8.0f}));
    }
    return out;
}

// ---- world queries ---------------------------------------------------------------------------

GroundKind WorldMap::ground_at(float x, float y) const {
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (signed_distance(*it, x, y) > 0.0f) return it->kind;
    }
    for (auto it = ground.rbegin(); it != ground.rend(); ++it) {
        if (Rect::from_tiles(it->area).contains(x, y)) return it->kind;
    }
    if (const MapSection* s = section_at(x, y)) return s->base_ground;
    return GroundKind::Grass;
}

const MapSection* WorldMap::section_at(float x, float y) const {
    for (const MapSection& s : sections) {
        if (s.rect.contains(x, y)) return &s;
    }
    return nullptr;
}

Rect WorldMap::region_bounds(float x, float y) const {
    const MapSection* first = section_at(x, y);
    if (!first) return Rect::from_corners({0.0f, 0.0f}, size);
    std::vector<std::size_t> region{static_cast<std::size_t>(first - sections.data())};
    std::vector<char> listed(sections.size(), 0);
    listed[region[0]] = 1;
    for (std::size_t i = 0; i < region.size(); ++i) {
        const Rect& r = sections[region[i]].rect;
        for (std::size_t j = 0; j < sections.size(); ++j) {
            if (!listed[j] && sections[j].rect.touches(r)) {
                listed[j] = 1;
                region.push_back(j);
            }
        }
    }
    Rect out = sections[region[0]].rect;
    for (std::size_t i : region) out = out.joined(sections[i].rect);
    return out;
}

bool WorldMap::in_pvp_area(float x, float y) const {
    return std::any_of(pvp_areas.begin(), pvp_areas.end(), [&](const Rect& r) { return r.contains(x, y); });
}

namespace {
std::vector<Vec2> positions_of(const std::vector<PropSpawn>& props, PropKind kind) {
    std::vector<Vec2> out;
    for (const PropSpawn& p : props) {
        if (p.kind == kind) out.push_back(p.pos);
    }
    return out;
}
}  // namespace

std::vector<Vec2> WorldMap::coach_positions() const { return positions_of(props, PropKind::Coach); }
std::vector<Vec2> WorldMap::banner_positions() const { return positions_of(props, PropKind::Banner); }

// ---- the blocker grid ------------------------------------------------------------------------

namespace {

// The cell of a coordinate measured from the grid's origin, clamped into [0, count - 1].
std::int32_t grid_cell(float v, std::int32_t count) {
    std::int32_t c = floor_i32(v / BlockerGrid::kCell);
    return std::clamp(c, 0, count - 1);
}

struct Extent {
    Vec2 origin;
    std::int64_t columns = 0, rows = 0;
};

std::optional<Extent> grid_extent(const std::vector<Rect>& blockers) {
    Extent e;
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
    if (!(w >= 0.0 && h >= 0.0) || (w + 1.0) * (h + 1.0) > static_cast<double>(BlockerGrid::kMaxCells)) {
        return std::nullopt;
    }
    e.columns = static_cast<std::int64_t>(w) + 1;
    e.rows = static_cast<std::int64_t>(h) + 1;
    return e;
}

}  // namespace

bool BlockerGrid::fits(const std::vector<Rect>& blockers) { return blockers.empty() || grid_extent(blockers).has_value(); }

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
    auto for_cells = [&](const Rect& b, auto&& visit) {
        std::int32_t c0 = grid_cell(b.min.x - g.origin.x, g.columns), c1 = grid_cell(b.max.x - g.origin.x, g.columns);
        std::int32_t r0 = grid_cell(b.min.y - g.origin.y, g.rows), r1 = grid_cell(b.max.y - g.origin.y, g.rows);
        for (std::int32_t row = r0; row <= r1; ++row) {
            for (std::int32_t col = c0; col <= c1; ++col) {
                visit(static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col));
            }
        }
    };
    g.starts.assign(cells + 1, 0);
    for (const Rect& b : blockers) for_cells(b, [&](std::size_t c) { ++g.starts[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) g.starts[c + 1] += g.starts[c];
    g.indices.resize(g.starts[cells]);
    std::vector<std::uint32_t> fill(g.starts.begin(), g.starts.end() - 1);
    for (std::size_t i = 0; i < blockers.size(); ++i) {
        for_cells(blockers[i], [&](std::size_t c) { g.indices[fill[c]++] = static_cast<std::uint32_t>(i); });
    }
    return g;
}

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
        lazy_ = std::make_unique<Lazy>();
    }
    return *this;
}
CollisionMap& CollisionMap::operator=(CollisionMap&& o) noexcept = default;
CollisionMap::~CollisionMap() = default;

const BlockerGrid& CollisionMap::grid() const {
    static const BlockerGrid kNone;
    if (!lazy_) return kNone;  // moved from
    if (!lazy_->built.load(std::memory_order_acquire)) {
        std::lock_guard lock(lazy_->mutex);
        if (!lazy_->built.load(std::memory_order_relaxed)) {
            lazy_->grid = BlockerGrid::build(blockers);
            lazy_->built.store(true, std::memory_order_release);
        }
    }
    return lazy_->grid;
}

bool CollisionMap::blocked(float x, float y, float hw, float hh) const {
    if (walkable.empty()) return true;
    const Rect box = Rect::centred({x, y}, hw, hh);
    auto on_ground = [this](float px, float py) {
        for (const Rect& w : walkable) {
            if (w.contains(px, py)) return true;
        }
        return false;
    };
    if (!on_ground(box.min.x, box.min.y) || !on_ground(box.max.x, box.max.y) || !on_ground(box.min.x, box.max.y) ||
        !on_ground(box.max.x, box.min.y)) {
        return true;
    }
    const BlockerGrid& g = grid();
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
    for (const OwnerBlocker& o : owner_blockers) {
        if (o.rect.overlaps(box)) return true;
    }
    return false;
}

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

void CollisionMap::set_blockers(std::uint16_t owner, std::vector<Rect> rects) {
    std::erase_if(owner_blockers, [owner](const OwnerBlocker& o) { return o.owner == owner; });
    for (const Rect& r : rects) owner_blockers.push_back({owner, r});
}

// ---- building one map ------------------------------------------------------------------------

namespace {

// Scatter spacing radius by kind.
float spacing(PropKind k) {
    using K = PropKind;
    switch (k.variant) {
        case K::Decor: case K::Crop: case K::Tuft: return 7.0f;
        case K::CrystalBlue: case K::CrystalGreen: case K::CrystalPurple: case K::CrystalYellow: return 20.0f;
        case K::Boulder: case K::Well: case K::Stalagmite: case K::MithrilGold: case K::MithrilBlue: return 24.0f;
        case K::Minecart: case K::MinecartTipped: case K::MineBeam: case K::WebFloor: return 30.0f;
        case K::RailH: case K::RailV: case K::RailSW: case K::RailSE: case K::RailNW: case K::RailNE: return 36.0f;
        case K::MossyLog: case K::FruitStall: case K::FishStall: return 40.0f;
        case K::DeadTree: case K::Coach: case K::DeadFruit: case K::Scaffold: case K::TunnelMouth: case K::MineDoor:
            return 60.0f;
        case K::PineTree: case K::AutumnTree: return 72.0f;
        case K::Smithy: case K::Apothecary: case K::Cookhouse: case K::WoodShed: case K::HomeSmith:
        case K::HomeHerbalist: case K::HomeFisher: case K::HomeFruit:
            return 80.0f;
        case K::OakTree: return 84.0f;
        case K::Tree:
            switch (trunk_class(static_cast<world::Tree>(k.payload))) {
                case TrunkClass::Large: return 88.0f;
                case TrunkClass::Small: return 60.0f;
                case TrunkClass::Medium: return 74.0f;
            }
            return 74.0f;
        case K::Lodge: return 90.0f;
        case K::Manor: return 120.0f;
        case K::CaveEntrance: return 140.0f;
        default: return 12.0f;
    }
}

// Conservatively decides that a shape's signed distance at a point cannot exceed a threshold,
// from the bounding box alone. The slack covers the rounding of the distance arithmetic, so the
// test never turns away a point the full computation would let through.
struct ShapeBox {
    Rect box;
    float reach = 0.0f;  // half the width of a path, 0 for a polygon

    explicit ShapeBox(const GroundShape& s) : box(points_box(s.points)) {
        if (s.width > 0.0f) reach = s.width / 2.0f;
    }
    // How far beyond the points' box the distance can exceed the threshold.
    float margin(float threshold) const {
        float m = reach + std::max(0.0f, -threshold);
        float scale = std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x), std::fabs(box.max.y)});
        return m + 1.0f + (scale + m) * 0x1p-12f;
    }
    bool may_exceed(float x, float y, float threshold) const {
        const float m = margin(threshold);
        // NaN coordinates fall through to the full computation.
        return !(x < box.min.x - m || x > box.max.x + m || y < box.min.y - m || y > box.max.y + m);
    }
};

// The map's ground in map-local world units, for the layered ground kind. Shapes and areas are
// bucketed by where they can hold a point, so a lookup tests only those, latest first.
class LocalGround {
public:
    const GroundKind base;
    const std::vector<GroundShape>& shapes;
    const std::vector<GroundArea>& ground;
    std::vector<Rect> areas;

    // Shapes are listed wherever their distance can exceed -`reach` (the lowest threshold asked).
    LocalGround(GroundKind b, const std::vector<GroundShape>& s, const std::vector<GroundArea>& g, Vec2 size, float reach)
        : base(b), shapes(s), ground(g) {
        for (const GroundShape& shape : s) boxes_.emplace_back(shape);
        for (const GroundArea& a : g) areas.push_back(Rect::from_tiles(a.area));
        const float span = std::max(size.x, size.y);
        cell_ = std::max(32.0f, span / 256.0f);
        if (!(cell_ < 1e30f)) cell_ = 1e30f;
        columns_ = std::clamp(floor_i32(size.x / cell_) + 1, 1, 257);
        rows_ = std::clamp(floor_i32(size.y / cell_) + 1, 1, 257);
        shape_cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
        area_cells_.resize(shape_cells_.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const float m = boxes_[i].margin(-reach);
            const std::vector<Vec2>& p = s[i].points;
            if (s[i].width > 0.0f && p.size() >= 2) {
                // a path holds only points near one of its segments
                for (std::size_t k = 1; k < p.size(); ++k) add_segment(i, p[k - 1], p[k], m);
            } else {
                add(shape_cells_, i, boxes_[i].box.grown(m, m));
            }
        }
        for (std::size_t i = 0; i < areas.size(); ++i) add(area_cells_, i, areas[i]);
    }

    bool shape_exceeds(std::size_t i, float x, float y, float threshold) const {
        return boxes_[i].may_exceed(x, y, threshold) && signed_distance(shapes[i], x, y) > threshold;
    }
    // The shapes whose distance at the point may exceed any threshold down to -reach, in order.
    const std::vector<std::uint32_t>& shapes_near(float x, float y) const { return shape_cells_[index(column(x), row(y))]; }
    GroundKind at(float x, float y) const {
        const std::size_t c = index(column(x), row(y));
        const std::vector<std::uint32_t>& near_shapes = shape_cells_[c];
        for (auto it = near_shapes.rbegin(); it != near_shapes.rend(); ++it) {
            if (shape_exceeds(*it, x, y, 0.0f)) return shapes[*it].kind;
        }
        const std::vector<std::uint32_t>& near_areas = area_cells_[c];
        for (auto it = near_areas.rbegin(); it != near_areas.rend(); ++it) {
            if (areas[*it].contains(x, y)) return ground[*it].kind;
        }
        return base;
    }

private:
    // Coordinates beyond the buckets go to the border ones, where everything reaching beyond
    // the border is listed as well.
    std::int32_t column(float x) const { return std::clamp(floor_i32(x / cell_), 0, columns_ - 1); }
    std::int32_t row(float y) const { return std::clamp(floor_i32(y / cell_), 0, rows_ - 1); }
    std::size_t index(std::int32_t c, std::int32_t r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c);
    }
    void add(std::vector<std::vector<std::uint32_t>>& cells, std::size_t i, const Rect& r) {
        const bool known = std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
        const std::int32_t c0 = known ? column(r.min.x) : 0, c1 = known ? column(r.max.x) : columns_ - 1;
        const std::int32_t r0 = known ? row(r.min.y) : 0, r1 = known ? row(r.max.y) : rows_ - 1;
        add_range(cells, i, c0, c1, r0, r1);
    }

    // Lists shape i in the buckets of the points within m of the segment a-b, row by row.
    void add_segment(std::size_t i, Vec2 a, Vec2 b, float m) {
        const Rect box = Rect::from_corners(a, b).grown(m, m);
        if (!(std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) && std::isfinite(box.max.y))) {
            add(shape_cells_, i, box);
            return;
        }
        const double ay = a.y, by = b.y, ax = a.x, bx = b.x, margin = m;
        const double ymin = std::min(ay, by), ymax = std::max(ay, by), xmin = std::min(ax, bx), xmax = std::max(ax, bx);
        for (std::int32_t r = row(box.min.y), r1 = row(box.max.y); r <= r1; ++r) {
            // the border rows also hold everything beyond them
            const double lo = r == 0 ? -1e300 : static_cast<double>(r) * cell_ - margin;
            const double hi = r == rows_ - 1 ? 1e300 : static_cast<double>(r + 1) * cell_ + margin;
            const double y0 = std::max(lo, ymin), y1 = std::min(hi, ymax);
            if (y0 > y1) continue;
            double left = xmin, right = xmax;
            if (ay != by) {
                const double x0 = ax + (y0 - ay) * (bx - ax) / (by - ay), x1 = ax + (y1 - ay) * (bx - ax) / (by - ay);
                left = std::max(std::min(x0, x1), xmin);
                right = std::min(std::max(x0, x1), xmax);
            }
            // one unit more than the margin for the double arithmetic above
            add_range(shape_cells_, i, column(static_cast<float>(left - margin - 1.0)),
                      column(static_cast<float>(right + margin + 1.0)), r, r);
        }
    }
    void add_range(std::vector<std::vector<std::uint32_t>>& cells, std::size_t i, std::int32_t c0, std::int32_t c1,
                   std::int32_t r0, std::int32_t r1) {
        for (std::int32_t y = r0; y <= r1; ++y) {
            for (std::int32_t x = c0; x <= c1; ++x) {
                auto& list = cells[index(x, y)];
                if (list.empty() || list.back() != i) list.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    std::vector<ShapeBox> boxes_;
    float cell_ = 32.0f;
    std::int32_t columns_ = 1, rows_ = 1;
    std::vector<std::vector<std::uint32_t>> shape_cells_, area_cells_;
};

// Blocking ground of a blocking base: runs of blocking 8 x 8 cells per row, a run that exactly
// continues one of the row below growing that rectangle, in the order the rectangles end.
void scan_blocking_base(const LocalGround& ground, float w, float h, std::vector<Rect>& out) {
    std::vector<Rect> open, next;
    std::vector<char> taken;
    for (float y = 0.0f; y < h && y + 8.0f > y; y += 8.0f) {
        next.clear();
        taken.assign(open.size(), 0);
        std::size_t j = 0;
        auto strip = [&](float s, float e) {
            while (j < open.size() && open[j].min.x < s) ++j;
            if (j < open.size() && open[j].min.x == s && open[j].max.x == e) {
                Rect r = open[j];
                r.max.y = y + 8.0f;
                taken[j] = 1;
                next.push_back(r);
            } else {
                next.push_back({{s, y}, {e, y + 8.0f}});
            }
        };
        bool run = false;
        float s = 0.0f;
        for (float x = 0.0f; x <= w && x + 8.0f > x; x += 8.0f) {
            bool blocking = x != w && is_blocking(ground.at(x + 4.0f, y + 4.0f));
            if (blocking && !run) {
                run = true;
                s = x;
            } else if (!blocking && run) {
                run = false;
                strip(s, x);
            }
        }
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (!taken[i]) out.push_back(open[i]);
        }
        open.swap(next);
    }
    out.insert(out.end(), open.begin(), open.end());
}

// Buckets of props and blockers over the scatter's ground, so that a candidate is tested only
// against what could reach it. Cells are at least as wide as the largest spacing radius;
// coordinates outside the covered extent go to the border cells.
class ScatterIndex {
public:
    ScatterIndex(const Rect& extent, const std::vector<PropSpawn>& props, const std::vector<Rect>& blockers)
        : props_(props), blockers_(blockers), origin_(extent.min) {
        float span = std::max(extent.max.x - extent.min.x, extent.max.y - extent.min.y);
        cell_ = std::max(160.0f, span / 512.0f);
        columns_ = std::clamp(floor_i32((extent.max.x - extent.min.x) / cell_) + 1, 1, 1024);
        rows_ = std::clamp(floor_i32((extent.max.y - extent.min.y) / cell_) + 1, 1, 1024);
        prop_cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
        blocker_cells_.resize(prop_cells_.size());
        for (std::size_t i = 0; i < props.size(); ++i) add_prop(i);
        for (std::size_t i = 0; i < blockers.size(); ++i) add_blocker(i);
    }

    void add_prop(std::size_t i) {
        Vec2 p = props_[i].pos;
        prop_cells_[index(column(p.x), row(p.y))].push_back(static_cast<std::uint32_t>(i));
    }
    void add_blocker(std::size_t i) {
        const Rect& b = blockers_[i];
        for (std::int32_t r = row(b.min.y), r1 = row(b.max.y); r <= r1; ++r) {
            for (std::int32_t c = column(b.min.x), c1 = column(b.max.x); c <= c1; ++c) {
                blocker_cells_[index(c, r)].push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    // Whether a prop already placed stands closer than the larger of the two spacing radii.
    bool crowded(float x, float y, float radius) const {
        std::int32_t cx = column(x), cy = row(y);
        for (std::int32_t r = std::max(cy - 1, 0); r <= std::min(cy + 1, rows_ - 1); ++r) {
            for (std::int32_t c = std::max(cx - 1, 0); c <= std::min(cx + 1, columns_ - 1); ++c) {
                for (std::uint32_t i : prop_cells_[index(c, r)]) {
                    const PropSpawn& p = props_[i];
                    float dx = x - p.pos.x, dy = y - p.pos.y;
                    if (std::max(radius, spacing(p.kind)) > std::sqrt(dx * dx + dy * dy)) return true;
                }
            }
        }
        return false;
    }
    bool hits_blocker(const Rect& box) const {
        for (std::int32_t r = row(box.min.y), r1 = row(box.max.y); r <= r1; ++r) {
            for (std::int32_t c = column(box.min.x), c1 = column(box.max.x); c <= c1; ++c) {
                for (std::uint32_t i : blocker_cells_[index(c, r)]) {
                    if (blockers_[i].overlaps(box)) return true;
                }
            }
        }
        return false;
    }

private:
    std::int32_t column(float x) const {
        return std::clamp(floor_i32((x - origin_.x) / cell_), 0, columns_ - 1);
    }
    std::int32_t row(float y) const { return std::clamp(floor_i32((y - origin_.y) / cell_), 0, rows_ - 1); }
    std::size_t index(std::int32_t c, std::int32_t r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c);
    }

    const std::vector<PropSpawn>& props_;
    const std::vector<Rect>& blockers_;
    Vec2 origin_;
    float cell_ = 160.0f;
    std::int32_t columns_ = 1, rows_ = 1;
    std::vector<std::vector<std::uint32_t>> prop_cells_, blocker_cells_;
};

void place_scatter(const Scatter& s, const LocalGround& ground, const BuildingTable& buildings,
                   std::vector<PropSpawn>& props, std::vector<Rect>& blockers, ScatterIndex& index) {
    std::uint32_t total = 0;
    for (const auto& [kind, weight] : s.kinds) total += weight;
    const float x0 = static_cast<float>(std::min(s.area.x0, s.area.x1)), x1 = static_cast<float>(std::max(s.area.x0, s.area.x1));
    const float y0 = static_cast<float>(std::min(s.area.y0, s.area.y1)), y1 = static_cast<float>(std::max(s.area.y0, s.area.y1));
    const float ax = x0 * 32.0f, aw = (x1 - x0) * 32.0f, ay = y0 * 32.0f, ah = (y1 - y0) * 32.0f;
    std::vector<Rect> excluded;
    for (const TileRect& t : s.exclude) excluded.push_back(Rect::from_tiles(t));
    const bool base_blocking = is_blocking(ground.base);
    const bool check_paths = !ground.shapes.empty() && s.off_paths > 0.0f;
    const float path_threshold = s.off_paths * -32.0f;

    SplitMix64 rng{s.seed};
    const std::uint32_t budget = 30u * s.count;
    std::uint32_t placed = 0, attempts = 0;
    std::vector<Rect> colliders;
    while (attempts < budget && total != 0 && placed != s.count) {
        const float x = std::round(ax + rng.unit() * aw);
        const float y = std::round(ay + rng.unit() * ah);
        ++attempts;
        std::uint64_t r = rng.next() % total;
        PropKind kind = s.kinds.back().first;
        for (const auto& [k, weight] : s.kinds) {
            if (r < weight) {
                kind = k;
                break;
            }
            r -= weight;
        }

        if (std::any_of(excluded.begin(), excluded.end(), [&](const Rect& e) { return e.contains(x, y); })) continue;
        if (base_blocking) {
            const Vec2 probes[] = {{x, y}, {x + 16.0f, y}, {x - 16.0f, y}, {x, y + 16.0f}, {x, y - 16.0f}};
            if (std::any_of(std::begin(probes), std::end(probes),
                            [&](Vec2 p) { return is_blocking(ground.at(p.x, p.y)); })) {
                continue;
            }
        } else {
            bool wet = false;
            for (std::size_t i = 0; i < ground.areas.size() && !wet; ++i) {
                wet = is_blocking(ground.ground[i].kind) && ground.areas[i].contains(x, y);
            }
            for (std::uint32_t i : ground.shapes_near(x, y)) {
                if (wet) break;
                wet = is_blocking(ground.shapes[i].kind) && ground.shape_exceeds(i, x, y, -16.0f);
            }
            if (wet) continue;
        }
        if (check_paths) {
            bool near_path = false;
            for (std::uint32_t i : ground.shapes_near(x, y)) {
                if (near_path) break;
                near_path = ground.shapes[i].kind == GroundKind::Dirt && ground.shape_exceeds(i, x, y, path_threshold);
            }
            if (near_path) continue;
        }
        if (index.crowded(x, y, spacing(kind))) continue;
        colliders.clear();
        for (const Rect& c : prop_colliders(kind, buildings)) colliders.push_back(c.shifted({x, y}));
        if (std::any_of(colliders.begin(), colliders.end(), [&](const Rect& c) { return index.hits_blocker(c); })) continue;

        for (const Rect& c : colliders) {
            blockers.push_back(c);
            index.add_blocker(blockers.size() - 1);
        }
        props.push_back({kind, {x, y}});
        index.add_prop(props.size() - 1);
        ++placed;
    }
}

GroundShape to_world_units(const GroundShape& s) {
    GroundShape out{s.kind, {}, s.width * 32.0f};
    out.points.reserve(s.points.size());
    for (Vec2 p : s.points) out.points.push_back({p.x * 32.0f, p.y * 32.0f});
    return out;
}

}  // namespace

MapPiece build_map(const MapFile& map, const BuildingTable& buildings) {
    MapPiece piece;
    const float w = static_cast<float>(map.size.first) * 32.0f, h = static_cast<float>(map.size.second) * 32.0f;
    piece.size = {w, h};
    piece.spawn = map.spawn;
    piece.daylight = map.daylight;
    piece.fog = map.fog;
    piece.wall_look = map.wall_look;
    piece.base_ground = map.base_ground;
    piece.ground = map.ground;
    for (const GroundShape& s : map.shapes) piece.shapes.push_back(to_world_units(s));
    // How far from a shape scatter placement looks: 16 units, or a path's keep-off distance.
    float reach = 16.0f;
    for (const Scatter& sc : map.scatter) reach = std::max(reach, sc.off_paths * 32.0f);
    const LocalGround ground(map.base_ground, piece.shapes, piece.ground, {w, h}, reach);

    // Blocking ground.
    std::vector<Rect>& blockers = piece.blockers;
    if (is_blocking(map.base_ground)) {
        scan_blocking_base(ground, w, h, blockers);
    } else {
        for (const GroundArea& a : map.ground) {
            if (is_blocking(a.kind)) blockers.push_back(Rect::from_tiles(a.area));
        }
        for (const GroundShape& s : piece.shapes) {
            if (!is_blocking(s.kind)) continue;
            auto rects = blocking_rects(s);
            blockers.insert(blockers.end(), rects.begin(), rects.end());
        }
    }

    // Walls.
    for (const Corners& c : map.walls) {
        Rect r = Rect::from_corners({c.x0 * 32.0f, c.y0 * 32.0f}, {c.x1 * 32.0f, c.y1 * 32.0f});
        piece.walls.push_back(r);
        blockers.push_back(r);
    }

    // Listed props.
    piece.props = map.props;
    for (const PropSpawn& p : map.props) {
        for (const Rect& c : prop_colliders(p.kind, buildings)) blockers.push_back(c.shifted(p.pos));
    }

    // Scattered props.
    if (!map.scatter.empty()) {
        Rect extent{{0.0f, 0.0f}, {w, h}};
        for (const Scatter& s : map.scatter) extent = extent.joined(Rect::from_tiles(s.area));
        ScatterIndex index(extent, piece.props, blockers);
        for (const Scatter& s : map.scatter) place_scatter(s, ground, buildings, piece.props, blockers, index);
    }

    // Characters stand in the way too.
    for (const NpcSpawn& n : map.npcs) {
        blockers.push_back(Rect::from_corners({n.pos.x - 7.0f, n.pos.y}, {n.pos.x + 7.0f, n.pos.y + 8.0f}));
    }

    piece.mobs = map.mobs;
    piece.npcs = map.npcs;
    piece.workers = map.workers;
    piece.townsfolk = map.townsfolk;
    for (const TileRect& t : map.pvp_areas) piece.pvp_areas.push_back(Rect::from_tiles(t));
    for (const PlotSpawn& p : map.plots) {
        Vec2 lo{static_cast<float>(p.at.first) * 32.0f, static_cast<float>(p.at.second) * 32.0f};
        float side = plot_side(p.size);
        piece.plots.push_back({p.key, {lo, {lo.x + side, lo.y + side}}, p.size});
    }
    return piece;
}

// ---- the world -------------------------------------------------------------------------------

World build_world(const std::vector<PlacedMap>& maps, const BuildingTable& buildings) {
    World world;
    WorldMap& wm = world.map;
    CollisionMap& cm = world.collision;
    auto offset_of = [](TilePair origin) {
        return Vec2{static_cast<float>(origin.first) * 32.0f, static_cast<float>(origin.second) * 32.0f};
    };
    if (!maps.empty()) wm.spawn = add(maps[0].map.spawn, offset_of(maps[0].origin));

    for (const PlacedMap& placed : maps) {
        const Vec2 o = offset_of(placed.origin);
        const TilePair t = placed.origin;
        MapPiece piece = build_map(placed.map, buildings);

        Rect rect = Rect::from_corners(o, add(o, piece.size));
        wm.sections.push_back({placed.name, rect, piece.daylight, piece.fog, piece.wall_look, piece.base_ground});
        cm.walkable.push_back(rect);
        wm.size = {std::max(wm.size.x, rect.max.x), std::max(wm.size.y, rect.max.y)};

        for (GroundArea& a : piece.ground) wm.ground.push_back({a.kind, shift_tiles(a.area, t)});
        for (GroundShape& s : piece.shapes) {
            for (Vec2& p : s.points) p = add(p, o);
            wm.shapes.push_back(std::move(s));
        }
        for (PropSpawn& p : piece.props) wm.props.push_back({p.kind, add(p.pos, o)});
        for (MobSpawn& m : piece.mobs) {
            m.area = shift_tiles(m.area, t);
            wm.mobs.push_back(std::move(m));
        }
        for (NpcSpawn& n : piece.npcs) {
            n.pos = add(n.pos, o);
            wm.npcs.push_back(std::move(n));
        }
        for (WorkerSpawn& w : piece.workers) {
            w.home = add(w.home, o);
            w.unload = add(w.unload, o);
            w.area = shift_tiles(w.area, t);
            wm.workers.push_back(std::move(w));
        }
        for (TownsfolkSpawn& f : piece.townsfolk) {
            f.home = add(f.home, o);
            f.work = add(f.work, o);
            f.stall = add(f.stall, o);
            if (f.meal) f.meal = add(*f.meal, o);
            if (f.fire) f.fire = add(*f.fire, o);
            wm.townsfolk.push_back(std::move(f));
        }
        for (const Rect& r : piece.pvp_areas) wm.pvp_areas.push_back(r.shifted(o));
        for (const Rect& r : piece.walls) wm.walls.push_back(r.shifted(o));
        for (const Rect& r : piece.blockers) cm.blockers.push_back(r.shifted(o));
        for (PlotSite& p : piece.plots) {
            p.rect = p.rect.shifted(o);
            wm.plots.push_back(std::move(p));
        }
    }

    for (const PlacedMap& from : maps) {
        const Vec2 o = offset_of(from.origin);
        for (const WarpSpawn& w : from.map.warps) {
            auto to = std::find_if(maps.begin(), maps.end(), [&](const PlacedMap& m) { return m.name == w.to_map; });
            if (to == maps.end()) {
                world.warnings.push_back("warp to unknown map '" + w.to_map + "' ignored");
                continue;
            }
            Warp warp{Rect::from_corners({w.area.x0, w.area.y0}, {w.area.x1, w.area.y1}).shifted(o),
                      add(w.to, offset_of(to->origin))};
            wm.warps.push_back(warp);
            cm.warps.push_back(warp);
        }
    }
    return world;
}

// ---- environment -----------------------------------------------------------------------------

namespace {

// A decimal number: optional sign, digits with an optional point, an optional exponent.
std::optional<float> parse_decimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);
    float v = 0.0f;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

WorldEnv world_env() { return {os::env::text("TOVEL_MAP"), os::env::text("TOVEL_SPAWN")}; }

std::optional<Vec2> parse_spawn(std::string_view text) {
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || !valid_utf8(text)) return std::nullopt;
    auto x = parse_decimal(trim(text.substr(0, comma)));
    auto y = parse_decimal(trim(text.substr(comma + 1)));
    if (!x || !y) return std::nullopt;
    return Vec2{*x, *y};
}

// ---- loading ---------------------------------------------------------------------------------

namespace {

// Map coordinates and origins beyond this many world units (4096 tiles) are refused: far enough
// for any world, near enough that 8-unit steps stay exact and the collision grid stays small.
constexpr float kMaxCoordinate = 131072.0f;

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

bool in_limits(float v) { return std::fabs(v) <= kMaxCoordinate; }

// The first map coordinate beyond the limit, described, or none.
std::optional<std::string> out_of_limits(const MapFile& m) {
    std::optional<std::string> found;
    auto point = [&](const std::string& what, float x, float y) {
        if (!found && !(in_limits(x) && in_limits(y))) {
            found = what + " (" + number(x) + ", " + number(y) + ")";
        }
    };
    auto tiles = [&](const std::string& what, const TileRect& t) {
        point(what, static_cast<float>(t.x0) * 32.0f, static_cast<float>(t.y0) * 32.0f);
        point(what, static_cast<float>(t.x1) * 32.0f, static_cast<float>(t.y1) * 32.0f);
    };
    auto nth = [](const char* what, std::size_t i) { return std::string(what) + " " + std::to_string(i + 1) + " at"; };
    point("the size reaches", static_cast<float>(m.size.first) * 32.0f, static_cast<float>(m.size.second) * 32.0f);
    point("the spawn", m.spawn.x, m.spawn.y);
    for (std::size_t i = 0; i < m.ground.size(); ++i) tiles(nth("ground area", i), m.ground[i].area);
    for (std::size_t i = 0; i < m.shapes.size(); ++i) {
        for (Vec2 p : m.shapes[i].points) point(nth("shape", i), p.x * 32.0f, p.y * 32.0f);
        point(nth("shape", i) + " width", m.shapes[i].width * 32.0f, 0.0f);
    }
    for (std::size_t i = 0; i < m.props.size(); ++i) point(nth("prop", i), m.props[i].pos.x, m.props[i].pos.y);
    for (std::size_t i = 0; i < m.scatter.size(); ++i) tiles(nth("scatter", i), m.scatter[i].area);
    for (std::size_t i = 0; i < m.npcs.size(); ++i) point(nth("npc", i), m.npcs[i].pos.x, m.npcs[i].pos.y);
    for (std::size_t i = 0; i < m.warps.size(); ++i) {
        const Corners& a = m.warps[i].area;
        point(nth("warp", i), a.x0, a.y0);
        point(nth("warp", i), a.x1, a.y1);
        point(nth("warp", i) + " leads to", m.warps[i].to.x, m.warps[i].to.y);
    }
    for (std::size_t i = 0; i < m.pvp_areas.size(); ++i) tiles(nth("pvp area", i), m.pvp_areas[i]);
    for (std::size_t i = 0; i < m.walls.size(); ++i) {
        const Corners& c = m.walls[i];
        point(nth("wall", i), c.x0 * 32.0f, c.y0 * 32.0f);
        point(nth("wall", i), c.x1 * 32.0f, c.y1 * 32.0f);
    }
    for (std::size_t i = 0; i < m.plots.size(); ++i) {
        point(nth("plot", i), static_cast<float>(m.plots[i].at.first) * 32.0f,
              static_cast<float>(m.plots[i].at.second) * 32.0f);
    }
    return found;
}

// What a valid map file must keep within 32 bits: a scatter's weights and its attempt budget.
std::optional<std::string> scatter_overflow(const MapFile& m) {
    for (std::size_t i = 0; i < m.scatter.size(); ++i) {
        std::uint64_t total = 0;
        for (const auto& [kind, weight] : m.scatter[i].kinds) total += weight;
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            return "scatter " + std::to_string(i + 1) + ": the weights add up to more than 4294967295";
        }
        if (std::uint64_t{30} * m.scatter[i].count > std::numeric_limits<std::uint32_t>::max()) {
            return "scatter " + std::to_string(i + 1) + ": a count of " + std::to_string(m.scatter[i].count) +
                   " is more than 143165576";
        }
    }
    return std::nullopt;
}

bool has_buildings(const std::vector<PlacedMap>& maps) {
    for (const PlacedMap& p : maps) {
        for (const PropSpawn& prop : p.map.props) {
            if (is_building(prop.kind)) return true;
        }
        for (const Scatter& s : p.map.scatter) {
            for (const auto& [kind, weight] : s.kinds) {
                if (is_building(kind)) return true;
            }
        }
    }
    return false;
}

base::Result<World> assemble(const std::vector<PlacedMap>& maps, const WorldSource& source) {
    static const BuildingTable kNoBuildings;
    const BuildingTable* buildings = &kNoBuildings;
    if (has_buildings(maps)) {
        const auto& table = source.buildings();
        if (!table.ok()) return base::error(table.error());
        buildings = &*table;
    }
    World world = build_world(maps, *buildings);
    if (!BlockerGrid::fits(world.collision.blockers)) {
        Rect span = world.collision.blockers[0];
        for (const Rect& b : world.collision.blockers) span = span.joined(b);
        return base::error("the world's blockers span " + number(span.max.x - span.min.x) + " x " +
                           number(span.max.y - span.min.y) + " units, more than the collision grid's " +
                           std::to_string(BlockerGrid::kMaxCells) + " cells of 64 x 64 units can index");
    }
    return world;
}

}  // namespace

WorldSource process_world_source() {
    return {process_reader(), []() -> const base::Result<BuildingTable>& { return process_buildings(); }};
}

WorldSource world_source(ReadText read) {
    struct Cell {
        std::once_flag once;
        std::optional<base::Result<BuildingTable>> table;
    };
    auto cell = std::make_shared<Cell>();
    return {read, [cell, read]() -> const base::Result<BuildingTable>& {
                std::call_once(cell->once, [&] {
                    auto layouts = load_buildings(read);
                    if (layouts.ok()) {
                        cell->table.emplace(BuildingTable(*layouts));
                    } else {
                        cell->table.emplace(std::move(layouts).take_error());
                    }
                });
                return *cell->table;
            }};
}

base::Result<MapFile> load_map_file(const std::string& name, const WorldSource& source) {
    // Map names come from the world list and TOVEL_MAP; neither may reach outside maps/.
    if (name.empty() || !plain_file_name(name))
        return base::error("map name '" + name + "' must be a plain name, without '/', '\\' or '..'");
    const std::string path = "maps/" + name + ".ron";
    auto text = source.read(path);
    if (!text.ok()) return std::move(text).take_error();
    auto parsed = parse_map_file(*text);
    if (!parsed.ok()) return base::error(path + ": " + parsed.error().text());
    if (auto beyond = out_of_limits(*parsed)) {
        return base::error(path + ": " + *beyond + " lies beyond " + number(kMaxCoordinate) + " units");
    }
    if (auto overflow = scatter_overflow(*parsed)) return base::error(path + ": " + *overflow);
    return std::move(*parsed);
}

base::Result<World> load_single_map_world(const std::string& name, const WorldSource& source) {
    auto map = load_map_file(name, source);
    if (!map.ok()) return std::move(map).take_error();
    std::vector<PlacedMap> maps;
    maps.push_back({name, {0, 0}, std::move(*map)});
    return assemble(maps, source);
}

base::Result<World> load_world(const WorldSource& source, const WorldEnv& env) {
    if (env.map) return load_single_map_world(*env.map, source);
    constexpr const char* kPath = "maps/world.ron";
    auto text = source.read(kPath);
    if (!text.ok()) return std::move(text).take_error();
    auto list = parse_world_file(*text);
    if (!list.ok()) return base::error(std::string(kPath) + ": " + list.error().text());
    std::vector<PlacedMap> maps;
    for (const WorldEntry& e : list->maps) {
        float ox = static_cast<float>(e.origin.first) * 32.0f, oy = static_cast<float>(e.origin.second) * 32.0f;
        if (!in_limits(ox) || !in_limits(oy)) {
            return base::error(std::string(kPath) + ": the origin (" + std::to_string(e.origin.first) + ", " +
                               std::to_string(e.origin.second) + ") of map '" + e.map + "' lies beyond " +
                               number(kMaxCoordinate) + " units");
        }
        auto map = load_map_file(e.map, source);
        if (!map.ok()) return std::move(map).take_error();
        maps.push_back({e.map, e.origin, std::move(*map)});
    }
    auto world = assemble(maps, source);
    if (!world.ok()) return world;
    if (env.spawn) {
        if (auto spawn = parse_spawn(*env.spawn)) world->map.spawn = *spawn;
    }
    return world;
}

base::Result<World> load_world() {
    auto world = load_world(process_world_source(), world_env());
    if (world.ok()) {
        for (const std::string& w : world->warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    }
    return world;
}

}  // namespace shared::world
