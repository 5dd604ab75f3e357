#include "shared/movement.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace shared {

namespace {

using world::CollisionMap;
using world::Rect;

int sign(std::int8_t v) { return (v > 0) - (v < 0); }

bool blocked(const CollisionMap& map, Vec2 p) { return map.blocked(p.x, p.y, kBodyHalfWidth, kBodyHalfHeight); }

// One side of the corner slide probes up to 48 boxes, all inside one small region. They are
// tested against the colliders overlapping that region, gathered once: a collider that overlaps
// a probe overlaps the region, so each answer is the one the whole map gives.
class NearbyView {
public:
    NearbyView(const CollisionMap& map, const Rect& region) : map_(map) {
        const world::BlockerGrid& g = map.grid();
        auto take = [&](const Rect& r) {
            if (r.overlaps(region) && std::find(rects_.begin(), rects_.end(), r) == rects_.end()) rects_.push_back(r);
        };
        if (!g.empty()) {
            auto cell = [](float v, std::int32_t n) { return std::clamp(world::floor_i32(v / world::BlockerGrid::kCell), 0, n - 1); };
            const std::int32_t c0 = cell(region.min.x - g.origin.x, g.columns), c1 = cell(region.max.x - g.origin.x, g.columns);
            const std::int32_t r0 = cell(region.min.y - g.origin.y, g.rows), r1 = cell(region.max.y - g.origin.y, g.rows);
            for (std::int32_t row = r0; row <= r1; ++row) {
                for (std::int32_t col = c0; col <= c1; ++col) {
                    for (std::uint32_t i : g.cell(col, row)) take(map.blockers[i]);
                }
            }
        } else {
            for (const Rect& b : map.blockers) take(b);
        }
        for (const world::OwnerBlocker& o : map.owner_blockers) take(o.rect);
        // Every probe's corners lie in the region: one walkable rectangle holding the region
        // answers for all of them.
        for (const Rect& w : map.walkable) {
            if (w.contains(region.min) && w.contains(region.max)) on_ground_ = true;
        }
    }

    bool blocked(Vec2 p) const {
        if (map_.walkable.empty()) return true;
        const Rect box = Rect::centred(p, kBodyHalfWidth, kBodyHalfHeight);
        if (!on_ground_) {
            auto on_ground = [this](float x, float y) {
                for (const Rect& w : map_.walkable) {
                    if (w.contains(x, y)) return true;
                }
                return false;
            };
            if (!on_ground(box.min.x, box.min.y) || !on_ground(box.max.x, box.max.y) || !on_ground(box.min.x, box.max.y) ||
                !on_ground(box.max.x, box.min.y)) {
                return true;
            }
        }
        for (const Rect& r : rects_) {
            if (r.overlaps(box)) return true;
        }
        return false;
    }

private:
    const CollisionMap& map_;
    std::vector<Rect> rects_;
    bool on_ground_ = false;
};

constexpr float kNudge = 0.70710677f;
constexpr int kSlideReach = 48;

// Straight input fully blocked: look sideways, the +1 side first, for the nearest offset from
// which the way ahead is open, and step towards it.
Vec2 corner_slide(Vec2 p, int sx, int sy, const CollisionMap& map) {
    const float nx = static_cast<float>(std::abs(sy)), ny = static_cast<float>(std::abs(sx));
    const float fx = static_cast<float>(sx) * kMoveStep, fy = static_cast<float>(sy) * kMoveStep;
    // The smallest offset below `limit` with an opening on side s, or 0.
    auto search = [&](float s, int limit) {
        // What the side's probes cover: sideways from 2 to 48, forward by up to one step, plus
        // the body and a unit to spare.
        const float side0 = s * 2.0f, side1 = s * static_cast<float>(kSlideReach);
        const float reach_x = nx * std::min(side0, side1), reach_x1 = nx * std::max(side0, side1);
        const float reach_y = ny * std::min(side0, side1), reach_y1 = ny * std::max(side0, side1);
        const Rect region{{p.x + std::min(reach_x, reach_x + fx) - kBodyHalfWidth - 1.0f,
                           p.y + std::min(reach_y, reach_y + fy) - kBodyHalfHeight - 1.0f},
                          {p.x + std::max(reach_x1, reach_x1 + fx) + kBodyHalfWidth + 1.0f,
                           p.y + std::max(reach_y1, reach_y1 + fy) + kBodyHalfHeight + 1.0f}};
        const NearbyView near(map, region);
        for (int o = 2; o <= kSlideReach && o < limit; o += 2) {
            const float k = static_cast<float>(o);
            const Vec2 q{p.x + s * nx * k, p.y + s * ny * k};
            if (near.blocked(q)) return 0;
            if (!near.blocked({q.x + fx, q.y + fy})) return o;
        }
        return 0;
    };
    const int up = search(1.0f, kSlideReach + 1);
    // On equal offsets the +1 side wins, so the other side only counts when nearer.
    const int down = search(-1.0f, up == 0 ? kSlideReach + 1 : up);
    if (up == 0 && down == 0) return p;
    const float s = down != 0 ? -1.0f : 1.0f;
    const float step = std::min(static_cast<float>(down != 0 ? down : up), kMoveStep);
    const Vec2 candidate{p.x + s * nx * step, p.y + s * ny * step};
    return blocked(map, candidate) ? p : candidate;
}

// A body standing inside colliders (walls raised around it, a blocker placed on it) must be able
// to walk out: for this tick the colliders its body already overlaps stop nothing, every other one
// does. None when the body overlaps no collider, so the ordinary step keeps its exact answers. The
// copy holds what a tick can reach: the slide's 48 units, one step and the body, with room to spare.
std::optional<CollisionMap> without_colliders_around(Vec2 start, const CollisionMap& map) {
    if (!blocked(map, start)) return std::nullopt;
    const Rect body = Rect::centred(start, kBodyHalfWidth, kBodyHalfHeight);
    constexpr float kReach = static_cast<float>(kSlideReach) + kMoveStep + kBodyHalfWidth + 8.0f;
    CollisionMap near = map.nearby(Rect{{start.x - kReach, start.y - kReach}, {start.x + kReach, start.y + kReach}});
    const std::size_t before = near.blockers.size() + near.owner_blockers.size();
    std::erase_if(near.blockers, [&](const Rect& r) { return r.overlaps(body); });
    std::erase_if(near.owner_blockers, [&](const world::OwnerBlocker& o) { return o.rect.overlaps(body); });
    if (near.blockers.size() + near.owner_blockers.size() == before) return std::nullopt;  // only off the ground
    return near;
}

}  // namespace

