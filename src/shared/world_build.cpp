// Building the world: one map from its file (local ground, blocking base, scattered props) and
// the world from its placed maps.
#include <algorithm>
#include <cmath>

#include "shared/world.hpp"
#include "shared/world_parts.hpp"

namespace shared::world {

namespace {

// Tile coordinates are shifted with wrapping arithmetic so an absurd origin cannot overflow.
std::int32_t add_tiles(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps where signed overflow would be undefined: the largest int32 plus 1
    // gives the smallest.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

TileRect shift_tiles(const TileRect& r, TilePair t) {
    return {add_tiles(r.x0, t.first), add_tiles(r.y0, t.second), add_tiles(r.x1, t.first), add_tiles(r.y1, t.second)};
}

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

// ---- building one map ------------------------------------------------------------------------

namespace {

// Scatter spacing radius by kind.
float spacing(PropKind k) {
    using K = PropKind;
    // Kinds not named here get 12. The largest radius, 140, must stay within the 160-unit minimum
    // cell of ScatterIndex, because crowded() looks only one cell around the candidate; raise both
    // together.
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
        // A point outside the outline by e has the distance reach - e, which exceeds the threshold
        // only while e < reach - threshold. A path 64 wide asked at -16 gives 32 + 16 = 48, to
        // which the next lines add 1 unit and 1/4096 of the coordinate size as slack. A positive
        // threshold does not shrink the margin.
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
    // References to the caller's vectors. The buckets hold indices into them, so both must outlive
    // this object and keep their order and length.
    const std::vector<GroundShape>& shapes;
    const std::vector<GroundArea>& ground;
    // Runs parallel to `ground`: areas[i] is the world-unit rectangle of ground[i].
    std::vector<Rect> areas;

    // Shapes are listed wherever their distance can exceed -`reach` (the lowest threshold asked).
    LocalGround(GroundKind b, const std::vector<GroundShape>& s, const std::vector<GroundArea>& g, Vec2 size, float reach)
        : base(b), shapes(s), ground(g) {
        // The boxes must exist before the bucket loop below, which takes each shape's margin from
        // them.
        for (const GroundShape& shape : s) boxes_.emplace_back(shape);
        for (const GroundArea& a : g) areas.push_back(Rect::from_tiles(a.area));
        const float span = std::max(size.x, size.y);
        // At least 32 units a cell, and larger on big maps so that a side needs at most 257 cells.
        // A map of 3200 x 1600 units gets 101 x 51 cells of 32; a side of 16384 gets 257 cells of
        // 64.
        cell_ = std::max(32.0f, span / 256.0f);
        // Written as a negation so that NaN is caught along with huge or infinite sizes.
        if (!(cell_ < 1e30f)) cell_ = 1e30f;
        columns_ = std::clamp(floor_i32(size.x / cell_) + 1, 1, 257);
        rows_ = std::clamp(floor_i32(size.y / cell_) + 1, 1, 257);
        shape_cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
        area_cells_.resize(shape_cells_.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            // The margin for the lowest threshold covers the higher ones too. Asking shapes_near
            // about a threshold below -reach could miss shapes.
            const float m = boxes_[i].margin(-reach);
            const std::vector<Vec2>& p = s[i].points;
            if (s[i].width > 0.0f && p.size() >= 2) {
                // a path holds only points near one of its segments
                for (std::size_t k = 1; k < p.size(); ++k) add_segment(i, p[k - 1], p[k], m);
            } else {
                // Polygons hold their interior as well, so they are listed over their whole grown
                // box; a path of fewer than two points has no segments and comes here too.
                add(shape_cells_, i, boxes_[i].box.grown(m, m));
            }
        }
        // Areas are tested by plain containment, so they need no margin.
        for (std::size_t i = 0; i < areas.size(); ++i) add(area_cells_, i, areas[i]);
    }

    bool shape_exceeds(std::size_t i, float x, float y, float threshold) const {
        // The cheap box test comes first; the full distance walks all the shape's points.
        return boxes_[i].may_exceed(x, y, threshold) && signed_distance(shapes[i], x, y) > threshold;
    }
    // The shapes whose distance at the point may exceed any threshold down to -reach, in order.
    const std::vector<std::uint32_t>& shapes_near(float x, float y) const { return shape_cells_[index(column(x), row(y))]; }
    // The layering of WorldMap::ground_at for one map: the latest shape holding the point, then
    // the latest area, then the base. Bucket entries are in ascending order, so walking them
    // backwards meets the latest first.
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
        // A rectangle with an infinite or NaN side goes into every bucket, which costs time but
        // loses nothing.
        const bool known = std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
        const std::int32_t c0 = known ? column(r.min.x) : 0, c1 = known ? column(r.max.x) : columns_ - 1;
        const std::int32_t r0 = known ? row(r.min.y) : 0, r1 = known ? row(r.max.y) : rows_ - 1;
        add_range(cells, i, c0, c1, r0, r1);
    }

    // Lists shape i in the buckets of the points within m of the segment a-b, row by row.
    void add_segment(std::size_t i, Vec2 a, Vec2 b, float m) {
        // For each row of buckets, finds the part of the segment that can matter there and lists
        // only the columns around it. A long diagonal path thus fills a narrow band of buckets and
        // not its whole bounding box.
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
            // The piece of the segment whose y lies within the margin of this row; points of the
            // row cannot be within m of the rest.
            const double y0 = std::max(lo, ymin), y1 = std::min(hi, ymax);
            if (y0 > y1) continue;
            double left = xmin, right = xmax;
            // A horizontal segment keeps its full x range, which also avoids dividing by zero. For
            // a segment from (0, 0) to (320, 320), margin 10 and cells of 32, row 2 covers y from
            // 54 to 106, hence x from 54 to 106; widened by 11 to 43 and 117, that is columns 1 to
            // 3.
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
                // Neighbouring segments of one path often share a bucket. Shapes are added one
                // after another, so looking at the last entry is enough to list each once, and the
                // lists stay ascending as at() needs.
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
    // `open` holds the rectangles reaching down to the top of the current row, `next` those
    // reaching its bottom. Both run from left to right.
    std::vector<Rect> open, next;
    std::vector<char> taken;
    for (float y = 0.0f; y < h && y + 8.0f > y; y += 8.0f) {
        next.clear();
        taken.assign(open.size(), 0);
        // Runs and open rectangles both come in ascending x, so j only moves forward within a row.
        std::size_t j = 0;
        auto strip = [&](float s, float e) {
            while (j < open.size() && open[j].min.x < s) ++j;
            // Exact comparison works because all edges come from the same steps of 8. Runs from 0
            // to 24 in the rows at 0 and 8 make one rectangle 16 high; if the row at 16 runs from
            // 0 to 32, that rectangle ends and a new one starts.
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
            // The extra step at x == w counts as open ground, so a run touching the right border
            // is closed there.
            bool blocking = x != w && is_blocking(ground.at(x + 4.0f, y + 4.0f));
            if (blocking && !run) {
                run = true;
                s = x;
            } else if (!blocking && run) {
                run = false;
                strip(s, x);
            }
        }
        // A rectangle that no run of this row continued is finished and goes out now.
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (!taken[i]) out.push_back(open[i]);
        }
        open.swap(next);
    }
    // What is still open after the last row reaches the bottom of the map.
    out.insert(out.end(), open.begin(), open.end());
}

// Buckets of props and blockers over the scatter's ground, so that a candidate is tested only
// against what could reach it. Cells are at least as wide as the largest spacing radius;
// coordinates outside the covered extent go to the border cells.
class ScatterIndex {
public:
    // Keeps references to the two vectors and stores indices, so they may grow and reallocate
    // while the index is in use. Entries must be appended only, never removed or reordered.
    ScatterIndex(const Rect& extent, const std::vector<PropSpawn>& props, const std::vector<Rect>& blockers)
        : props_(props), blockers_(blockers), origin_(extent.min) {
        float span = std::max(extent.max.x - extent.min.x, extent.max.y - extent.min.y);
        cell_ = std::max(160.0f, span / 512.0f);
        columns_ = std::clamp(floor_i32((extent.max.x - extent.min.x) / cell_) + 1, 1, 1024);
        rows_ = std::clamp(floor_i32((extent.max.y - extent.min.y) / cell_) + 1, 1, 1024);
        prop_cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
        blocker_cells_.resize(prop_cells_.size());
        // Filling comes last because the bucket functions need the cell size, the counts and the
        // sized bucket vectors.
        for (std::size_t i = 0; i < props.size(); ++i) add_prop(i);
        for (std::size_t i = 0; i < blockers.size(); ++i) add_blocker(i);
    }

    // Call only after the prop is in the vector, since its position is read from there; the same
    // holds for add_blocker.
    void add_prop(std::size_t i) {
        Vec2 p = props_[i].pos;
        prop_cells_[index(column(p.x), row(p.y))].push_back(static_cast<std::uint32_t>(i));
    }
    void add_blocker(std::size_t i) {
        const Rect& b = blockers_[i];
        // A blocker is listed in each cell it touches. hits_blocker may therefore test one twice,
        // but it finds any blocker sharing a cell with the box.
        for (std::int32_t r = row(b.min.y), r1 = row(b.max.y); r <= r1; ++r) {
            for (std::int32_t c = column(b.min.x), c1 = column(b.max.x); c <= c1; ++c) {
                blocker_cells_[index(c, r)].push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    // Whether a prop already placed stands closer than the larger of the two spacing radii.
    bool crowded(float x, float y, float radius) const {
        // No radius exceeds a cell's width, so the candidate's cell and its eight neighbours hold
        // every prop that could be too close.
        std::int32_t cx = column(x), cy = row(y);
        for (std::int32_t r = std::max(cy - 1, 0); r <= std::min(cy + 1, rows_ - 1); ++r) {
            for (std::int32_t c = std::max(cx - 1, 0); c <= std::min(cx + 1, columns_ - 1); ++c) {
                for (std::uint32_t i : prop_cells_[index(c, r)]) {
                    const PropSpawn& p = props_[i];
                    float dx = x - p.pos.x, dy = y - p.pos.y;
                    // The larger radius decides, so a small prop keeps clear of a big one: a tuft
                    // (7) 80 units from an oak (84) is refused. A distance equal to the radius is
                    // allowed.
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

// Draws random candidates and keeps those that pass every test. `index` must be built over these
// same `props` and `blockers`, because it reads new entries through its own references.
void place_scatter(const Scatter& s, const LocalGround& ground, const BuildingTable& buildings,
                   std::vector<PropSpawn>& props, std::vector<Rect>& blockers, ScatterIndex& index) {
    std::uint32_t total = 0;
    // A total of 0, as with no kinds at all, keeps the loop below from running; the loop relies on
    // that for the modulo and for kinds.back().
    for (const auto& [kind, weight] : s.kinds) total += weight;
    // The area's corners may be given in either order.
    const float x0 = static_cast<float>(std::min(s.area.x0, s.area.x1)), x1 = static_cast<float>(std::max(s.area.x0, s.area.x1));
    const float y0 = static_cast<float>(std::min(s.area.y0, s.area.y1)), y1 = static_cast<float>(std::max(s.area.y0, s.area.y1));
    const float ax = x0 * 32.0f, aw = (x1 - x0) * 32.0f, ay = y0 * 32.0f, ah = (y1 - y0) * 32.0f;
    std::vector<Rect> excluded;
    for (const TileRect& t : s.exclude) excluded.push_back(Rect::from_tiles(t));
    const bool base_blocking = is_blocking(ground.base);
    const bool check_paths = !ground.shapes.empty() && s.off_paths > 0.0f;
    // The keep-off distance is in tiles and becomes a negative threshold: 2 tiles give -64, which
    // a path exceeds up to 64 units beyond its edge.
    const float path_threshold = s.off_paths * -32.0f;

    SplitMix64 rng{s.seed};
    // Thirty tries for each prop wanted, so a crowded or mostly excluded area ends with fewer
    // props and the loop still stops.
    const std::uint32_t budget = 30u * s.count;
    std::uint32_t placed = 0, attempts = 0;
    std::vector<Rect> colliders;
    while (attempts < budget && total != 0 && placed != s.count) {
        // Each attempt takes exactly three numbers, for x, y and kind, before any test. Changing
        // their order or drawing after a test would move the props of existing maps, and client
        // and server must place them alike.
        const float x = std::round(ax + rng.unit() * aw);
        const float y = std::round(ay + rng.unit() * ah);
        ++attempts;
        std::uint64_t r = rng.next() % total;
        PropKind kind = s.kinds.back().first;
        // Picks a kind in proportion to its weight. With weights 3 and 1, r is 0 to 3: 0, 1 and 2
        // take the first kind; 3 is reduced to 0 and takes the second.
        for (const auto& [k, weight] : s.kinds) {
            if (r < weight) {
                kind = k;
                break;
            }
            r -= weight;
        }

        if (std::any_of(excluded.begin(), excluded.end(), [&](const Rect& e) { return e.contains(x, y); })) continue;
        if (base_blocking) {
            // On a blocking base the open ground is what has been laid over it, so the point and
            // four probes 16 units around it must all be open.
            const Vec2 probes[] = {{x, y}, {x + 16.0f, y}, {x - 16.0f, y}, {x, y + 16.0f}, {x, y - 16.0f}};
            if (std::any_of(std::begin(probes), std::end(probes),
                            [&](Vec2 p) { return is_blocking(ground.at(p.x, p.y)); })) {
                continue;
            }
        } else {
            // On an open base any blocking area or shape refuses the point, even where a later
            // layer covers it; build_map makes blockers of them in the same way. Shapes also keep
            // a margin of 16 units, areas none.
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
                // Only Dirt shapes count as paths here.
                near_path = ground.shapes[i].kind == GroundKind::Dirt && ground.shape_exceeds(i, x, y, path_threshold);
            }
            if (near_path) continue;
        }
        if (index.crowded(x, y, spacing(kind))) continue;
        colliders.clear();
        for (const Rect& c : prop_colliders(kind, buildings)) colliders.push_back(c.shifted({x, y}));
        // All colliders are tested before one is stored, so a refused candidate leaves nothing
        // behind and a prop's own colliders cannot block each other.
        if (std::any_of(colliders.begin(), colliders.end(), [&](const Rect& c) { return index.hits_blocker(c); })) continue;

        for (const Rect& c : colliders) {
            blockers.push_back(c);
            index.add_blocker(blockers.size() - 1);
        }
        // Pushed before it is indexed. From here on it crowds out later candidates, including
        // those of the map's later scatters.
        props.push_back({kind, {x, y}});
        index.add_prop(props.size() - 1);
        ++placed;
    }
}

// Path widths are in tiles as well and scale with the points; a polygon's width of 0 stays 0.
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
    // The largest keep-off distance of all scatters, because they share one LocalGround and its
    // buckets must serve the lowest threshold asked.
    for (const Scatter& sc : map.scatter) reach = std::max(reach, sc.off_paths * 32.0f);
    // Refers to piece.shapes and piece.ground, so both must be complete here and stay unchanged
    // until scattering is done.
    const LocalGround ground(map.base_ground, piece.shapes, piece.ground, {w, h}, reach);

    // Blocking ground.
    std::vector<Rect>& blockers = piece.blockers;
    // A blocking base is scanned with all layers applied, so a floor laid over it opens a way
    // through. On an open base each blocking area and shape blocks by itself, whatever lies above
    // it.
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
    // The colliders of listed props must be in place before scattering, which has to avoid them.
    for (const PropSpawn& p : map.props) {
        for (const Rect& c : prop_colliders(p.kind, buildings)) blockers.push_back(c.shifted(p.pos));
    }

    // Scattered props.
    if (!map.scatter.empty()) {
        Rect extent{{0.0f, 0.0f}, {w, h}};
        // Scatter areas may reach beyond the map; including them keeps outside candidates from all
        // piling into the border cells.
        for (const Scatter& s : map.scatter) extent = extent.joined(Rect::from_tiles(s.area));
        ScatterIndex index(extent, piece.props, blockers);
        for (const Scatter& s : map.scatter) place_scatter(s, ground, buildings, piece.props, blockers, index);
    }

    // Characters stand in the way too.
    for (const NpcSpawn& n : map.npcs) {
        // A box 14 wide and 8 deep starting at the character's position: (100, 50) gives (93, 50)
        // to (107, 58). It is added after scattering, so characters do not influence where props
        // land.
        blockers.push_back(Rect::from_corners({n.pos.x - 7.0f, n.pos.y}, {n.pos.x + 7.0f, n.pos.y + 8.0f}));
    }

    piece.mobs = map.mobs;
    piece.npcs = map.npcs;
    piece.workers = map.workers;
    piece.townsfolk = map.townsfolk;
    for (const TileRect& t : map.pvp_areas) piece.pvp_areas.push_back(Rect::from_tiles(t));
    for (const PlotSpawn& p : map.plots) {
        // The corner is given in tiles, the side in world units: a Medium plot at tile (10, 4)
        // covers (320, 128) to (576, 384).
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
    // The world's spawn is the first map's, so the order of `maps` matters; without maps it keeps
    // its default.
    if (!maps.empty()) wm.spawn = add(maps[0].map.spawn, offset_of(maps[0].origin));

    for (const PlacedMap& placed : maps) {
        // The origin is used in two forms: `o` in world units and `t` in tiles. Ground, mob and
        // worker areas are stored in tiles and take `t`; everything else takes `o`. An origin of
        // 10 tiles is 320 units.
        const Vec2 o = offset_of(placed.origin);
        const TilePair t = placed.origin;
        MapPiece piece = build_map(placed.map, buildings);

        Rect rect = Rect::from_corners(o, add(o, piece.size));
        // Sections, walkable rectangles and shape starts each gain one entry per map in the same
        // order; shape_map relies on sections and starts matching.
        wm.sections.push_back({placed.name, rect, piece.daylight, piece.fog, piece.wall_look, piece.base_ground});
        cm.walkable.push_back(rect);
        wm.size = {std::max(wm.size.x, rect.max.x), std::max(wm.size.y, rect.max.y)};

        for (GroundArea& a : piece.ground) wm.ground.push_back({a.kind, shift_tiles(a.area, t)});
        // Taken before this map's shapes are appended, so it is the index of the first one, or of
        // the next map's first if this map has none.
        wm.shape_starts.push_back(wm.shapes.size());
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
            // The meal and fire places are optional and are shifted only when given.
            if (f.meal) f.meal = add(*f.meal, o);
            if (f.fire) f.fire = add(*f.fire, o);
            wm.townsfolk.push_back(std::move(f));
        }
        for (const Rect& r : piece.pvp_areas) wm.pvp_areas.push_back(r.shifted(o));
        for (const Rect& r : piece.walls) wm.walls.push_back(r.shifted(o));
        for (const Rect& r : piece.blockers) cm.blockers.push_back(r.shifted(o));
        // A plot's index across all maps is its house's owner id, so reordering maps or plots
        // gives houses other ids.
        for (PlotSite& p : piece.plots) {
            p.rect = p.rect.shifted(o);
            wm.plots.push_back(std::move(p));
        }
    }

    // Warps read the map files directly and need only the origins, so a warp may lead to a map
    // later in the list.
    for (const PlacedMap& from : maps) {
        const Vec2 o = offset_of(from.origin);
        for (const WarpSpawn& w : from.map.warps) {
            auto to = std::find_if(maps.begin(), maps.end(), [&](const PlacedMap& m) { return m.name == w.to_map; });
            // An unknown target costs only this warp: it is reported in the warnings and building
            // goes on.
            if (to == maps.end()) {
                world.warnings.push_back("warp to unknown map '" + w.to_map + "' ignored");
                continue;
            }
            // Warp areas and targets are already in map-local world units, so they are shifted but
            // not scaled by 32. The area moves with the map it lies on, the target with the map it
            // leads to.
            Warp warp{Rect::from_corners({w.area.x0, w.area.y0}, {w.area.x1, w.area.y1}).shifted(o),
                      add(w.to, offset_of(to->origin))};
            wm.warps.push_back(warp);
            cm.warps.push_back(warp);
        }
    }
    return world;
}

}  // namespace shared::world
