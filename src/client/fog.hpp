// The fog's configuration: the player's quality choice and the 29 tuning values of the fog's
// look, read from and written to the fog file data/fog.ron.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shared/data.hpp"

namespace client::fog {

// Resource: the fog quality the player chose; High until the settings say otherwise. The
// declaration order is also the order of the names in the settings file.
enum class FogQuality : std::uint8_t { Off, Low, High };
const shared::data::EnumInfo& ron_enum(const FogQuality*);

// Resource: the mist behind the login screen is on; the login turns it on while its screen is up
// and off when play begins.
struct LoginMist {
    bool on = false;
};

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

}  // namespace client::fog
