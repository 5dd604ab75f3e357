/*
 * Finds where open ground meets cave wall to its north in a map section and builds a textured mesh
 * of rock faces there. find_strips sweeps the section in columns from left to right: ColumnGround
 * answers what the ground is, column_runs turns a column into runs, and StripChain links runs of
 * neighbouring columns into strips. build_mesh then takes strips, smooths each through a Band and
 * emits one quad per point. Columns must arrive in order, since StripChain compares a run only
 * with strips that reached the column before.
 */
#include "client/world_view/cliffs.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace client::cliffs {

using shared::world::GroundArea;
using shared::world::GroundShape;
using shared::world::MapSection;
using shared::world::Rect;
using shared::world::WorldMap;

// Water counts although it gets no face of its own: column_runs drops water runs, and a wall
// directly north of water starts none, because the ground before it was already cliff ground.
bool is_cliff_ground(GroundKind kind) {
    return kind == GroundKind::Water || kind == GroundKind::CaveWall || kind == GroundKind::CaveWallPurple;
}

std::string_view cliff_texture(GroundKind kind) {
    switch (kind) {
        case GroundKind::CaveWall: return "game/art/hd_cliff_warm.png";
        case GroundKind::CaveWallPurple: return "game/art/hd_cliff_purple.png";
        default: return {};
    }
}

namespace {

// Spacing of both the columns and the samples within one. build_mesh and the first column in
// find_strips rely on half of it, 2 units, so they must change together.
constexpr float kStep = 4;

// WorldMap::ground_at for one section, column by column: only the shapes and areas that can
// reach the column are tried, in the same order, so the answer is the same.
class ColumnGround {
public:
    ColumnGround(const WorldMap& world, const Rect& section) : world_(world) {
        // A shape is positive only inside its points' box grown by half its width; one more
        // unit keeps rounding at the border on the safe side.
        for (std::size_t i = 0; i < world.shapes.size(); ++i) {
            const GroundShape& s = world.shapes[i];
            if (s.points.empty()) continue;
            Rect box = shared::world::bounds(s, 1.0f);
            if (box.touches(section)) shapes_.push_back({i, box});
        }
        for (std::size_t i = 0; i < world.ground.size(); ++i) {
            Rect r = Rect::from_tiles(world.ground[i].area);
            if (r.touches(section)) areas_.push_back({i, r});
        }
    }

    // Must be called before at(), which searches only the candidates selected here and uses the
    // stored x.
    void set_column(float x) {
        x_ = x;
        column_shapes_.clear();
        column_areas_.clear();
        for (const Item& s : shapes_)
            if (s.box.min.x <= x && x <= s.box.max.x) column_shapes_.push_back(s);
        for (const Item& a : areas_)
            if (a.box.min.x <= x && x <= a.box.max.x) column_areas_.push_back(a);
    }

    GroundKind at(float y) const {
        // Searched backwards so that later entries cover earlier ones. Shapes win over areas,
        // areas over the section's base ground, and Grass is the answer outside every section.
        for (auto it = column_shapes_.rbegin(); it != column_shapes_.rend(); ++it) {
            if (y < it->box.min.y || y > it->box.max.y) continue;
            const GroundShape& s = world_.shapes[it->index];
            if (shared::world::signed_distance(s, x_, y) > 0.0f) return s.kind;
        }
        for (auto it = column_areas_.rbegin(); it != column_areas_.rend(); ++it)
            if (it->box.min.y <= y && y <= it->box.max.y) return world_.ground[it->index].kind;
        const MapSection* s = world_.section_at(x_, y);
        return s ? s->base_ground : GroundKind::Grass;
    }

    bool cliff(float y) const { return is_cliff_ground(at(y)); }

private:
    struct Item {
        std::size_t index;
        Rect box;
    };
    const WorldMap& world_;
    std::vector<Item> shapes_, areas_, column_shapes_, column_areas_;
    float x_ = 0;
};

// The runs of one column: each change from open ground to cliff ground going north, with the
// rock's height above it, kept when the rock is at least 12 units high.
void column_runs(const ColumnGround& ground, float x, float min_y, float max_y, std::vector<CliffRun>& runs) {
    bool cliff_before = true;  // cliff ground at the section's very bottom starts no run
    for (float y = min_y; y < max_y; y += kStep) {
        if (!ground.cliff(y)) {
            cliff_before = false;
            continue;
        }
        if (cliff_before) continue;
        cliff_before = true;
        // The previous sample was open and this one is cliff, so two halvings narrow the edge from
        // 4 units to 1. With the border at 17.5 and y = 20, lo and hi go from 16 and 20 to 16 and
        // 18, then 17 and 18; the edge is 18.
        float lo = y - kStep, hi = y;
        for (int i = 0; i < 2; ++i) {
            float mid = (lo + hi) / 2;
            (ground.cliff(mid) ? hi : lo) = mid;
        }
        const float edge = hi;
        const GroundKind kind = ground.at(edge + 2);
        float t = y;
        while (t < max_y && t < edge + 52 && ground.cliff(t)) t += kStep;
        // t has stepped past the last cliff sample, hence the step back. With the edge at 18 and
        // rock up to 30, t stops at 32, top is 28, and the 10-unit run is dropped. Rock reaching
        // far higher is capped at 58.
        const float top = std::min(edge + 40, t - kStep);
        if (top - edge >= 12 && (kind == GroundKind::CaveWall || kind == GroundKind::CaveWallPurple))
            runs.push_back({kind, {x, edge, top}});
    }
}

}  // namespace

