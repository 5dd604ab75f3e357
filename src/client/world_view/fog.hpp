// The fog's configuration and entry point: the player's quality choice, the 29 tuning values
// of the fog's look (read from and written to data/fog.ron), the TOVEL_FOG strength override,
// the login mist flag and FogPlugin. The grid is in fog_sim, the height stand-ins in fog_height.
//
// FogPlugin: the world masks and the grid step run in Update (they feed this frame's image
// upload); the composite's fog values in PostUpdate after the camera stage, so they match the
// camera position this frame renders with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include "base/result.hpp"
#include "client/common/local_player.hpp"
#include "client/world_view/render.hpp"
#include "engine/app.hpp"
#include "engine/scene/transform.hpp"
#include "shared/data.hpp"
#include "shared/data_pack.hpp"
#include "shared/movement.hpp"

namespace client::fog {

// Resource: the fog quality the player chose; High until the settings say otherwise. The
// declaration order is also the order of the names in the settings file.
enum class FogQuality : std::uint8_t { Off, Low, High };
const shared::data::EnumInfo& ron_enum(const FogQuality*);

// Linear red, green, blue, each 0..1.
struct FogColor {
    float r = 0.64f, g = 0.68f, b = 0.7f;
    bool operator==(const FogColor&) const = default;
};

// Resource and record of the fog file; every field's default is the fog the game ships with.
struct FogSettings {
    float amount = 0.7f;
    FogColor color;
    float exposure = 1.0f;
    float height_min = 4.0f;
    float height_max = 48.0f;
    float wind_coupling = 1.0f;
    float local_warp = 0.8f;
    float injection = 0.35f;
    float max_density = 1.2f;
    float density_power = 1.2f;
    float dissipation = 0.03f;
    float obstacle_damping = 2.5f;
    float water_fog = 0.35f;
    float noise_scale = 220.0f;
    float warp_q = 1.0f;
    float warp_r = 2.4f;
    float detail = 0.8f;
    float patch_scale = 420.0f;
    float cell = 12.0f;
    float volume = 1.35f;
    float scattering = 0.6f;
    float absorption = 0.85f;
    float bleed_radius = 60.0f;
    float stir_radius = 22.0f;
    float stir_decay = 1.5f;
    float night = 0.35f;
    float dawn = 0.85f;
    float day = 0.18f;
    float dusk = 0.4f;
    // Exact comparison: a NaN differs from everything, itself included.
    bool operator==(const FogSettings&) const = default;
};
const shared::data::Record<FogSettings>& ron_record(const FogSettings*);

// The record's fields in declaration order; `number` is null for `color`, the one field that
// is not a single number.
struct FogField {
    std::string_view name;
    float FogSettings::*number;
};
inline constexpr std::size_t kFogFieldCount = 29;
const std::array<FogField, kFogFieldCount>& fog_fields();

// The fog file's text as a record; absent fields take their defaults.
shared::ron::Parsed<FogSettings> parse_fog_file(std::string_view text);

// The fog file's text: a comment line ended by LF, the record one field a line with `newline`
// after each line of it, then a final LF.
std::string fog_file_text(const FogSettings& settings, std::string_view newline = "\n");

// "data/fog.ron" under the assets folder.
std::string fog_file_path();

// Writes the settings to `path` (fog_file_path() in the game) through a temporary file; the
// folder must exist. The error names the file and the cause.
[[nodiscard]] base::Status save_settings(const FogSettings& settings, const std::string& path);

// The settings the game starts with: the fog file of `source` (the pack when there is one), or
// the defaults with a warning naming the file and the cause when it cannot be read or parsed.
struct LoadedSettings {
    FogSettings settings;
    std::optional<std::string> warning;
};
[[nodiscard]] LoadedSettings load_settings(const shared::DataSource& source);

// Resource: seconds added to the local Unix time to give the server's world clock: the
// lighting's clock offset when the lighting runs, else every shared::WorldTime the server sends.
struct DayClock {
    double offset = 0;
};

// Resource: the wind as the fog reads it, world units: its velocity and how far it has carried
// things; copied from the wind module's wind each frame, still without it.
struct FogWind {
    float velocity_x = 0, velocity_y = 0;
    float offset_x = 0, offset_y = 0;
};

// Resource: the mist behind the login screen is on (the login flow sets and clears it).
struct LoginMist {
    bool on = false;
};

// The developer override of the fog's strength. `heavy` also fixes the day factor at 1.
struct FogOverride {
    float strength = 1;
    bool heavy = false;
    bool operator==(const FogOverride&) const = default;
};
// "off" 0, "light" 0.5, "heavy" 1 and heavy, a decimal number itself; anything else none.
[[nodiscard]] std::optional<FogOverride> parse_fog_override(const std::optional<std::string>& value);
// TOVEL_FOG read now through the developer reader (never in a release build).
[[nodiscard]] std::optional<FogOverride> fog_override();

// The fog's opacity in the composite: 0 at Off or before the grid has cells, else `amount`
// times the override's strength.
[[nodiscard]] float fog_opacity(const FogSettings& settings, FogQuality quality, const std::optional<FogOverride>& o,
                                bool grid_has_cells);

// The lookups the world view's systems share; a caller that gets nothing skips its frame.
using LocalPlayers = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;
using WorldCameras = engine::Query<const engine::Transform, engine::With<render::WorldCamera>>;
// The single local player's position; none when there is none or more than one.
[[nodiscard]] std::optional<shared::Position> local_player(const LocalPlayers& players);
// The single world camera's transform; null when there is none or more than one.
[[nodiscard]] const engine::Transform* world_camera(const WorldCameras& cameras);

// Loads the settings, creates the quality (High), the grid and the login mist, registers the
// grid's systems and the composite's fog values, and adds the height-fog and panel plugins.
// Needs the pixel camera's plugin for anything to show.
struct FogPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::fog
