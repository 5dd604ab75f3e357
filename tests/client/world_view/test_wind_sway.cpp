// Wind and plant sway: the wind at midnight of the world clock and its range, the walker memory
// (smoothing, decay, jumps, the frame-time cap, the eight nearest the local player) and the
// values written into every sway material each frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "client/world_view/anim.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/sway.hpp"
#include "client/world_view/wind.hpp"
#include "engine/scene/image.hpp"
#include "shared/movement.hpp"

using namespace client;
using engine::Entity;
using engine::Vec2;
using engine::Vec4;

TEST(Wind, AtMidnightOfTheWorldClockItBlowsAtSpeedNineAlongThePointThreeFiveRadianLine) {
    // Whole days, up to 20000 of them, must all give the midnight wind, so the clock is a double:
    // a float that large would lose whole seconds.
    for (double clock : {0.0, 86'400.0, 86'400.0 * 20'000}) {
        Vec2 v = wind::wind_at(clock);
        EXPECT_NEAR(v.x, 9 * std::cos(0.35f), 1e-3) << clock;
        EXPECT_NEAR(v.y, 9 * std::sin(0.35f), 1e-3) << clock;
    }
    EXPECT_NEAR(wind::wind_at(0).x, 8.46f, 0.01f);
    EXPECT_NEAR(wind::wind_at(0).y, 3.09f, 0.01f);
    float lo = 100, hi = 0;
    // Samples one day every 7 seconds from a large clock value and keeps the slowest and fastest
    // wind.
    for (int s = 0; s < 86'400; s += 7) {
        Vec2 v = wind::wind_at(1.7e9 + s);
        float speed = std::hypot(v.x, v.y);
        lo = std::min(lo, speed), hi = std::max(hi, speed);
    }
    // The extremes are a slow speed between 4 and 14 times a gust factor between 0.65 and 1.35, so
    // 2.6 to 18.9. The 0.01 allows for float rounding.
    EXPECT_GE(lo, 4 * 0.65f - 0.01f);
    EXPECT_LE(hi, 14 * 1.35f + 0.01f);
}

namespace {
using Walkers = std::vector<std::pair<Entity, Vec2>>;
// The memory uses entities only as keys, so made-up ones work without a world.
Entity ent(std::uint32_t i) { return Entity(i, 0); }
}  // namespace

TEST(Sway, AWalkersPushIsSmoothedDecaysWhenItStopsAndVanishesOnAJump) {
    // A slot holds the position in x and y and the smoothed velocity in z and w. The first update
    // only records a position, since a velocity needs two.
    sway::WalkerMemory memory;
    (void)memory.update(Walkers{{ent(1), {0, 0}}}, std::nullopt, 0.1f);
    auto [slots, n] = memory.update(Walkers{{ent(1), {10, 0}}}, std::nullopt, 0.1f);  // 100 units/s
    ASSERT_EQ(n, 1u);
    // A quarter of the new speed is blended in at this frame time: 0.25 * 100 = 25. Standing still
    // then leaves three quarters of it in each frame.
    EXPECT_FLOAT_EQ(slots[0].z, 25.0f);
    float m = 25;
    for (int i = 0; i < 3; ++i) {
        auto [still, k] = memory.update(Walkers{{ent(1), {10, 0}}}, std::nullopt, 0.1f);
        m *= 0.75f;
        EXPECT_FLOAT_EQ(still[0].z, m);
    }
    auto [jump, k] = memory.update(Walkers{{ent(1), {60, 0}}}, std::nullopt, 0.1f);  // 500 units/s
    // The remembered push of about 10.5 is cleared too, while the position follows at once.
    // Otherwise a teleport would bend the plants like a gale.
    EXPECT_EQ(jump[0].z, 0.0f);
    EXPECT_EQ(jump[0].x, 60.0f);
    // Unused slots lie so far away that no plant is near them.
    EXPECT_EQ(jump[1], (Vec4{1'000'000, 1'000'000, 0, 0})) << "empty slot";

    sway::WalkerMemory capped;
    (void)capped.update(Walkers{{ent(2), {0, 0}}}, std::nullopt, 0.5f);
    auto [slow, c] = capped.update(Walkers{{ent(2), {10, 0}}}, std::nullopt, 0.5f);
    // 10 units over the capped 0.1 s are 100 units/s, a quarter of which is 25. The real 0.5 s
    // would give a speed of only 20.
    EXPECT_FLOAT_EQ(slow[0].z, 25.0f) << "a 0.5 s frame counts as 0.1 s";

    sway::WalkerMemory gone;
    (void)gone.update(Walkers{{ent(3), {0, 0}}}, std::nullopt, 0.1f);
    (void)gone.update(Walkers{}, std::nullopt, 0.1f);
    auto [back, b] = gone.update(Walkers{{ent(3), {10, 0}}}, std::nullopt, 0.1f);
    EXPECT_EQ(back[0].z, 0.0f) << "forgotten once absent: it comes back without a velocity";
}

TEST(Sway, TheEightWalkersNearestTheLocalPlayerReachThePlants) {
    Walkers twelve;
    // The walkers are listed from far to near, x = 120 down to 10, so the list's own order cannot
    // pass for the sorted one.
    for (std::uint32_t i = 0; i < 12; ++i) twelve.push_back({ent(i), {static_cast<float>(12 - i) * 10, 0}});
    sway::WalkerMemory memory;
    auto [slots, n] = memory.update(twelve, Vec2{0, 0}, 0.1f);
    EXPECT_EQ(n, 8u);
    // The nearest eight come out as 10 to 80, and those at 90 to 120 are left out.
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(slots[i].x, static_cast<float>(i + 1) * 10);

    sway::WalkerMemory no_player;
    auto [order, m] = no_player.update(twelve, std::nullopt, 0.1f);
    EXPECT_EQ(m, 8u);
    // With no player to measure from, the first eight in the list are taken as they come: 120 down
    // to 50.
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(order[i].x, static_cast<float>(12 - i) * 10) << "query order";
}

TEST(Sway, EveryFrameTheMaterialsGetTheWindTheClockAndTheWalkers) {
    engine::App app;
    // A fixed step makes the clock advance the same amount in every run.
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(100);
    app.add_plugins(sway::SwayPlugin{});
    auto& w = app.world();
    auto& materials = w.resource_mut<engine::Assets<engine::Material>>();
    sway::Plants plants{w.resource_mut<engine::Assets<engine::Mesh>>().add(sway::plant_mesh()), {}};
    for (const auto& k : sway::plant_kinds()) {
        sway::SwayParams params;
        params.tint = k.linear_tint;
        // Only the stiffness and the 8 belong to the material. The two zeros are filled in each
        // frame with the clock and the walker count, which the checks below rely on.
        params.look = {k.stiffness, 8, 0, 0};
        plants.materials.emplace(k.kind, materials.add(sway::sway_material(params, engine::kWhiteImage)));
    }
    w.insert_resource(plants);
    w.resource_mut<wind::Wind>().velocity = {3, -4};
    // The player has no walk animation, so it takes up no slot and only serves as the point
    // distances are measured from.
    w.spawn(player::LocalPlayer{}, shared::Position{0, 0});
    anim::WalkAnim fields;
    fields.frames = {0};
    auto anim = *anim::WalkAnim::make(fields);
    w.spawn(anim, shared::Position{5, 5});
    w.spawn(anim, shared::Position{1, 1});
    w.spawn(shared::Position{0, 0});  // not a walker
    app.update();
    app.update();
    for (const auto& [kind, handle] : w.resource<sway::Plants>().materials) {
        const engine::Material* m = w.resource<engine::Assets<engine::Material>>().get(handle);
        ASSERT_NE(m, nullptr);
        sway::SwayParams p;
        // The sizes must match before the copy, which reads the flat list of vectors back as one
        // `SwayParams`.
        ASSERT_EQ(m->uniforms.size() * sizeof(Vec4), sizeof(p));
        std::memcpy(static_cast<void*>(&p), m->uniforms.data(), sizeof(p));
        EXPECT_EQ(p.look.y, 8.0f);
        EXPECT_GT(p.look.z, 0.0f) << "the clock";
        EXPECT_EQ(p.look.w, 2.0f);
        EXPECT_EQ(p.wind, (Vec4{3, -4, 0, 0}));
        // The walker at (1, 1) was spawned second but comes first. Neither walker moved, so both
        // velocities are zero.
        EXPECT_EQ(p.walkers[0], (Vec4{1, 1, 0, 0})) << "nearest first";
        EXPECT_EQ(p.walkers[1], (Vec4{5, 5, 0, 0}));
        EXPECT_EQ(p.walkers[2].x, 1'000'000.0f);
    }
}
