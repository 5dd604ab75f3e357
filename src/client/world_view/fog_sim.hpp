// The fog's density grid over the view: targets from the world (section fog, water, drifting
// noise patches, the day factor), stirring by walkers, advection by wind and turbulence,
// relaxing, dissipation and damping inside obstacles, and the one-byte-per-cell image the
// composite samples. Pure functions over plain values; fog_systems drives them each frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/world_view/fog.hpp"
#include "client/world_view/world_materials.hpp"
#include "engine/entity.hpp"
#include "shared/rect.hpp"
#include "shared/world.hpp"

namespace client::fog_sim {

struct CellInfo {
    float source = 0;  // what the section and water ask of the cell before noise and day
    bool obstacle = false;
    bool operator==(const CellInfo&) const = default;
};
struct Velocity {
    float x = 0, y = 0;
    bool operator==(const Velocity&) const = default;
};

// Row-major cells, row 0 the lowest; world cell (i, j) spans [i s, (i + 1) s) x [j s, (j + 1) s).
struct Grid {
    std::vector<float> density;
    std::vector<Velocity> velocity;  // stirred motion, world units per second
    std::vector<CellInfo> info;
    std::vector<float> scratch;  // the step's output, exchanged with density
    std::int32_t first_column = 0, first_row = 0;
    std::uint32_t columns = 0, rows = 0;
    float cell = 0;

    std::size_t size() const { return std::size_t{columns} * rows; }
    float centre_x(std::uint32_t column) const;
    float centre_y(std::uint32_t row) const;
};

// What the world says about fog, rebuilt when the map or the settings change.
struct SectionFog {
    shared::world::Rect rect;
    float fog = 0;
};
struct WorldMasks {
    std::vector<shared::world::GroundShape> water;  // world units
    std::vector<SectionFog> sections;
    std::unordered_set<std::uint64_t> obstacles;  // cell_key(column, row)
    float obstacle_cell = 0;                     // 0: no obstacles yet
    float water_fog = 0;
};
[[nodiscard]] constexpr std::uint64_t cell_key(std::int32_t column, std::int32_t row) {
    return std::uint64_t{static_cast<std::uint32_t>(column)} << 32 | static_cast<std::uint32_t>(row);
}

// A walker this frame: position, smoothed velocity, radius.
struct Stirrer {
    float x = 0, y = 0, vx = 0, vy = 0, radius = 0;
};

// What a cell's target needs besides the cell: the settings, the day factor and the drift.
struct TargetContext {
    const fog::FogSettings& settings;
    float day = 1;
    float drift_x = 0, drift_y = 0;
};

struct StepParams {
    float wind_coupling, local_warp, injection, max_density, dissipation, obstacle_damping, stir_decay;
    static StepParams from(const fog::FogSettings& s) {
        return {s.wind_coupling, s.local_warp, s.injection, s.max_density, s.dissipation, s.obstacle_damping, s.stir_decay};
    }
};

// Smooth lattice noise in [0, 1).
[[nodiscard]] float value_noise(float x, float y);
// The density a cell relaxes toward.
[[nodiscard]] float target_density(const fog::FogSettings& settings, float day, float drift_x, float drift_y, float x,
                                   float y, float source);
// The source and obstacle flag of the world point (x, y).
[[nodiscard]] CellInfo cell_source(const WorldMasks& masks, float x, float y);

// The masks of a world: prop colliders rasterised into cells of max(`cell`, 2), water shapes,
// section rectangles with their fog values.
void rebuild_masks(WorldMasks& masks, const shared::world::WorldMap& world, const fog::FogSettings& settings);
// Every cell's info again from the masks; densities and velocities stay.
void refresh_info(Grid& grid, const WorldMasks& masks);

// Cells a fit may make; a larger rectangle is refused (fit returns false and changes nothing).
inline constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 20;
// Re-fits the grid to the world rectangle with cell size `cell`: cells that stay keep their
// state, new ones start at their target. False when the rectangle needs more than kMaxCells.
bool fit(Grid& grid, const shared::world::Rect& area, float cell, const WorldMasks& masks, const TargetContext& target);
void stir(Grid& grid, std::span<const Stirrer> stirrers, float dt);
// One step (stirring first); nothing without cells or with dt <= 0.
void step(Grid& grid, const StepParams& params, float wind_x, float wind_y, float clock, float dt,
          std::span<const Stirrer> stirrers, const TargetContext& target);
// One byte per cell, row-major: 255 x clamp(density / 2, 0, 1), rounded.
void image_bytes(const Grid& grid, std::vector<std::uint8_t>& out);

// The day-cycle factor at time of day t (0..1) from night, dawn, day and dusk.
[[nodiscard]] float day_factor(const fog::FogSettings& settings, double t);
// The time of day of the world clock: ((unix + offset) / 1200 + 0.35) mod 1.
[[nodiscard]] double time_of_day(double unix_secs, double offset);
// This frame's factor: 1 when heavy; else at the fixed time of day when one is given, else at
// the world clock's; behind the login screen at least `dawn`.
[[nodiscard]] float frame_day_factor(const fog::FogSettings& settings, bool heavy, std::optional<float> fixed_time,
                                     double unix_secs, double offset, bool login_mist);

}  // namespace client::fog_sim

namespace client::fog {

// Resource: the grid, the world masks, the image bytes, the walkers seen last frame and the
// fog's clock (seconds, wrapped at 10000).
struct FogState {
    struct Walker {
        float x = 0, y = 0, vx = 0, vy = 0;
    };
    fog_sim::Grid grid;
    fog_sim::WorldMasks masks;
    std::vector<std::uint8_t> image;
    std::unordered_map<engine::Entity, Walker> walkers;
    float clock = 0;
};

// The composite's fog values for this frame: the seven fog vectors and the exposure (misc.z).
struct CompositeFog {
    render::FogParams fog;
    float exposure = 1;
};
struct FogView {
    float camera_x = 0, camera_y = 0;
    float width = 0, height = 0;  // of the images, pixels
    float zoom = 0;               // shown zoom, pixels per world unit
};
[[nodiscard]] CompositeFog composite_fog(const FogSettings& settings, FogQuality quality,
                                         const std::optional<FogOverride>& override_, const FogState& state,
                                         const FogWind& wind, const FogView& view);

}  // namespace client::fog
