// Sections: noise and targets; world masks; fitting; stirring and stepping; image; day cycle.
#include "client/world_view/fog_sim.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "shared/colliders.hpp"

namespace client::fog_sim {

namespace {

using shared::world::floor_i32;

// Rounds up in float first and then reuses floor_i32 on the whole number, so lower and upper
// bounds turn into integers under the same rule.
std::int32_t ceil_i32(float v) { return floor_i32(std::ceil(v)); }

// clamp that sends NaN to the lower bound.
float clamp_or_low(float v, float lo, float hi) { return v > lo ? std::min(v, hi) : lo; }

// The noise helpers are forced inline: the stepping loop calls four noises a cell every frame.
[[gnu::always_inline]] inline float lattice(std::int32_t a, std::int32_t b) {
    // Unsigned arithmetic wraps, so negative and huge coordinates are well defined here. The
    // result depends on the two coordinates alone, which is what lets neighbouring noise cells
    // agree on the corners they share.
    std::uint32_t h = static_cast<std::uint32_t>(a) * 374761393u + static_cast<std::uint32_t>(b) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    // The top 24 bits: exact in a float and always below 1.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// The slope is 0 at both ends, so the noise shows no crease where one lattice cell meets the next.
// 0.25 becomes 0.15625, and 0.5 stays 0.5.
[[gnu::always_inline]] inline float smooth(float f) { return f * f * (3 - 2 * f); }

}  // namespace

float Grid::centre_x(std::uint32_t column) const {
    // The index is added up in 64 bits, so it cannot overflow near the ends of the 32-bit range.
    // With first column -3 and cell 8, column 0 has its centre at -24 + 4 = -20.
    return static_cast<float>(std::int64_t{first_column} + column) * cell + cell / 2;
}
float Grid::centre_y(std::uint32_t row) const { return static_cast<float>(std::int64_t{first_row} + row) * cell + cell / 2; }

// ---- noise and targets

namespace {
// The lattice cell of v and the position within it; floor(v) + 1 taken as a float, as the
// lattice beyond the integer range saturates.
struct Axis {
    std::int32_t lo, hi;
    float f;
};
[[gnu::always_inline]] inline Axis axis(float v) {
    constexpr float kExact = 8388608.0f;  // below this, floor(v) + 1 is exact and fits
    if (std::fabs(v) < kExact) {
        const std::int32_t lo = floor_i32(v);
        return {lo, lo + 1, v - static_cast<float>(lo)};
    }
    // Floats this large have no fraction left, so f is 0 for finite values. NaN also lands here,
    // because the comparison above fails for it.
    const float fl = std::floor(v);
    return {floor_i32(fl), floor_i32(fl + 1), v - fl};
}

[[gnu::always_inline]] inline float noise(float x, float y) {
    const Axis ax = axis(x), ay = axis(y);
    const float ux = smooth(ax.f), uy = smooth(ay.f);
    const float a = lattice(ax.lo, ay.lo), b = lattice(ax.hi, ay.lo), c = lattice(ax.lo, ay.hi), d = lattice(ax.hi, ay.hi);
    // Blends the four corners: with ux and uy both 0 it gives a, with both 1 it gives d. The
    // result stays within the corner values, up to rounding.
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

[[gnu::always_inline]] inline float target_at(const fog::FogSettings& settings, float day, float drift_x, float drift_y, float x,
                                              float y, float source) {
    // Subtracting the drift makes the pattern travel with it: a patch at x = 0 is found at x = 50
    // once drift_x is 50.
    const float px = (x - drift_x) / settings.patch_scale, py = (y - drift_y) / settings.patch_scale;
    // The weights add up to 1, so n keeps the 0 to 1 range of a single noise. The second layer is
    // 2.3 times finer, and its shift of 11 keeps the two from lining up at the origin.
    const float n = 0.65f * noise(px, py) + 0.35f * noise(2.3f * px + 11, 2.3f * py + 11);
    // The factor runs from 0.2 to 1.5, so a cell with a positive source aims for some fog even
    // where the noise is lowest, in daylight factors above 0. An n of 0.5 gives 0.85.
    return (1.3f * n + 0.2f) * day * source;
}
}  // namespace

float value_noise(float x, float y) { return noise(x, y); }

float target_density(const fog::FogSettings& settings, float day, float drift_x, float drift_y, float x, float y,
                     float source) {
    return target_at(settings, day, drift_x, drift_y, x, y, source);
}

CellInfo cell_source(const WorldMasks& masks, float x, float y) {
    float f = 0;
    // The first section that contains the point decides. Edges are inclusive, so a point on a
    // shared border belongs to the earlier section; outside them all the fog is 0.
    for (const SectionFog& s : masks.sections)
        if (x >= s.rect.min.x && x <= s.rect.max.x && y >= s.rect.min.y && y <= s.rect.max.y) {
            f = s.fog;
            break;
        }
    float wet = 0;
    // Full at a signed distance of 0 or more, falling to nothing at -64: a distance of -32 gives
    // 0.5. Overlapping water takes the strongest value and does not add up.
    for (const auto& shape : masks.water)
        wet = std::max(wet, clamp_or_low((shared::world::signed_distance(shape, x, y) + 64) / 64, 0, 1));
    // The lookup must divide by the cell size the obstacle set was built with, which need not be
    // the grid's. A size of 0 means no obstacles and avoids the division.
    const float c = masks.obstacle_cell;
    const bool obstacle = c > 0 && masks.obstacles.contains(cell_key(floor_i32(x / c), floor_i32(y / c)));
    // The floor of 0.3 lets water carry fog in a section that has none: with f 0, wet 1 and
    // water_fog 1 the source is 0.3, with f 0.5 it is 1.
    return {f + std::max(f, 0.3f) * wet * masks.water_fog, obstacle};
}

// ---- world masks

void rebuild_masks(WorldMasks& masks, const shared::world::WorldMap& world, const fog::FogSettings& settings) {
    const float c = std::max(settings.cell, 2.0f);
    masks.obstacles.clear();
    // A collider this many cells across is not a prop's: a broken map, not worth a stall.
    constexpr std::int64_t kMaxColliderCells = std::int64_t{1} << 16;
    for (const auto& prop : world.props) {
        for (const auto& r : shared::world::prop_colliders(prop.kind)) {
            // The first cell is rounded down, the last is the one before the rounded-up edge. With
            // c 8, a collider from 3 to 16 covers cells 0 and 1 and does not claim cell 2, which
            // it merely touches. The max with the first cell keeps a collider of no width at one
            // cell.
            const std::int32_t x0 = floor_i32((prop.pos.x + r.min.x) / c), y0 = floor_i32((prop.pos.y + r.min.y) / c);
            const std::int32_t x1 = std::max(ceil_i32((prop.pos.x + r.max.x) / c) - 1, x0);
            const std::int32_t y1 = std::max(ceil_i32((prop.pos.y + r.max.y) / c) - 1, y0);
            if ((std::int64_t{x1} - x0 + 1) * (std::int64_t{y1} - y0 + 1) > kMaxColliderCells) continue;
            // 64-bit counters, so a last cell at the 32-bit maximum still ends the loop.
            for (std::int64_t j = y0; j <= y1; ++j)
                for (std::int64_t i = x0; i <= x1; ++i)
                    masks.obstacles.insert(cell_key(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)));
        }
    }
    masks.obstacle_cell = c;
    masks.water.clear();
    for (const auto& shape : world.shapes)
        if (shape.kind == shared::world::GroundKind::Water) masks.water.push_back(shape);
    masks.sections.clear();
    for (const auto& s : world.sections) masks.sections.push_back({s.rect, s.fog});
    // Copied here so that cell_source needs the masks alone. A changed setting reaches the grid's
    // cells only after a rebuild followed by refresh_info.
    masks.water_fog = settings.water_fog;
}

// Recomputes the cached source and obstacle flag, leaving density and velocity as they are. Needed
// after rebuild_masks, because fit copies the old info for cells it keeps.
void refresh_info(Grid& grid, const WorldMasks& masks) {
    for (std::uint32_t row = 0; row < grid.rows; ++row)
        for (std::uint32_t col = 0; col < grid.columns; ++col)
            grid.info[std::size_t{row} * grid.columns + col] = cell_source(masks, grid.centre_x(col), grid.centre_y(row));
}

// ---- fitting

bool fit(Grid& grid, const shared::world::Rect& area, float cell, const WorldMasks& masks, const TargetContext& target) {
    // Cell indices count from the world origin, not from the area's corner, so a moved area shifts
    // the grid by whole cells and kept values need no resampling.
    const std::int32_t x0 = floor_i32(area.min.x / cell), y0 = floor_i32(area.min.y / cell);
    const std::int32_t x1 = ceil_i32(area.max.x / cell), y1 = ceil_i32(area.max.y / cell);
    // An empty area still gets one column and one row. Each count fits in 32 bits, so their
    // product cannot overflow the 64-bit type; too many cells return false with the grid
    // untouched.
    const auto columns = static_cast<std::uint64_t>(std::max<std::int64_t>(std::int64_t{x1} - x0, 1));
    const auto rows = static_cast<std::uint64_t>(std::max<std::int64_t>(std::int64_t{y1} - y0, 1));
    if (columns * rows > kMaxCells) return false;
    if (x0 == grid.first_column && y0 == grid.first_row && columns == grid.columns && rows == grid.rows &&
        cell == grid.cell)
        return true;

    Grid next;
    next.first_column = x0;
    next.first_row = y0;
    next.columns = static_cast<std::uint32_t>(columns);
    next.rows = static_cast<std::uint32_t>(rows);
    next.cell = cell;
    const std::size_t n = next.size();
    next.density.resize(n);
    next.velocity.resize(n);
    next.info.resize(n);
    next.scratch.assign(n, 0.0f);
    // With another cell size the same index means another place, so nothing is carried over and
    // the whole grid is seeded afresh.
    const bool same_cell = cell == grid.cell && grid.columns > 0;
    for (std::uint32_t row = 0; row < next.rows; ++row) {
        // Turns the new row into the old grid's row: if the grid started at row 8 and now starts
        // at 10, new row 0 is old row 2. Negative results or ones past the end are newly covered
        // ground.
        const std::int64_t old_row = std::int64_t{y0} + row - grid.first_row;
        for (std::uint32_t col = 0; col < next.columns; ++col) {
            const std::size_t at = std::size_t{row} * next.columns + col;
            const std::int64_t old_col = std::int64_t{x0} + col - grid.first_column;
            if (same_cell && old_row >= 0 && old_row < grid.rows && old_col >= 0 && old_col < grid.columns) {
                const auto from = static_cast<std::size_t>(old_row) * grid.columns + static_cast<std::size_t>(old_col);
                next.density[at] = grid.density[from];
                next.velocity[at] = grid.velocity[from];
                next.info[at] = grid.info[from];
                continue;
            }
            const float x = next.centre_x(col), y = next.centre_y(row);
            next.info[at] = cell_source(masks, x, y);
            // New cells start at their target density, so ground coming into the area is already
            // foggy instead of filling up from zero.
            next.density[at] = target_density(target.settings, target.day, target.drift_x, target.drift_y, x, y,
                                              next.info[at].source);
        }
    }
    grid = std::move(next);
    return true;
}

// ---- stirring and stepping

void stir(Grid& grid, std::span<const Stirrer> stirrers, float dt) {
    const float s = grid.cell;
    for (const Stirrer& st : stirrers) {
        const float speed = std::hypot(st.vx, st.vy);
        // Written as a negation so that a NaN speed is skipped along with speeds below 1.
        if (!(speed >= 1)) continue;
        const std::int64_t r = ceil_i32(st.radius / s);
        const std::int64_t cx = std::int64_t{floor_i32(st.x / s)} - grid.first_column;
        const std::int64_t cy = std::int64_t{floor_i32(st.y / s)} - grid.first_row;
        // Clips the square around the stirrer to the grid. One that is wholly outside leaves an
        // empty range, and the loops do not run.
        const std::int64_t r0 = std::max<std::int64_t>(cy - r, 0), r1 = std::min<std::int64_t>(cy + r, std::int64_t{grid.rows} - 1);
        const std::int64_t c0 = std::max<std::int64_t>(cx - r, 0), c1 = std::min<std::int64_t>(cx + r, std::int64_t{grid.columns} - 1);
        const float push = std::min(4 * dt, 1.0f);
        // At speed 60 or more the centre loses half its density per second: with dt 0.1 the factor
        // there is 0.95.
        const float thin = std::min(speed / 60, 1.0f) * 0.5f * dt;
        for (std::int64_t row = r0; row <= r1; ++row)
            for (std::int64_t col = c0; col <= c1; ++col) {
                const auto c = static_cast<std::uint32_t>(col), rw = static_cast<std::uint32_t>(row);
                // 1 at the stirrer and 0 at its radius, which drops the square's corners. A radius
                // of 0 gives minus infinity or NaN, and the test below skips both.
                const float w = 1 - std::hypot(grid.centre_x(c) - st.x, grid.centre_y(rw) - st.y) / st.radius;
                if (!(w > 0)) continue;
                const std::size_t at = std::size_t{rw} * grid.columns + c;
                grid.velocity[at].x += w * st.vx * push;
                grid.velocity[at].y += w * st.vy * push;
                grid.density[at] *= 1 - std::min(w * thin, 1.0f);
            }
    }
}

void step(Grid& grid, const StepParams& p, float wind_x, float wind_y, float clock, float dt,
          std::span<const Stirrer> stirrers, const TargetContext& target) {
    // An empty grid must stop here, since columns - 1 and rows - 1 below would wrap around.
    if (grid.size() == 0 || !(dt > 0)) return;
    // Stirring comes first, so a push already moves the fog in this step.
    stir(grid, stirrers, dt);
    // Exponential, so two half steps fade the velocity as much as one whole step. The linear
    // factors below are held within 0 to 1 instead, so a long frame cannot overshoot.
    const float decay = std::exp(-p.stir_decay * dt);
    const float wind = std::hypot(wind_x, wind_y);
    const float relax = std::min(p.injection * dt, 1.0f);
    const float keep = std::max(1 - p.dissipation * dt, 0.0f);
    const float damp = std::max(1 - p.obstacle_damping * dt, 0.0f);
    const float hi = std::max(p.max_density, 0.0f);
    const float last_col = static_cast<float>(grid.columns - 1), last_row = static_cast<float>(grid.rows - 1);
    const float turn = 0.05f * clock;
    const float s = grid.cell;
    const auto& d = grid.density;
    for (std::uint32_t row = 0; row < grid.rows; ++row) {
        const float y = grid.centre_y(row);
        for (std::uint32_t col = 0; col < grid.columns; ++col) {
            const std::size_t at = std::size_t{row} * grid.columns + col;
            const float x = grid.centre_x(col);
            // Centred on 0 and doubled below, the noise bends the wind by up to its own speed
            // times local_warp; without wind there is no warp.
            const float nx = noise(x / 160 + turn, y / 160 + 3.1f) - 0.5f;
            const float ny = noise(x / 160 + 7.7f, y / 160 + turn) - 0.5f;
            Velocity& v = grid.velocity[at];
            // The shift in cells for this step: wind 40 with coupling 1, no warp or stirring, dt
            // 0.1 and cell 8 gives 0.5.
            const float dx = (v.x + (2 * nx * wind * p.local_warp + wind_x) * p.wind_coupling) * dt / s;
            const float dy = (v.y + (2 * ny * wind * p.local_warp + wind_y) * p.wind_coupling) * dt / s;
            // Looks back to where the fog came from. Positions outside the grid take the edge
            // cell, and NaN becomes 0, so the conversion to an unsigned index is always in range.
            const float sx = clamp_or_low(static_cast<float>(col) - dx, 0, last_col);
            const float sy = clamp_or_low(static_cast<float>(row) - dy, 0, last_row);
            const auto i0 = static_cast<std::uint32_t>(sx), j0 = static_cast<std::uint32_t>(sy);
            const std::uint32_t i1 = std::min(i0 + 1, grid.columns - 1), j1 = std::min(j0 + 1, grid.rows - 1);
            const float tx = sx - static_cast<float>(i0), ty = sy - static_cast<float>(j0);
            const std::size_t r0 = std::size_t{j0} * grid.columns, r1 = std::size_t{j1} * grid.columns;
            // Reads the old densities while results go to scratch, so no cell sees a neighbour
            // that has already been stepped.
            const float low = d[r0 + i0] + (d[r0 + i1] - d[r0 + i0]) * tx;
            const float high = d[r1 + i0] + (d[r1 + i1] - d[r1 + i0]) * tx;
            const float sampled = low + (high - low) * ty;
            const CellInfo& info = grid.info[at];
            const float aim = target_at(target.settings, target.day, target.drift_x, target.drift_y, x, y, info.source);
            // Moves towards the target, then dissipates: sampled 0.4, aim 1, relax 0.1 and keep
            // 0.9 give 0.46 * 0.9 = 0.414. With dissipation on, the fog therefore settles below
            // its target.
            float next = ((aim - sampled) * relax + sampled) * keep;
            if (info.obstacle) next *= damp;
            grid.scratch[at] = clamp_or_low(next, 0, hi);
            v.x *= decay;
            v.y *= decay;
        }
    }
    // Swapping allocates nothing and leaves the old densities in scratch to be overwritten. Both
    // vectors must have the same size, which fit sees to.
    std::swap(grid.density, grid.scratch);
}

// ---- image

void image_bytes(const Grid& grid, std::vector<std::uint8_t>& out) {
    out.resize(grid.density.size());
    // Density 0 to 2 maps to 0 to 255, so 1 becomes 128 and anything denser than 2 stays at 255.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::lround(255.0f * clamp_or_low(grid.density[i] / 2, 0, 1)));
}

// ---- day cycle

float day_factor(const fog::FogSettings& s, double t) {
    // Pairs of equal values hold night and day level; between the others the factor eases. At
    // 0.325, midway from 0.27 to 0.38, it is halfway between dawn and day. The times must rise
    // strictly, as their difference is a divisor.
    const std::array<std::pair<double, float>, 8> keys{{{0.0, s.night},
                                                        {0.2, s.night},
                                                        {0.27, s.dawn},
                                                        {0.38, s.day},
                                                        {0.7, s.day},
                                                        {0.8, s.dusk},
                                                        {0.9, s.night},
                                                        {1.0, s.night}}};
    // Stays at the last key for a time of 1 or later, where the clamp below yields the night
    // value.
    std::size_t upper = keys.size() - 1;
    for (std::size_t k = 1; k < keys.size(); ++k)
        if (keys[k].first > t) {
            upper = k;
            break;
        }
    const auto& [t0, f0] = keys[upper - 1];
    const auto& [t1, f1] = keys[upper];
    const double f = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
    return static_cast<float>(f0 + (f1 - f0) * (f * f * (3 - 2 * f)));
}

double time_of_day(double unix_secs, double offset) {
    // A day lasts 1200 seconds and a sum of 0 falls at 0.35; 300 seconds later it is 0.6.
    const double t = std::fmod((unix_secs + offset) / 1200 + 0.35, 1.0);
    // fmod keeps the sign of its input, so a negative time such as -0.25 is moved to 0.75.
    return t < 0 ? t + 1 : t;
}

float frame_day_factor(const fog::FogSettings& settings, bool heavy, std::optional<float> fixed_time, double unix_secs,
                       double offset, bool login_mist) {
    // Heavy fog ignores the clock and even a fixed time. The login mist below only raises the
    // factor to at least the dawn value.
    if (heavy) return 1;
    const double t = fixed_time ? double{*fixed_time} : time_of_day(unix_secs, offset);
    const float factor = day_factor(settings, t);
    return login_mist ? std::max(factor, settings.dawn) : factor;
}

}  // namespace client::fog_sim

namespace client::fog {

CompositeFog composite_fog(const FogSettings& s, FogQuality quality, const std::optional<FogOverride>& override_,
                           const FogState& state, const FogWind& wind, const FogView& view) {
    const fog_sim::Grid& g = state.grid;
    // Keeps a zoom of 0 from dividing by zero. The view size is in world units: a width of 1280 at
    // zoom 2 covers 640.
    const float scale = std::max(view.zoom, 0.01f);
    const float cell = g.cell;
    const bool high = quality == FogQuality::High;
    CompositeFog out;
    out.exposure = s.exposure;
    out.fog.view = {view.camera_x, view.camera_y, view.width / scale, view.height / scale};
    out.fog.grid = {static_cast<float>(g.first_column) * cell, static_cast<float>(g.first_row) * cell,
                    static_cast<float>(g.columns) * cell, static_cast<float>(g.rows) * cell};
    out.fog.color = {s.color.r, s.color.g, s.color.b, fog_opacity(s, quality, override_, g.columns > 0)};
    out.fog.shape = {std::max(s.noise_scale, 1.0f), s.warp_q, s.warp_r, s.density_power};
    out.fog.drift = {wind.offset_x, wind.offset_y, state.clock, s.detail};
    // The upper height stays at least 0.1 above the lower, so the span between them is never zero
    // or negative.
    out.fog.height = {s.height_min, std::max(s.height_max, s.height_min + 0.1f), high ? 1.0f : 0.0f, high ? 4.0f : 2.0f};
    out.fog.light = {s.scattering, s.absorption, s.bleed_radius, high ? 1.0f : 0.0f};
    return out;
}

}  // namespace client::fog
