// Fire: each campfire, cave torch and wall torch of the world map gets an invisible emitter that
// throws small square particles (flame, sparks, smoke) that rise, sway, change colour and fade.
// All in update: the emitters are rebuilt when the world map arrives or changes; emitting runs
// before burning so a particle is coloured in the frame after its birth.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/app.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/math.hpp"
#include "shared/enums.hpp"

namespace client::fire {

// Made from a prop of the world map; rebuilt with it.
struct MapFire {};

struct FireEmitter {
    float rate = 0;     // particles per second
    float spread = 0;   // half width of the flame's base
    float size = 0;     // base particle size
    float rise = 0;     // base upward speed
    float depth = 0;    // depth key of its particles
    float pending = 0;  // fractional particles carried between frames
};

enum class ParticleKind : std::uint8_t { Flame, Spark, Smoke };

struct Particle {
    engine::Vec2 origin;    // unrounded spawn position
    engine::Vec2 velocity;  // world units per second
    float age = 0;
    float life = 0;
    float size = 0;
    float phase = 0;  // radians in [0, 6.3)
    ParticleKind kind = ParticleKind::Flame;
};

// Resource: the fires' one generator, a 32-bit xorshift (13, 17, 5) never reseeded, so every
// run shows the same fire for the same frames.
struct FireRng {
    std::uint32_t state = 0x2545F491;
    // Uniform in [0, 1): the new state's top 24 bits.
    float next();
    // a + (b - a) x next()
    float between(float a, float b) { return a + (b - a) * next(); }
};

inline constexpr FireEmitter kTorch{45, 3, 2, 30, 0, 0};
inline constexpr FireEmitter kCampfire{110, 7, 4, 42, 0, 0};

// A frame longer than this (a stall) emits as if it lasted this long.
inline constexpr float kMaxEmitStep = 0.1f;
// Fires farther than this from the camera emit nothing and keep no backlog.
inline constexpr float kEmitRange = 520;

// The emitter of a prop at `at` (its position and preset), none for kinds that do not burn;
// `wall_torch_height` is the wall torch picture's height in world units.
struct PlacedEmitter {
    engine::Vec2 at;
    FireEmitter emitter;
};
[[nodiscard]] std::optional<PlacedEmitter> emitter_for(shared::world::PropKind kind, engine::Vec2 at,
                                                       float wall_torch_height);

// How many particles are due this frame: adds rate x min(dt, kMaxEmitStep) to `pending` and
// takes the whole ones out.
[[nodiscard]] std::uint32_t due_particles(FireEmitter& emitter, float dt);

// One new particle of an emitter at `at`, drawn from the generator; its depth key in `depth`.
[[nodiscard]] Particle make_particle(FireRng& rng, const FireEmitter& emitter, engine::Vec2 at, float& depth);

// A particle's look at run time `t`: sRGB colour with alpha, size, and how far it sways.
struct Look {
    engine::Srgba colour;
    float size = 0;
    float sway = 0;
};
[[nodiscard]] Look look(const Particle& p, float t);

// Creates the generator and the systems.
struct FirePlugin {
    void build(engine::App& app) const;
};

}  // namespace client::fire
