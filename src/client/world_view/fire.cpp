// Sections: generator; emitters; particle birth; particle look; systems; plugin.
#include "client/world_view/fire.hpp"

#include <algorithm>
#include <cmath>

#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/world.hpp"

namespace client::fire {

using engine::Srgba;
using engine::Vec2;
using shared::world::PropKind;

// ---- generator

float FireRng::next() {
    // The seed must not be zero: a zero state passes through all three steps unchanged and would
    // repeat for ever. Any other state never becomes zero, because each step can be undone.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the largest result is
    // just under 1 and never rounds up to it.
    return static_cast<float>(state >> 8) * 0x1p-24f;
}

// ---- emitters

std::optional<PlacedEmitter> emitter_for(PropKind kind, Vec2 at, float wall_torch_height) {
    auto placed = [&](float lift, FireEmitter preset) {
        // Only the drawn origin is lifted; the depth stays with the feet. A cave torch at y 100
        // burns at y 139 with depth 99.
        preset.depth = at.y - 1;  // the prop's own feet, so the fire sorts just in front of it
        preset.pending = 0;
        return PlacedEmitter{{at.x, at.y + lift}, preset};
    };
    switch (kind.variant) {
        case PropKind::WallTorch: return placed(wall_torch_height - 3, kTorch);
        case PropKind::CaveTorch: return placed(39, kTorch);
        case PropKind::Campfire: return placed(7, kCampfire);
        default: return std::nullopt;
    }
}

// The fraction left over carries to the next call, so slow rates still average out. A torch at 45
// a second gains 0.75 per 1/60 s frame: the first call gives 0, the second reaches 1.5, gives 1
// and keeps 0.5.
std::uint32_t due_particles(FireEmitter& emitter, float dt) {
    // A stall would otherwise pour out its whole backlog in one frame; a bad clock adds nothing.
    const float step = dt > 0 ? std::min(dt, kMaxEmitStep) : 0.0f;
    emitter.pending += emitter.rate * step;
    // Written as a negation so that a NaN also returns here and never reaches the integer cast.
    if (!(emitter.pending >= 1)) return 0;
    float whole = std::floor(emitter.pending);
    emitter.pending -= whole;
    return static_cast<std::uint32_t>(whole);
}

// ---- particle birth

Particle make_particle(FireRng& rng, const FireEmitter& e, Vec2 at, float& depth) {
    Particle p;
    Vec2 offset;
    // The draws happen in this order, one statement each, so the stream is the same everywhere.
    const float b = rng.next();
    // One draw picks the kind: 3% sparks, the next 9% smoke, the remaining 88% flame.
    if (b < 0.03f) {
        p.kind = ParticleKind::Spark;
        p.life = rng.between(0.9f, 1.6f);
        p.velocity.x = rng.between(-8, 8);
        p.velocity.y = rng.between(1.4f, 2.0f) * e.rise;
        p.size = 1;
        // The draw minus the spread lies in [-spread, spread); halving it keeps sparks over the
        // middle of the base, within 1.5 units for a torch of spread 3.
        offset.x = (rng.between(0, 2 * e.spread) - e.spread) / 2;
        offset.y = rng.between(4, 8);
        depth = e.depth;
    } else {
        // Drawn before the split because both kinds use it: smoke for its life of 1 to 1.8
        // seconds, flame for its place across the base.
        const float r = rng.next();
        if (b < 0.12f) {
            p.kind = ParticleKind::Smoke;
            p.life = 1 + 0.8f * r;
            p.size = e.size + 1;
            p.velocity.x = rng.between(-3, 3);
            p.velocity.y = 0.6f * e.rise;
            offset.x = (rng.between(0, 2 * e.spread) - e.spread) / 2;
            offset.y = rng.between(4, 8);
            // Two more than the flames' key puts smoke 1 above the prop's feet, so it sorts behind
            // both flames and prop.
            depth = e.depth + 2;
        } else {
            // Born left of centre, a flame drifts right and the reverse: the flame narrows.
            p.kind = ParticleKind::Flame;
            const float a = 2 * r - 1;
            // 1 at the centre and 0 at the rim; squared below, it makes the middle of the fire
            // tallest. At r 0.5 a flame lives 0.65 to 0.8 s without drifting; at r 0 it lives 0.15
            // to 0.3 s and drifts right at 9 units a second.
            const float edge = 1 - std::abs(a);
            p.life = rng.between(0.15f, 0.3f) + 0.5f * edge * edge;
            p.velocity.x = -9 * a;
            p.velocity.y = e.rise * rng.between(0.75f, 1.15f);
            p.size = e.size;
            offset.x = a * e.spread;
            offset.y = rng.between(0, 2);
            depth = e.depth;
        }
    }
    p.phase = 6.3f * rng.next();
    p.origin = at + offset;
    return p;
}

// ---- particle look

Look look(const Particle& p, float t) {
    // Runs from 0 at birth towards 1 at death. The division needs a life above zero; burn removes
    // particles whose age has reached their life before it asks for a look.
    const float u = p.age / p.life;
    switch (p.kind) {
        case ParticleKind::Flame: {
            Srgba c = u < 0.18f   ? Srgba{0.95f, 0.78f, 0.42f, 1.0f}
                      : u < 0.42f ? Srgba{0.95f, 0.55f, 0.14f, 1.0f}
                      : u < 0.66f ? Srgba{0.85f, 0.32f, 0.07f, 1.0f}
                      : u < 0.86f ? Srgba{0.6f, 0.14f, 0.04f, 1.0f}
                                  : Srgba{0.35f, 0.12f, 0.06f, 0.6f};
            // Shrinks towards 30% of the birth size but stays at least 1 unit: a torch flame of
            // size 2 reaches that floor at about u 0.71.
            return {c, std::max((1 - 0.7f * u) * p.size, 1.0f), 1.5f};
        }
        case ParticleKind::Spark: {
            // The sine is above -0.3 for about 60% of each cycle, so a spark is bright longer than
            // dim; the phase keeps sparks from blinking together.
            float twinkle = std::sin(p.phase + 20 * t) > -0.3f ? 1.0f : 0.4f;
            return {{1.0f, 0.7f, 0.25f, (1 - u) * twinkle}, 1, 6};
        }
        case ParticleKind::Smoke: return {{0.3f, 0.28f, 0.27f, (1 - u) * 0.35f}, p.size + 2 * u, 4};
    }
    return {};
}

// ---- systems

namespace {

using engine::Commands;
using engine::Query;
using engine::Res;
using engine::With;

void spawn_emitters(Res<shared::world::WorldMap> world, Query<engine::Entity, With<MapFire>> old, Commands commands) {
    // Particles do not carry MapFire, so those already in the air live out their time when the
    // emitters are replaced.
    for (engine::Entity e : old) commands.entity(e).despawn();
    const float torch = lighting::wall_torch_height();
    for (const auto& prop : world->props)
        if (auto placed = emitter_for(prop.kind, {prop.pos.x, prop.pos.y}, torch))
            commands.spawn(MapFire{}, placed->emitter, engine::Transform::from_xyz(placed->at.x, placed->at.y, 0));
}

void emit(Res<engine::Time> time, engine::ResMut<FireRng> rng,
          Query<const engine::Transform, With<render::WorldCamera>> cameras,
          Query<FireEmitter, const engine::Transform> emitters, Commands commands) {
    // Without exactly one camera there is no point to measure range from; emitters then keep their
    // pending fraction untouched.
    if (cameras.count() != 1) return;
    Vec2 camera;
    for (const engine::Transform& t : cameras) camera = t.translation.xy();
    const float dt = time->delta_secs();
    for (auto [emitter, transform] : emitters) {
        Vec2 at = transform.translation.xy();
        // Clearing the fraction makes a fire that comes back into range start from nothing. The
        // read before the write means zero is stored once, not every frame.
        if (std::hypot(at.x - camera.x, at.y - camera.y) > kEmitRange) {
            if (emitter.read().pending != 0) emitter->pending = 0;
            continue;
        }
        for (std::uint32_t n = due_particles(*emitter, dt); n > 0; --n) {
            float depth = 0;
            Particle p = make_particle(*rng, emitter.read(), at, depth);
            engine::Sprite sprite;
            // Fully transparent until burn first gives it the colour of its age.
            sprite.color = Srgba{0, 0, 0, 0};
            sprite.custom_size = Vec2{p.size, p.size};
            commands.spawn(p, std::move(sprite),
                           engine::Transform::from_xyz(std::round(p.origin.x), std::round(p.origin.y), 0),
                           render::YSort{depth});
        }
    }
}

void burn(Res<engine::Time> time, Query<engine::Entity, Particle, engine::Sprite, engine::Transform> particles,
          Commands commands) {
    const float dt = time->delta_secs();
    const auto t = static_cast<float>(time->elapsed_secs());
    for (auto [e, p, sprite, transform] : particles) {
        p->age += dt;
        const Particle& q = p.read();
        // Checked after ageing and before drawing, so a particle past its life never gets a look
        // with negative alpha.
        if (q.age >= q.life) {
            commands.entity(e).despawn();
            continue;
        }
        Look l = look(q, t);
        float side = std::round(l.size);
        sprite->color = l.colour;
        sprite->custom_size = Vec2{side, side};
        float w = std::sin(7 * t + q.phase);
        float u = q.age / q.life;
        // Computed afresh from the unrounded origin and the age, so rounding to whole units never
        // accumulates. Sway grows with u from zero at birth: a flame halfway through its life
        // moves at most 0.75 units to either side.
        transform->translation.x = std::round(q.origin.x + q.velocity.x * q.age + u * l.sway * w);
        transform->translation.y = std::round(q.origin.y + q.velocity.y * q.age);
    }
}

}  // namespace

void FirePlugin::build(engine::App& app) const {
    using engine::Schedule;
    // Only the rebuild waits for a map change; emit and burn run in every update, so particles go
    // on ageing in between.
    app.init_resource<FireRng>()
        .add_systems(Schedule::Update, engine::systems(spawn_emitters)
                                           .run_if(engine::resource_exists_and_changed<shared::world::WorldMap>))
        .add_systems(Schedule::Update, engine::systems(emit, burn).chain());
}

}  // namespace client::fire
