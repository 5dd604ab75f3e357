// Music: the track follows the ground and the heat of combat (held while the heat lasts), loops
// fade at their rates and follow the mixer, and the campfire crackles by distance.
#include <cmath>

#include "harness/audio_world.hpp"
#include "client/actors/effects.hpp"
#include "client/shell/music.hpp"
#include "shared/world.hpp"

using namespace audio_world;
using namespace client::music;
using client::effects::CombatEventKind;
using client::effects::CombatFx;
using engine::Entity;
using shared::world::GroundKind;

// Checks the rules for track, fade, campfire volume and loop variant as plain functions, then runs
// the music plugin in a small audio world. The fixture loads a sound table, adds the plugin and a
// three-ground map, and steps frames of 0.1 s. Tests act by moving the player or queuing combat
// messages, run a frame, and read MusicState and the Loop entities back. A Loop holds the fading
// level and the engine's sink the audible volume, so sinks are read only after settle has let the
// clips decode.
TEST(MusicRules, PlaceTracksFadesAndTheCampfireCurve) {
    for (GroundKind g : {GroundKind::Grass, GroundKind::Cobblestone, GroundKind::Stones, GroundKind::Void,
                         GroundKind::Planks, GroundKind::Flagstone, GroundKind::Carpet, GroundKind::Rug})
        EXPECT_EQ(place_track(g), "music.village") << static_cast<int>(g);
    for (GroundKind g : {GroundKind::ForestFloor, GroundKind::CaveFloor, GroundKind::CaveWall,
                         GroundKind::CaveFloorPurple, GroundKind::CaveWallPurple})
        EXPECT_EQ(place_track(g), "music.forest") << static_cast<int>(g);
    // No value means the ground has no say, so the music already chosen goes on.
    EXPECT_EQ(place_track(GroundKind::Dirt), std::nullopt);
    EXPECT_EQ(place_track(GroundKind::Water), std::nullopt);

    using client::audio::Bus;
    EXPECT_FLOAT_EQ(fade_rate(Bus::Music, true, 3.0f), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(fade_rate(Bus::Music, true, 0.6f), 1.0f / 0.6f);
    // The fall ignores the 0.6 s fade-in: 0.4 per second takes a full track to silence in 2.5 s.
    EXPECT_FLOAT_EQ(fade_rate(Bus::Music, false, 0.6f), 0.4f);
    EXPECT_FLOAT_EQ(fade_rate(Bus::Ambience, true, 3.0f), 0.5f);
    EXPECT_FLOAT_EQ(fade_rate(Bus::Sfx, false, 3.0f), 0.5f);
    // One step is rate times frame time, 0.5 x 0.1 = 0.05. The next case would reach 1.03 and the
    // last one -0.02, so both must stop on the target.
    EXPECT_FLOAT_EQ(step_level(0.2f, 1.0f, 0.5f, 0.1f), 0.25f);
    EXPECT_FLOAT_EQ(step_level(0.98f, 1.0f, 0.5f, 0.1f), 1.0f) << "never past the target";
    EXPECT_FLOAT_EQ(step_level(0.02f, 0.0f, 0.4f, 0.1f), 0.0f);

    EXPECT_FLOAT_EQ(campfire_level(0.0f, 200.0f), 1.0f);
    // Half the range leaves (1 - 100/200) squared = 0.25. Past the range the difference is
    // negative and must be cut to 0 before squaring, or 250 would give 0.0625 and sound again.
    EXPECT_FLOAT_EQ(campfire_level(100.0f, 200.0f), 0.25f);
    EXPECT_FLOAT_EQ(campfire_level(250.0f, 200.0f), 0.0f);

    // Time is cut to whole milliseconds and taken modulo the number of variants: 1234 % 3 = 1.
    EXPECT_EQ(loop_variant(1.2345f, 3), 1234u % 3);
    EXPECT_EQ(loop_variant(0.0f, 2), 0u);
    // Converting a float beyond the integer's range is undefined in C++, so the limit has to apply
    // before the conversion.
    EXPECT_EQ(loop_variant(1e30f, 7), static_cast<std::size_t>(~std::uint64_t{0} % 7)) << "milliseconds saturate";
}

namespace {

constexpr std::string_view kLoops = R"(
    "music.village": (bus: Music, volume: 0.5), "music.forest": (bus: Music), "music.combat": (bus: Music),
    "amb.forest": (bus: Ambience), "loop.campfire": (bus: Ambience, range: 100))";

// Grass from x 0 to 100, forest floor to 200, dirt to 300; a campfire at (50, 50).
struct Music : AudioWorld {
    // Set only by tests that spawn a player; walk_to needs it.
    Entity me;
    void SetUp() override {
        start(kLoops, {{"music.village", 1}, {"music.forest", 1}, {"music.combat", 1}, {"amb.forest", 1},
                       {"loop.campfire", 1}});
        app.add_plugins(MusicPlugin{});
        shared::world::WorldMap world;
        GroundKind grounds[] = {GroundKind::Grass, GroundKind::ForestFloor, GroundKind::Dirt};
        for (int i = 0; i < 3; ++i) {
            shared::world::MapSection s;
            s.rect = shared::world::Rect{{100.0f * static_cast<float>(i), 0}, {100.0f * static_cast<float>(i + 1), 100}};
            s.base_ground = grounds[i];
            world.sections.push_back(s);
        }
        world.props.push_back({shared::world::PropKind(shared::world::PropKind::Campfire), {50, 50}});
        w.insert_resource(std::move(world));
    }
    const MusicState& state() { return w.resource<MusicState>(); }
    float now() { return static_cast<float>(w.resource<engine::Time>().elapsed_secs()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Writes the position directly, so the player jumps there and the new ground counts from the
    // next frame.
    void walk_to(float x, float y) { *w.get_mut<shared::Position>(me) = {x, y}; }
    // Only queues the message; nothing reacts until the next frame runs.
    void hit(std::optional<Entity> source, Entity target) {
        w.write_message(CombatFx{source, target, 1.0f, CombatEventKind::Hit, std::nullopt, false});
    }
    // The loop entity of a key, if one was spawned.
    std::optional<Entity> loop_of(std::string_view key) {
        // Scans to the end instead of returning at the first match, so that a duplicate loop fails
        // the test.
        std::optional<Entity> found;
        for (auto [e, l] : w.query<Entity, const Loop>())
            if (l.key == key) {
                EXPECT_FALSE(found) << "one loop entity per key";
                found = e;
            }
        return found;
    }
    // The loop must exist, because the optional is dereferenced unchecked; tests ask loop_of first
    // where that is in doubt.
    const Loop& loop(std::string_view key) { return *w.get<Loop>(*loop_of(key)); }
    const engine::audio::AudioSink* sink(std::string_view key) { return w.get<engine::audio::AudioSink>(*loop_of(key)); }
    // Lets the clips decode and the engine attach sinks.
    void settle() {
        // Decoding must finish before the frame, since that frame is the one that attaches the
        // sink.
        w.resource_mut<engine::audio::AudioAssets>().wait_idle();
        frame();
    }
};

}  // namespace

TEST_F(Music, BeforeThePlayerExistsTheVillageMusicFadesInAndAmbienceIsSilent) {
    frame();
    EXPECT_EQ(state().track, "music.village");
    ASSERT_TRUE(loop_of("music.village"));
    EXPECT_FALSE(loop_of("amb.forest")) << "a zero target spawns nothing";
    EXPECT_FALSE(loop_of("loop.campfire"));
    settle();
    frames(8);
    ASSERT_NE(sink("music.village"), nullptr);
    float level = loop("music.village").level;
    // Ten frames have run: one at the start, one in settle and eight here. That is 1.0 s at 1/3
    // per second; the tolerance is just over one frame's step of 0.033.
    EXPECT_NEAR(level, 1.0f / 3.0f, 0.04f) << "about one second of a three-second fade";
    EXPECT_NEAR(sink("music.village")->volume(), 0.5f * level * level, 1e-6f) << "key volume x level squared";
    EXPECT_FALSE(sink("music.village")->is_paused());
}

TEST_F(Music, AMonsterHitOnThePlayerEntersCombatAtOnceAPlayerHitDoesNot) {
    me = local_player({50, 10});
    Entity wolf = w.spawn(shared::Position{60, 10}, shared::combat::MobKind::Wolf);
    frame();
    hit(me, wolf);
    frame();
    // The player's own hit adds 1 to the heat and leaves the track alone. A monster's hit adds 2,
    // as the eight hits worth 16 in the next test show.
    EXPECT_FLOAT_EQ(state().heat, 1.0f);
    EXPECT_EQ(state().track, "music.village");
    hit(wolf, me);
    frame();
    EXPECT_EQ(state().track, "music.combat");
    // Exact equality holds because combat is stamped with the time of the very frame that read the
    // hit.
    EXPECT_EQ(state().combat_since, now());
    EXPECT_FLOAT_EQ(loop("music.combat").fade_in, 0.6f);
}

TEST_F(Music, HeatThatOutlastsTheHoldKeepsTheCombatTrackWithoutAGap) {
    me = local_player({50, 10});
    Entity wolf = w.spawn(shared::Position{60, 10}, shared::combat::MobKind::Wolf);
    for (int i = 0; i < 8; ++i) hit(wolf, me);  // heat 16
    frame();
    // Copied before the loop, because leaving combat and entering again would stamp a new time
    // even if the track looked unbroken.
    const float since = *state().combat_since;
    for (;;) {
        frame();
        // Tested before the assertions, since the frame in which heat drops below 2 is also the
        // one that ends combat.
        if (state().heat < 2.0f) break;
        ASSERT_EQ(state().track, "music.combat") << "at " << now();
        ASSERT_EQ(state().combat_since, since);
    }
    EXPECT_GT(now() - since, 12.0f);
    EXPECT_EQ(state().track, "music.village") << "leaving combat returns to the place at once";
    EXPECT_EQ(state().combat_since, std::nullopt);
}

TEST_F(Music, DirtKeepsThePlaceAndTheForestTakesOverAfterThreeSeconds) {
    me = local_player({50, 10});
    frames(2);
    walk_to(250, 10);  // dirt
    // Four seconds on dirt is longer than the three-second wait, so dirt neither changes the track
    // nor counts towards the forest.
    frames(40);
    EXPECT_EQ(state().track, "music.village");
    walk_to(150, 10);  // forest
    frame();  // the first frame on forest ground
    for (int i = 0; i < 28; ++i) {
        frame();
        ASSERT_EQ(state().track, "music.village") << "0.1 s frames: " << i;
    }
    // The wait starts with the first forest frame. After 28 more it stands at 2.8 s, and these two
    // bring it to 3.0 s.
    frames(2);
    EXPECT_EQ(state().track, "music.forest");
    EXPECT_FLOAT_EQ(loop("amb.forest").target, 1.0f);
    walk_to(50, 10);
    frame();
    // The ambience target drops after a single frame on grass, without the three-second wait that
    // the track has.
    EXPECT_FLOAT_EQ(loop("amb.forest").target, 0.35f);
}

TEST_F(Music, TheCampfireCrackleFollowsDistanceAndPausesWhenSilent) {
    me = local_player({50, 50});
    frame();
    settle();
    EXPECT_FLOAT_EQ(loop("loop.campfire").target, 1.0f);
    // With the two frames before, 2.7 s have passed, and a rise at 0.5 per second needs 2.0 s.
    frames(25);
    EXPECT_FLOAT_EQ(loop("loop.campfire").level, 1.0f);
    EXPECT_FALSE(sink("loop.campfire")->is_paused());
    walk_to(50 + 100, 50);  // at the range
    // Each frame takes off 0.05, so 20 frames reach silence and one is spare.
    frames(21);             // 0.5 per second down
    EXPECT_FLOAT_EQ(loop("loop.campfire").level, 0.0f);
    EXPECT_TRUE(sink("loop.campfire")->is_paused());
    walk_to(50, 60);
    // Ten units from the fire the target is 0.9 squared = 0.81, so one frame lifts the level above
    // zero and unpauses the sink.
    frame();
    EXPECT_FALSE(sink("loop.campfire")->is_paused()) << "resumes, no new entity";
}

TEST_F(Music, WhileMutedLoopsKeepFadingAtVolumeZero) {
    frame();
    settle();
    w.resource_mut<client::audio::Mixer>().muted = true;
    frames(5);
    Entity village = *loop_of("music.village");
    // Muting acts on the sink's volume and not on the level, so unmuting carries on from wherever
    // the fade has got to.
    float level = loop("music.village").level;
    EXPECT_GT(level, 0.0f);
    EXPECT_EQ(sink("music.village")->volume(), 0.0f);
    w.resource_mut<client::audio::Mixer>().muted = false;
    w.resource_mut<client::audio::Mixer>().music = 0.5f;
    frame();
    EXPECT_EQ(*loop_of("music.village"), village);
    float now_level = loop("music.village").level;
    // The two halves are the key's volume in the table and the mixer's music setting.
    EXPECT_NEAR(sink("music.village")->volume(), 0.5f * 0.5f * now_level * now_level, 1e-6f);
}

struct SparseTable : AudioWorld {};

TEST_F(SparseTable, AKeyMissingFromTheTableOrWithoutRecordingsNeverGetsALoop) {
    // The campfire has a row but no recording, while the combat and forest keys have no row at
    // all. The player stands on the fire, so its loop would be wanted at full level.
    start(R"("music.village": (bus: Music), "loop.campfire": (bus: Ambience))", {{"music.village", 1}});
    app.add_plugins(MusicPlugin{});
    shared::world::WorldMap world;
    world.props.push_back({shared::world::PropKind(shared::world::PropKind::Campfire), {0, 0}});
    w.insert_resource(std::move(world));
    local_player({0, 0});
    for (int i = 0; i < 3; ++i) frame();
    std::vector<std::string_view> keys;
    for (const Loop& l : w.query<const Loop>()) keys.push_back(l.key);
    // Comparing the whole list also catches a second loop for the same key.
    EXPECT_EQ(keys, std::vector<std::string_view>{"music.village"});
}