void StripChain::add_column(std::span<const CliffRun> runs) {
    next_.clear();
    for (const CliffRun& run : runs) {
        // Takes the first open strip of the same kind whose last bottom lies within 10 units. The
        // match is removed from open_ below, so two runs cannot extend the same strip.
        auto match = std::find_if(open_.begin(), open_.end(), [&](const CliffStrip& s) {
            return s.kind == run.kind && std::abs(s.points.back().bottom - run.point.bottom) <= 10;
        });
        if (match == open_.end()) {
            next_.push_back({run.kind, {run.point}});
            continue;
        }
        CliffStrip strip = std::move(*match);
        if (match != open_.end() - 1) *match = std::move(open_.back());  // the last open strip takes its place
        open_.pop_back();
        strip.points.push_back(run.point);
        next_.push_back(std::move(strip));
    }
    // Strips still open found no run in this column, so they end here. The swap leaves next_ with
    // moved-from strips, which the next call clears.
    for (CliffStrip& s : open_) finished_.push_back(std::move(s));
    std::swap(open_, next_);
}

std::vector<CliffStrip> StripChain::finish() && {
    for (CliffStrip& s : open_) finished_.push_back(std::move(s));
    // A strip of a single column is too narrow to keep.
    std::erase_if(finished_, [](const CliffStrip& s) { return s.points.size() < 2; });
    return std::move(finished_);
}

std::vector<CliffStrip> find_strips(const WorldMap& world, const MapSection& section) {
    StripChain chain;
    std::vector<CliffRun> runs;
    ColumnGround ground(world, section.rect);
    // Columns sit in the middle of 4-unit cells: a section from 0 to 16 gives 2, 6, 10 and 14,
    // whose quads together cover it exactly.
    for (float x = section.rect.min.x + 2; x < section.rect.max.x; x += kStep) {
        ground.set_column(x);
        runs.clear();
        column_runs(ground, x, section.rect.min.y, section.rect.max.y, runs);
        chain.add_column(runs);
    }
    return std::move(chain).finish();
}

// Keeps a view of the points, so they must outlive the band. Each bottom is averaged with weights
// 1, 2, 1, an end point standing in for its absent neighbour: bottoms 10, 14, 10 smooth to 11, 12,
// 11.
Band::Band(std::span<const CliffPoint> points) : points_(points) {
    const std::size_t n = points.size();
    smoothed_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float before = points[i == 0 ? 0 : i - 1].bottom, after = points[std::min(i + 1, n - 1)].bottom;
        smoothed_.push_back((2 * points[i].bottom + before + after) / 4);
    }
}

float Band::face_top(std::size_t i) const {
    const std::size_t n = points_.size();
    const float from_end = static_cast<float>(std::min(i, n - 1 - i));
    // Lowers the face towards both ends of the strip: about 0.55 of the height at the end point,
    // full height from the fourth point inward.
    const float taper = 0.3f + 0.7f * std::sqrt(std::min(1.0f, (from_end + 0.5f) / 4));
    return smoothed_[i] + (points_[i].top - points_[i].bottom) * taper;
}

Band::Edge Band::edge_heights(std::size_t i, Side side) const {
    const std::size_t n = points_.size();
    const bool has_neighbour = side == Side::Left ? i > 0 : i + 1 < n;
    if (!has_neighbour) return {smoothed_[i], face_top(i)};
    const std::size_t j = side == Side::Left ? i - 1 : i + 1;
    // The right edge of one point and the left edge of the next average the same pair, so adjacent
    // quads meet without a gap.
    return {(smoothed_[j] + smoothed_[i]) / 2, (face_top(j) + face_top(i)) / 2};
}

engine::Mesh build_mesh(std::span<const CliffStrip> strips) {
    engine::Mesh mesh;
    std::vector<std::uint32_t> indices;
    for (const CliffStrip& strip : strips) {
        const Band band(strip.points);
        for (std::size_t i = 0; i < strip.points.size(); ++i) {
            const float x = strip.points[i].x;
            float u0 = std::fmod(x - 2, kTextureWidth);
            // fmod keeps the sign of x, so negative positions are shifted into the texture's
            // range. The right edge adds to u0 instead of wrapping separately, which would run the
            // texture backwards across a seam.
            if (u0 < 0) u0 += kTextureWidth;
            u0 /= kTextureWidth;
            const auto v = static_cast<std::uint32_t>(mesh.positions.size());
            for (auto [side, ex, u] : {std::tuple{Band::Side::Left, x - 2, u0},
                                       std::tuple{Band::Side::Right, x + 2, u0 + 4 / kTextureWidth}}) {
                const Band::Edge e = band.edge_heights(i, side);
                const float bottom = e.bottom - 3;
                mesh.positions.push_back({ex, bottom, 0});
                mesh.uvs.push_back({u, 1});
                mesh.positions.push_back({ex, e.top, 0});
                // v falls from 1 at the bottom in proportion to the height, so a lower face shows
                // less of the texture instead of squeezing it.
                mesh.uvs.push_back({u, 1 - (e.top - bottom) / kTextureHeight});
            }
            // The vertices are bottom left, top left, bottom right, top right; both triangles run
            // counter-clockwise with y up.
            indices.insert(indices.end(), {v, v + 2, v + 1, v + 1, v + 2, v + 3});
        }
    }
    mesh.normals.assign(mesh.positions.size(), engine::Vec3{0, 0, 1});
    mesh.indices = std::move(indices);
    return mesh;
}

}  // namespace client::cliffs
