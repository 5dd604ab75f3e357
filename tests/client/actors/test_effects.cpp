// Combat effects: impacts and sparks, arrows, lunges, the shake, the level-up burst and corpses.
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/actors/player_input.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "net/entity_map.hpp"

namespace {

using namespace client::effects;
using shared::combat::MobKind;
using shared::combat::Weapon;

// The shape must depend on nothing but the spark's number and the seed. Two calls with the same
// pair are therefore compared exactly, and any hidden random state would break that.
TEST(Sparks, ABurstOfOneSeedAlwaysHasTheSameShapeWithEveryThirdSparkLarger) {
    for (std::uint32_t i = 0; i < 8; ++i) {
        const SparkShape a = spark_shape(i, 42), b = spark_shape(i, 42);
        EXPECT_EQ(a.vel, b.vel);
        EXPECT_FLOAT_EQ(a.size, i % 3 == 0 ? 2.0f : 1.0f) << i;
        // The velocity carries an extra 30 upward on top of the outward throw, so that is taken
        // off before the speed is measured. The speeds step by 14 from 40 to 96: with seed 42,
        // spark 0 has 42 % 5 = 2 and flies at 68, spark 1 has 49 % 5 = 4 and flies at 96, and
        // spark 4 has 70 % 5 = 0 and flies at 40.
        const float speed = std::hypot(a.vel.x, a.vel.y - 30);
        EXPECT_NEAR(speed, 40 + 14 * ((42 + 7 * i) % 5), 1e-3) << i;
    }
    EXPECT_NE(spark_shape(1, 42).vel, spark_shape(1, 43).vel);
}

// The pose is a function of the direction, the whole reach and the distance flown so far. A reach
// of 100 peaks at 18. The same share of 300 would be 54, so the second line shows the cap of 30 at
// work. The angle has to change sign between the two halves of the flight, because the arrow
// points along its arc.
TEST(Arrows, TheArcPeaksHalfwayAtAFifthOfTheReachUpTo30) {
    EXPECT_NEAR(arrow_pose({1, 0}, 100, 50).lift, 18, 1e-4);
    EXPECT_NEAR(arrow_pose({1, 0}, 300, 150).lift, 30, 1e-4);
    EXPECT_NEAR(arrow_pose({1, 0}, 100, 0).lift, 0, 1e-4);
    EXPECT_GT(arrow_pose({1, 0}, 100, 10).angle, 0);  // nose up on the way out
    EXPECT_LT(arrow_pose({1, 0}, 100, 90).angle, 0);  // and down on the way in
}

TEST(Effects, TheWeaponImpactShowsItsSecondCellAfterAbout70Ms) {
    // The cell follows from age times rate, rounded down and held to the last one. At 14 cells a
    // second a cell lasts 1/14 = 0.0714 s: 0.07 * 14 = 0.98 is still the first, 0.072 * 14 = 1.008
    // is the second, and 0.159 * 14 = 2.2 would run past the two cells without the hold.
    Effect e{{2, 3}, 14, 0, 0.16f, 0};
    EXPECT_EQ(effect_cell(e), 2u);
    e.age = 0.07f;
    EXPECT_EQ(effect_cell(e), 2u);
    e.age = 0.072f;
    EXPECT_EQ(effect_cell(e), 3u);
    e.age = 0.159f;
    EXPECT_EQ(effect_cell(e), 3u);  // the last cell holds
}

TEST(Shake, LeftAndRightOnAlternateStepsAndUpOnEveryThird) {
    struct Case {
        double t;
        // Steps are a sixtieth of a second long. The times after zero sit in the middle of a step,
        // so rounding at a boundary cannot move a case into its neighbour. Step 3 is odd and a
        // multiple of three, giving left and up; step 6 is even and a multiple of three, giving
        // right and up again.
        shared::Vec2 want;
    } cases[] = {{0.0, {1, 1}}, {1.5 / 60, {-1, 0}}, {2.5 / 60, {1, 0}}, {3.5 / 60, {-1, 1}}, {6.5 / 60, {1, 1}}};
    for (const Case& c : cases) EXPECT_EQ(shake_offset(c.t), c.want) << c.t;
    // A lunge starts from rest and is 5 units out along its direction at 0.07 s. Without a monster
    // kind the impact height falls back to 18.
    EXPECT_EQ(lunge_offset({1, 0}, 0.07f), (shared::Vec2{5, 0}));
    EXPECT_EQ(lunge_offset({0, -1}, 0.0f), (shared::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(impact_height(MobKind::CaveTroll), 28);
    EXPECT_FLOAT_EQ(impact_height(std::nullopt), 18);
}

// Each update advances the clock by 10 ms, so the frame counts in these tests are hundredths of a
// second. SetUp runs no frame: start-up happens in a test's first update, which is why most tests
// begin with an empty one before they write messages or spawn anything.
struct EffectsTest : testing::Test {
    actors_app::ClientApp app{std::chrono::milliseconds(10)};
    engine::Entity camera;
    void SetUp() override {
        app.insert_resource(client::player::BotScript{});
        // The draw phases are put in a fixed order here. Without the chain, whether bodies, camera
        // or overlays go first within a frame would be left to the scheduler.
        app.configure_sets(engine::Schedule::PostUpdate,
                           engine::sets(client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera,
                                        client::render::DrawPhase::Overlays)
                               .chain());
        app.add_plugins(client::anim::AnimPlugin{}, client::player::PlayerPlugin{}, EffectsPlugin{});
        camera = app.world().spawn(client::render::WorldCamera{}, engine::Transform{});
    }
    template <class C>
    std::size_t count() {
        return app.world().query<engine::Entity, engine::With<C>>().count();
    }
};

TEST_F(EffectsTest, AHitShowsAnImpactWithSparksAHealASparkleAndADeathNothing) {
    // The slime stands at y = 50 and the effect is expected at 58, so its own impact height is 8
    // and not the fallback of 18.
    const engine::Entity mob = app.world().spawn(shared::Position{50, 50}, MobKind::Slime);
    app.world().write_message(CombatFx{std::nullopt, mob, 5, CombatEventKind::Hit, Weapon::Sword, false});
    app.update();  // the sheet's start-up came first: the message is shown at once
    EXPECT_EQ(count<Effect>(), 1u);
    EXPECT_EQ(count<Spark>(), 8u);
    // The count above makes sure there is one effect to look at; with none, this loop would pass
    // without checking anything.
    for (auto [effect, transform] : app.world().query<const Effect, const engine::Transform>()) {
        EXPECT_EQ(effect.frames, (std::vector<std::uint32_t>{2, 3}));
        EXPECT_FLOAT_EQ(transform.translation.y, 58);  // a slime's impact height
    }
    app.world().write_message(CombatFx{std::nullopt, mob, 5, CombatEventKind::Death, std::nullopt, false});
    // The death and the heal are sent in the same frame, 10 ms after the hit. The first impact is
    // still showing then, so the total of two leaves room for just one of these messages to have
    // added an effect.
    app.world().write_message(CombatFx{std::nullopt, mob, 5, CombatEventKind::Heal, std::nullopt, false});
    app.update();
    EXPECT_EQ(count<Effect>(), 2u);  // the impact and the heal; the death adds nothing
    // Seventy frames are 0.7 s, enough for the impact, the sparkle and the sparks to end and
    // remove their own entities.
    for (int i = 0; i < 70; ++i) app.update();
    EXPECT_EQ(count<Effect>(), 0u);
    EXPECT_EQ(count<Spark>(), 0u);
}

TEST_F(EffectsTest, AMonsterHittingTheLocalPlayerLungesAndShakesTheCameraUntilTheTimeRunsOut) {
    app.update();
    const engine::Entity me = app.spawn_local_player({100, 100});
    // The wolf stands 20 units to the left of the player, so the lunge must point right, towards
    // the target, as a unit vector.
    const engine::Entity mob = app.world().spawn(shared::Position{80, 100}, MobKind::Wolf, engine::Transform{});
    app.update();
    app.world().get_mut<engine::Transform>(camera)->translation = {0, 0, 0};
    app.world().write_message(CombatFx{mob, me, 5, CombatEventKind::Hit, std::nullopt, false});
    app.update();
    EXPECT_NEAR(app.world().resource<Shake>().remaining, 0.17f, 1e-4);  // set to 0.18, one frame shaken
    ASSERT_NE(app.world().get<Lunge>(mob), nullptr);
    EXPECT_EQ(app.world().get<Lunge>(mob)->dir, (shared::Vec2{1, 0}));
    // Thirty frames are 0.3 s, well past the 0.18 s of the shake. The time is taken off a whole
    // frame at a time and may end slightly below zero, hence the comparison with "at most" zero.
    for (int i = 0; i < 30; ++i) app.update();
    EXPECT_EQ(app.world().get<Lunge>(mob), nullptr);
    EXPECT_LE(app.world().resource<Shake>().remaining, 0);
}

// The message queue alone would lose these hits, since it drops old messages after a short while.
// The plugin has to take them out and keep them itself until the sheet exists, then show them in
// the next frame.
TEST(EffectsSheet, MessagesWrittenBeforeTheSheetExistsWaitForIt) {
    actors_app::ClientApp bare{std::chrono::milliseconds(10)};
    bare.configure_sets(engine::Schedule::PostUpdate, engine::sets(client::render::DrawPhase::Bodies,
                                                                   client::render::DrawPhase::Camera).chain());
    bare.insert_resource(client::player::BotScript{});
    bare.add_plugins(client::anim::AnimPlugin{}, client::player::PlayerPlugin{}, EffectsPlugin{});
    // The sheet is taken away again as soon as it is made.
    bare.add_systems(engine::Schedule::Startup, [](engine::Commands c) { c.remove_resource<FxAtlas>(); });
    const engine::Entity mob = bare.world().spawn(shared::Position{0, 0});
    bare.update();
    // This guards the set-up: if the sheet were still there, the hit would be shown at once and
    // the test would prove nothing about waiting.
    ASSERT_FALSE(bare.world().has_resource<FxAtlas>());
    bare.world().write_message(CombatFx{std::nullopt, mob, 1, CombatEventKind::Hit, std::nullopt, false});
    for (int i = 0; i < 5; ++i) bare.update();  // longer than a message lives
    EXPECT_EQ(bare.world().query<const Effect>().count(), 0u);
    bare.world().insert_resource(FxAtlas{});
    bare.update();
    EXPECT_EQ(bare.world().query<const Effect>().count(), 1u);
    // With no weapon in the message the hit throws 6 sparks, against the 8 of a sword hit.
    EXPECT_EQ(bare.world().query<const Spark>().count(), 6u);
}

TEST_F(EffectsTest, TheFirstLevelSeenGivesNoBurstAndEachRiseGivesOne) {
    app.update();
    const engine::Entity me = app.spawn_local_player({0, 0});
    // The level is inserted after the player exists, as a component that arrives late. Its first
    // value is only remembered, or every login would look like a level gained.
    app.world().insert(me, shared::combat::Level{3, 0});
    app.update();
    EXPECT_EQ(count<Effect>(), 0u);
    // A rise of two levels in one step still gives one burst. The later drop to 4 leaves the count
    // at one because the burst from the rise is still running and nothing is added to it.
    app.world().get_mut<shared::combat::Level>(me)->level = 5;
    app.update();
    EXPECT_EQ(count<Effect>(), 1u);
    EXPECT_EQ(count<Spark>(), 16u);
    app.world().get_mut<shared::combat::Level>(me)->level = 4;
    app.update();
    EXPECT_EQ(count<Effect>(), 1u);
}

TEST_F(EffectsTest, ADyingMonsterLeavesACopyOfItsFrameThatSinks) {
    app.update();
    engine::Sprite body;
    body.atlas = engine::TextureAtlas{{}, 9};
    body.flip_x = true;
    const engine::Entity mob = app.world().spawn(shared::Position{5, 5}, MobKind::Bat, body,
                                                 engine::Transform::from_xyz(5, 5, 3), client::render::YSort{5});
    // The monster is spawned and despawned with no frame in between, so no per-frame system has
    // seen it alive. Its atlas cell, mirroring and place must therefore be taken at the moment of
    // removal, while the components can still be read.
    app.world().despawn(mob);
    app.update();
    ASSERT_EQ(count<Effect>(), 1u);
    for (auto [effect, sprite, transform] : app.world().query<const Effect, const engine::Sprite, const engine::Transform>()) {
        EXPECT_EQ(effect.frames, (std::vector<std::uint32_t>{9}));
        // A negative rise moves the copy downwards, so after a single frame it is already below
        // the y of 5 where the monster stood.
        EXPECT_FLOAT_EQ(effect.rise, -10);
        EXPECT_TRUE(sprite.flip_x);
        EXPECT_LT(transform.translation.y, 5);
    }
}

TEST_F(EffectsTest, ABowShotFliesItsReachWithAShadowAndASwordSlashes) {
    app.update();
    const engine::Entity archer = app.world().spawn(shared::Position{0, 0}, engine::Transform{});
    // The reach of 42 at 420 units a second is a flight of 0.1 s, or ten frames. One update
    // launches the arrow and eleven more carry it past its end. A bow shot gives no lunge, unlike
    // the sword swing further down.
    app.world().write_message(SwingFx{archer, Weapon::Bow, {1, 0}, 42});
    app.update();
    EXPECT_EQ(count<Arrow>(), 1u);
    EXPECT_EQ(app.world().get<Lunge>(archer), nullptr);
    for (int i = 0; i < 11; ++i) app.update();  // 42 units at 420 a second
    EXPECT_EQ(count<Arrow>(), 0u);
    // The archer has no sprite of its own, so a count of zero means that both the arrow and its
    // shadow are gone.
    EXPECT_EQ(app.world().query<const engine::Sprite>().count(), 0u);  // the shadow went with it

    app.world().write_message(SwingFx{archer, Weapon::Sword, {-1, 0}, 44});
    app.update();
    EXPECT_NE(app.world().get<Lunge>(archer), nullptr);
    EXPECT_EQ(count<Effect>(), 1u);
}

// A reach that is not finite cannot be clamped to anything sensible and is refused. A finite one
// is held between 0 and the weapon's limit: -5 becomes 0, and 1e9 becomes 400 for the bow without
// a balance or 44 for the sword with this one. Values inside the range, such as 30, pass
// unchanged.
TEST(SwingReach, ANonFiniteReachIsRefusedAndAnyOtherHeldToTheWeapons) {
    using client::combat_ui::swing_reach;
    EXPECT_FALSE(swing_reach(Weapon::Bow, std::nanf(""), nullptr).has_value());
    EXPECT_FALSE(swing_reach(Weapon::Bow, INFINITY, nullptr).has_value());
    EXPECT_EQ(swing_reach(Weapon::Bow, -5, nullptr), 0.0f);
    EXPECT_EQ(swing_reach(Weapon::Bow, 1e9f, nullptr), 400.0f);
    shared::balance::Balance balance;
    balance.weapons[Weapon::Sword] = {.reach = 44};
    EXPECT_EQ(swing_reach(Weapon::Sword, 1e9f, &balance), 44.0f);
    EXPECT_EQ(swing_reach(Weapon::Sword, 30, &balance), 30.0f);
    // Here the reach of 100 is fine but the direction is not a number; that alone is enough to
    // drop the whole swing.
    shared::combat::AttackFx fx{{}, Weapon::Bow, {NAN, 0, 100}};
    EXPECT_FALSE(client::combat_ui::swing_of({}, fx, nullptr).has_value());
}

TEST(CombatFeed, ServerMessagesBecomeEffectsMessagesAndABadReachIsRefused) {
    actors_app::ClientApp app;
    app.add_plugins(client::combat_ui::CombatUiPlugin{});
    const engine::Entity mob = app.world().spawn(shared::Position{0, 0});
    const engine::Entity other = app.world().spawn(shared::Position{5, 0});
    app.receive(shared::combat::CombatEvent{std::nullopt, net::to_wire(mob), 7, shared::combat::EventKind::Damage,
                                            Weapon::Axe, true});
    app.receive(shared::combat::AttackFx{net::to_wire(other), Weapon::Bow, {1, 0, NAN}});
    app.receive(shared::combat::AttackFx{net::to_wire(other), Weapon::Bow, {0, 1, 1e9f}});
    std::vector<CombatFx> hits;
    std::vector<SwingFx> swings;
    // The collector runs in Last, after the systems of the earlier schedules have written their
    // messages. Each reader sees a message once, so the sizes below count messages and not frames.
    // The vectors are captured by reference and must outlive the frames run here.
    app.add_systems(engine::Schedule::Last, [&](engine::MessageReader<CombatFx> c, engine::MessageReader<SwingFx> s) {
        for (const CombatFx& m : c.read()) hits.push_back(m);
        for (const SwingFx& m : s.read()) swings.push_back(m);
    });
    app.frames(2);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].target, mob);
    EXPECT_EQ(hits[0].kind, CombatEventKind::Hit);
    EXPECT_TRUE(hits[0].crit);
    ASSERT_EQ(swings.size(), 1u);  // the one without a reach is skipped
    EXPECT_EQ(swings[0].entity, other);
    // The bound is read from the app's own balance and not written as a number, so this check
    // follows a change to the bow's values.
    const float longest = app.world().resource<shared::balance::Balance>().weapon_reach(Weapon::Bow, 255);
    EXPECT_FLOAT_EQ(swings[0].reach, longest);
}

}  // namespace
