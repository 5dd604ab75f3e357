// Fire: the generator's stream, emitters per prop kind, the spawn count per frame (and its
// clamp after a stall), the particles' kinds, ranges and the narrowing of flames, the colours by
// age, and the systems stepped in an app: emitting near the camera only, burning out, and a map
// change replacing the emitters while the particles live on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "client/world_view/fire.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/world.hpp"
#include "harness/client_app.hpp"

using namespace client::fire;
using shared::world::PropKind;

// The expected values pin the seed and the shifts. Dropping the low 8 bits leaves 24, which a
// float holds exactly, so dividing by 2^24 can reach 0 but cannot round up to 1.
TEST(Fire, TheGeneratorIsAXorshiftFromAFixedSeed) {
    FireRng rng;
    EXPECT_EQ(rng.state, 0x2545F491u);
    EXPECT_FLOAT_EQ(rng.next(), 14754998.0f / 16777216.0f);  // 0xE124B63A >> 8
    EXPECT_EQ(rng.state, 0xE124B63Au);
    FireRng again;
    (void)again.next();
    // Both generators have now made one draw from the same seed, so their second draws must agree:
    // the stream depends on nothing but the state.
    EXPECT_EQ(rng.next(), again.next());
    for (int i = 0; i < 10000; ++i) {
        float u = rng.next();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(Fire, TorchesAndCampfiresGetEmittersAtTheirFlames) {
    struct Case {
        PropKind kind;
        bool burns;
        engine::Vec2 at;
        float rate;
    };
    // The prop stands at (10, 20), so the flame heights are offsets of 21, 39 and 7 from its base.
    // For kinds that do not burn, the place and rate are fillers that the loop does not compare.
    const Case cases[] = {
        {PropKind::WallTorch, true, {10, 41}, 45},  // picture 24 high: y + 21
        {PropKind::CaveTorch, true, {10, 59}, 45},
        {PropKind::Campfire, true, {10, 27}, 110},
        {PropKind::Lantern, false, {}, 0},
        {PropKind::furniture(shared::world::Furniture::Fireplace), false, {}, 0},
    };
    for (const Case& c : cases) {
        auto placed = emitter_for(c.kind, {10, 20}, 24);
        // This has to come before the skip below; otherwise a torch that wrongly got no emitter
        // would pass unnoticed.
        ASSERT_EQ(placed.has_value(), c.burns) << static_cast<int>(c.kind.variant);
        if (!placed) continue;
        EXPECT_EQ(placed->at, c.at);
        EXPECT_EQ(placed->emitter.rate, c.rate);
        EXPECT_EQ(placed->emitter.depth, 19.0f) << "the prop's own y less 1";
        EXPECT_EQ(placed->emitter.pending, 0.0f);
    }
}

TEST(Fire, ACampfireAtSixtyFramesASecondEmitsOneOrTwoAFrameAndAStallDoesNotFlood) {
    FireEmitter e = kCampfire;
    std::uint32_t total = 0;
    for (int i = 0; i < 60; ++i) {
        // 110 a second is 1.83 a frame. The whole part is emitted and the fraction stays in
        // pending: the first frame gives 1 and keeps 0.83, the second reaches 2.67 and gives 2.
        // Without the carry a second would yield 60 particles instead of about 110.
        std::uint32_t n = due_particles(e, 1.0f / 60);
        EXPECT_TRUE(n == 1 || n == 2) << n;
        total += n;
    }
    EXPECT_NEAR(total, 110, 1);
    EXPECT_LT(e.pending, 1.0f);

    FireEmitter stalled = kCampfire;
    // 0.1 s x 110 = 11. The time beyond the clamp is dropped rather than saved up, as pending
    // staying below 1 shows.
    EXPECT_EQ(due_particles(stalled, 60.0f), 11u) << "a 60 s stall counts as 0.1 s";
    EXPECT_LT(stalled.pending, 1.0f);
    // Time running backwards or not a number emits nothing.
    EXPECT_EQ(due_particles(stalled, -1.0f), 0u);
    EXPECT_EQ(due_particles(stalled, std::nanf("")), 0u);
}

TEST(Fire, ParticlesAreMostlyFlamesThatNarrowWithSomeSparksAndSmoke) {
    FireRng rng;
    // With the prop at y = 0 the emitter's depth is -1, which flames and sparks take over below,
    // while smoke ends up at 1, on the other side of the prop's own 0.
    const FireEmitter e = emitter_for(PropKind::Campfire, {0, 0}, 24)->emitter;
    int counts[3] = {};
    for (int i = 0; i < 20000; ++i) {
        float depth = 0;
        Particle p = make_particle(rng, e, {100, 200}, depth);
        ++counts[static_cast<int>(p.kind)];
        ASSERT_GE(p.phase, 0.0f);
        // The limit lies just above a full turn, 2 pi = 6.283, since the phase is used as an
        // angle.
        ASSERT_LT(p.phase, 6.3f);
        engine::Vec2 off = p.origin - engine::Vec2{100, 200};
        switch (p.kind) {
            case ParticleKind::Flame:
                ASSERT_LE(std::abs(off.x), e.spread);
                // Offset and sideways speed have opposite signs, or one of them is 0; this is what
                // makes the flame narrow as it rises.
                ASSERT_TRUE(off.x * p.velocity.x <= 0) << "drifts toward the middle";
                ASSERT_GE(p.life, 0.15f);
                ASSERT_LT(p.life, 0.8f);
                ASSERT_EQ(p.size, 4);
                ASSERT_EQ(depth, -1);
                break;
            case ParticleKind::Spark:
                ASSERT_GE(p.life, 0.9f);
                ASSERT_LT(p.life, 1.6f);
                ASSERT_GE(p.velocity.y, 1.4f * 42);
                ASSERT_EQ(p.size, 1);
                ASSERT_LE(std::abs(off.x), e.spread / 2);
                ASSERT_GE(off.y, 4);
                ASSERT_EQ(depth, -1);
                break;
            case ParticleKind::Smoke:
                ASSERT_GE(p.life, 1.0f);
                ASSERT_LT(p.life, 1.8f);
                ASSERT_FLOAT_EQ(p.velocity.y, 0.6f * 42);
                ASSERT_EQ(p.size, 5);
                ASSERT_EQ(depth, 1) << "smoke sorts in front";
                break;
        }
    }
    // In 20000 draws chance moves these shares by about 0.0012 and 0.002, so the tolerances are
    // near five times that. The fixed seed also makes each run count the same.
    EXPECT_NEAR(counts[1] / 20000.0, 0.03, 0.006);
    EXPECT_NEAR(counts[2] / 20000.0, 0.09, 0.01);
}

TEST(Fire, ColoursFollowTheParticlesAge) {
    // With a life of 1 the age equals the fraction of life used up, so u can be passed straight
    // in.
    auto flame = [](float u, float size = 4) {
        Particle p;
        p.kind = ParticleKind::Flame;
        p.life = 1;
        p.age = u;
        p.size = size;
        return p;
    };
    struct Case {
        float u;
        engine::Srgba want;
    };
    // The first two cases straddle a colour change: 0.18 itself already belongs to the later
    // colour. The colours are compared exactly, so they must come from fixed steps and not from
    // blending.
    const Case cases[] = {
        {0.179f, {0.95f, 0.78f, 0.42f, 1}}, {0.18f, {0.95f, 0.55f, 0.14f, 1}}, {0.5f, {0.85f, 0.32f, 0.07f, 1}},
        {0.7f, {0.6f, 0.14f, 0.04f, 1}},    {0.9f, {0.35f, 0.12f, 0.06f, 0.6f}},
    };
    for (const Case& c : cases) {
        Look l = look(flame(c.u), 0);
        EXPECT_EQ(l.colour.red, c.want.red) << c.u;
        EXPECT_EQ(l.colour.green, c.want.green) << c.u;
        EXPECT_EQ(l.colour.blue, c.want.blue) << c.u;
        EXPECT_EQ(l.colour.alpha, c.want.alpha) << c.u;
    }
    EXPECT_FLOAT_EQ(look(flame(0.5f), 0).size, 4 * 0.65f);
    // Near the end of its life a flame of size 1 would shrink to a fraction of a unit, so the
    // lower limit takes over.
    EXPECT_EQ(look(flame(0.99f, 1), 0).size, 1.0f) << "never below 1";

    Particle spark;
    spark.kind = ParticleKind::Spark;
    // A life of 2 shows that fading goes by age over life and not by seconds: 0.5 / 2 leaves an
    // alpha of 0.75, where plain seconds would leave 0.5.
    spark.life = 2;
    spark.age = 0.5f;
    EXPECT_FLOAT_EQ(look(spark, 0).colour.alpha, 0.75f);
    spark.phase = -std::numbers::pi_v<float> / 2;  // sin = -1: the twinkle dims it
    EXPECT_FLOAT_EQ(look(spark, 0).colour.alpha, 0.75f * 0.4f);
    EXPECT_EQ(look(spark, 0).sway, 6.0f);

    Particle smoke;
    smoke.kind = ParticleKind::Smoke;
    smoke.life = 1;
    smoke.age = 0.5f;
    smoke.size = 5;
    // Smoke fades while it grows: halfway through, its alpha is 0.5 x 0.35 = 0.175 and its size
    // has gone from 5 to 6.
    Look s = look(smoke, 0);
    EXPECT_FLOAT_EQ(s.colour.alpha, 0.5f * 0.35f);
    EXPECT_FLOAT_EQ(s.size, 6.0f);
}

namespace {
using harness::map_with;
struct FireApp : harness::ClientApp {
    FireApp() : ClientApp(harness::Options::bare(std::chrono::milliseconds(50))) { add_plugins(FirePlugin{}); }
    std::size_t particles() { return count<engine::With<Particle>>(); }
    std::size_t fires() { return count<engine::With<MapFire>>(); }
};
}  // namespace

TEST(Fire, OnlyFiresNearTheCameraEmitAndParticlesOutliveTheirEmitters) {
    FireApp app;
    auto& w = app.world();
    w.insert_resource(map_with({{PropKind::Campfire, {0, 0}}, {PropKind::CaveTorch, {2000, 0}}}));
    app.update();  // emitters spawned, no camera yet
    EXPECT_EQ(app.fires(), 2u);
    EXPECT_EQ(app.particles(), 0u);
    auto camera = w.spawn(client::render::WorldCamera{}, engine::Transform{});
    // Ten updates of 50 ms emit about 55 particles at the campfire. Short-lived flames have burnt
    // out by then, so the check below asks for just over 20.
    for (int i = 0; i < 10; ++i) app.update();
    std::size_t alive = app.particles();
    EXPECT_GT(alive, 20u);
    for (auto [e, t] : w.query<const FireEmitter, const engine::Transform>()) {
        if (t.translation.x > 1000) {
            // A fire that saved up particles while far away would release them all in one burst
            // when the camera arrived.
            EXPECT_EQ(e.pending, 0.0f) << "out of range: no backlog";
        }
    }
    for (auto [p, s, t, key] : w.query<const Particle, const engine::Sprite, const engine::Transform,
                                       const client::render::YSort>()) {
        EXPECT_LT(std::abs(t.translation.x), 30.0f);
        EXPECT_EQ(t.translation.x, std::round(t.translation.x)) << "on whole world units";
        EXPECT_TRUE(key.key == -1 || key.key == 1);
        // A particle made in this update has age 0 and may not have its colour yet, so the added 1
        // exempts it.
        EXPECT_GT(s.color.alpha + (p.age == 0 ? 1 : 0), 0.0f) << "coloured once burning";
    }

    w.insert_resource(map_with({{PropKind::WallTorch, {300, 0}}}));
    // Without a camera the new torch cannot emit, so the particles counted next can only come from
    // the old campfire.
    w.despawn(camera);
    app.update();
    EXPECT_EQ(app.fires(), 1u);
    EXPECT_GT(app.particles(), 0u) << "the old fire's particles burn out on their own";
    // Smoke lives longest, under 1.8 s, so 40 updates of 50 ms outlast whatever was left.
    for (int i = 0; i < 40; ++i) app.update();  // 2 s: past the longest life
    EXPECT_EQ(app.particles(), 0u);
}

TEST(Fire, NothingIsEmittedWithoutExactlyOneWorldCamera) {
    FireApp app;
    auto& w = app.world();
    w.insert_resource(map_with({{PropKind::Campfire, {0, 0}}}));
    w.spawn(client::render::WorldCamera{}, engine::Transform{});
    w.spawn(client::render::WorldCamera{}, engine::Transform{});
    // With a single camera these 0.25 s would have given about 27 particles, so a count of 0 is
    // not just a matter of too little time.
    for (int i = 0; i < 5; ++i) app.update();
    EXPECT_EQ(app.particles(), 0u);
}
