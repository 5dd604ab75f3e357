// Lighting and the day cycle: the server's world clock, the ambient colour of the time of day
// (darkened in dark map sections) written into the composite material, and the light sources
// drawn only into the light image: the map's torches, fires, windows and crystals, and a glow
// following the local player. All systems run in update; the map lights are rebuilt there
// whenever the world map arrives or changes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/enums.hpp"

namespace client::lighting {

// Resource: seconds added to the local Unix time to give the server's world clock.
struct ClockOffset {
    double seconds = 0.0;
};

// Component of every light entity: the half size of its quad, and how deeply its size flickers.
struct LightSource {
    float radius = 0;
    float flicker = 0;
};
// Made from a prop of the world map; rebuilt with it.
struct MapLight {};
// A crystal's light: the index of its prop in the world map's prop list.
struct CrystalLight {
    std::uint32_t prop = 0;
};
// The one light following the local player.
struct PlayerGlow {};

// Resource: the one material every light draws with, made on first use.
struct LightMaterial {
    engine::Handle<engine::Material> material;
};
// The shared light material: `shared`'s, or a new one added to `materials` (and kept in `shared`)
// when it has none yet or it was removed.
[[nodiscard]] engine::Handle<engine::Material> light_material_of(LightMaterial& shared, engine::Assets<engine::Material>& materials);

// The parts of one light entity, for the caller to spawn with its own markers.
struct LightBundle {
    LightSource source;
    engine::Sprite sprite;
    engine::SpriteMaterial material;
    engine::Transform transform;
    engine::RenderLayers layers;
};
// A white sprite 2 x radius on a side at (x, y) on the light layer, drawn by `material` (the
// shared light material) with `colour` (its alpha ignored) in linear RGB and `intensity` as its
// fourth parameter. Adds nothing to any store: despawning the entity is all it takes.
[[nodiscard]] LightBundle light_bundle(engine::Handle<engine::Material> material, engine::Srgba colour, float intensity,
                                       float radius, float flicker, float x, float y);

// ---- the day

inline constexpr double kDaySecs = 1200.0;

// The fraction of the game day (0 midnight): the override when given, else
// ((unix_time + offset) / 1200 + 0.35) mod 1, negative for a clock before the epoch.
[[nodiscard]] float day_fraction(double unix_time, double offset, std::optional<float> override_fraction);
// The day fraction now: TOVEL_TIME (developer builds) or the clock with `offset`.
[[nodiscard]] float day_fraction_now(double offset);

// Ambient light at day fraction `g` with section brightness `h` (1 outdoors): linear rgb that
// multiplies the world, and in w how strongly light sources add.
[[nodiscard]] engine::Vec4 ambient_at(float g, float h);

// The section brightness one frame later: jumps to a target more than 0.6 away (and starts
// there), else closes min(1.5 x frame seconds, 1) of the gap.
[[nodiscard]] float smooth_brightness(std::optional<float> smoothed, float target, float frame_secs);

// ---- map lights

// One light a prop casts: offset from the prop, sRGB colour, intensity, radius, flicker.
struct PropLight {
    engine::Vec2 offset;
    engine::Srgba colour;
    float intensity = 0, radius = 0, flicker = 0;
};
// The lights of one prop kind; none for kinds that cast no light. `wall_torch_height` is the
// wall torch picture's height in world units.
[[nodiscard]] std::vector<PropLight> prop_lights(shared::world::PropKind kind, float wall_torch_height);
// The wall torch picture's height: half its PNG's pixel height, 24 when it cannot be read.
[[nodiscard]] float wall_torch_height();

// A flickering light's scale at run time `t`, for a light with per-light phase `phase`.
[[nodiscard]] float flicker_scale(float t, float phase, float depth);

// The material plugin's part (light materials are plain engine materials), the clock offset,
// the player's glow at start-up and the update systems.
struct LightingPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::lighting
