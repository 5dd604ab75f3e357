// The world model: small rules, ground shapes and the queries on a built world. The blocker grid
// and collision map are in world_collision.cpp, the building of maps and of the world in
// world_build.cpp, the environment and loading in world_load.cpp.
#include "shared/world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shared/world_parts.hpp"

namespace shared::world {

namespace {

constexpr float kMaxFloat = std::numeric_limits<float>::max();

// Projects the point onto the segment and clamps the projection to its ends. For a = (0, 0), b =
// (10, 0) and the point (13, 4), t is 130 / 100, clamped to 1, so the distance is measured to b:
// sqrt(9 + 16) = 5.
float seg_distance(float qx, float qy, Vec2 a, Vec2 b) {
    float abx = b.x - a.x, aby = b.y - a.y;
    float aqx = qx - a.x, aqy = qy - a.y;
    // The lower limit on the squared length avoids dividing by zero when both ends coincide; t is
    // then 0 and the result is the distance to a.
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
    // A positive width makes the shape an open path. With fewer than two points no segment is
    // measured, d stays at the largest float and the result is far below zero, so no point counts
    // as inside.
    if (shape.width > 0.0f) {
        float d = kMaxFloat;
        for (std::size_t i = 1; i < n; ++i) d = std::min(d, seg_distance(x, y, p[i - 1], p[i]));
        return shape.width / 2.0f - d;
    }
    if (n == 0) return -kMaxFloat;
    float d = kMaxFloat;
    bool inside = false;
    // The wrap of k % n adds the closing edge from the last point to the first, so a polygon need
    // not repeat its first point.
    for (std::size_t k = 1; k <= n; ++k) {
        Vec2 m = p[k - 1], v = p[k % n];
        d = std::min(d, seg_distance(x, y, m, v));
        // Even-odd rule: each edge crossed to the right of the point flips `inside`. Comparing
        // with < at both ends counts a shared corner once and skips horizontal edges before the
        // division by v.y - m.y. In the square (0, 0) to (10, 10), the point (4, 5) crosses only
        // the edge at x = 10, so it is inside with a distance of 4.
        if ((y < v.y) != (y < m.y) && x < m.x + (y - m.y) / (v.y - m.y) * (v.x - m.x)) inside = !inside;
    }
    return inside ? d : -d;
}

Rect points_box(const std::vector<Vec2>& points) {
    // Starts inverted so that the first point sets all four sides. With no points it stays
    // inverted, and the row loop in blocking_rects then never starts.
    Rect b{{kMaxFloat, kMaxFloat}, {-kMaxFloat, -kMaxFloat}};
    for (Vec2 v : points) {
        b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y)};
        b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y)};
    }
    return b;
}

Rect bounds(const GroundShape& shape, float margin) {
    Rect b = points_box(shape.points);
    float m = margin + shape.width / 2.0f;
    return {{b.min.x - m, b.min.y - m}, {b.max.x + m, b.max.y + m}};
}

std::vector<Rect> blocking_rects(const GroundShape& shape) {
    std::vector<Rect> out;
    float d = shape.width > 0.0f ? shape.width / 2.0f : 0.0f;
    Rect b = points_box(shape.points);
    // Starting on a multiple of 8 lines the cells of different shapes up on one grid. A path of
    // width 32 from (0, 0) to (64, 0) gives rows starting at -16, -8, 0 and 8; the row at -8
    // becomes one rectangle from x = -16 to 80, the row at -16 one from -8 to 72.
    const float x_start = std::floor((b.min.x - d) / 8.0f) * 8.0f;
    // The extra 8 units reach a column whose centre lies outside the shape, which closes the row's
    // last run.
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
        // Closes a run still open because the size test ended the row early.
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

std::string WorldMap::shape_map(std::size_t index) const {
    if (index >= shapes.size()) return {};
    // The last section starting at or before the index owns the shape. With starts 0, 3, 3, 5 and
    // index 3, upper_bound stops at the 5 and the entry before it is section 2; section 1 has no
    // shapes and is passed over.
    if (shape_starts.size() == sections.size()) {
        const auto after = std::upper_bound(shape_starts.begin(), shape_starts.end(), index);
        if (after != shape_starts.begin()) return sections[static_cast<std::size_t>(after - shape_starts.begin()) - 1].name;
    }
    const std::vector<Vec2>& p = shapes[index].points;
    const MapSection* s = p.empty() ? nullptr : section_at(p[0].x, p[0].y);
    return s ? s->name : std::string();
}

Rect WorldMap::region_bounds(float x, float y) const {
    const MapSection* first = section_at(x, y);
    if (!first) return Rect::from_corners({0.0f, 0.0f}, size);
    // Grows the region breadth first: `region` is both the result and the work queue, so it is
    // walked by index while it grows. `listed` admits each section once, which ends the loop even
    // when sections touch in a ring.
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

}  // namespace shared::world