Vec2 move_axes(Vec2 p, Vec2 d, const CollisionMap& map) {
    Vec2 out = p;
    if (!blocked(map, {p.x + d.x, p.y})) out.x = p.x + d.x;
    if (!blocked(map, {out.x, p.y + d.y})) out.y = p.y + d.y;
    if (out == p && ((d.x == 0.0f) != (d.y == 0.0f))) {
        const Vec2 a{p.x + (d.x + -d.y) * kNudge, p.y + (d.y + d.x) * kNudge};
        const Vec2 b{p.x + (d.x + d.y) * kNudge, p.y + (d.y + -d.x) * kNudge};
        const bool a_free = !blocked(map, a), b_free = !blocked(map, b);
        if (a_free != b_free) out = a_free ? a : b;
    }
    return out;
}

void apply_move(Position& pos, Facing& facing, std::int8_t x, std::int8_t y, const CollisionMap& map) {
    const int sx = sign(x), sy = sign(y);
    if (sx == 0 && sy == 0) return;

    const Facing wanted = sx < 0 ? Facing::Left : sx > 0 ? Facing::Right : sy > 0 ? Facing::Up : Facing::Down;
    if (facing != wanted) {
        const bool diagonal = sx != 0 && sy != 0;
        const bool held = (facing == Facing::Down && sy < 0) || (facing == Facing::Left && sx < 0) ||
                          (facing == Facing::Right && sx > 0) || (facing == Facing::Up && sy > 0);
        if (!diagonal || !held) facing = wanted;
    }

    const float fx = static_cast<float>(sx), fy = static_cast<float>(sy);
    const float len = std::sqrt(fx * fx + fy * fy);
    const Vec2 d{fx / len * kMoveStep, fy / len * kMoveStep};

    const Vec2 start{pos.x, pos.y};
    const std::optional<CollisionMap> escape = without_colliders_around(start, map);
    const CollisionMap& ways = escape ? *escape : map;
    Vec2 p = move_axes(start, d, ways);
    if (p == start && (sx == 0 || sy == 0)) p = corner_slide(start, sx, sy, ways);

    for (const world::Warp& w : map.warps) {
        if (w.area.contains(p)) {
            p = w.target;
            break;
        }
    }
    if (p.x != start.x || p.y != start.y) pos = {p.x, p.y};
}

}  // namespace shared
