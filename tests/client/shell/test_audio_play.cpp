// The sound player in a running app: voice limits (also within one frame), cooldowns, loudness
// by distance and mixer, mute, unknown keys, pitch and variants.
#include <cmath>
#include <set>

#include "harness/audio_world.hpp"

using namespace audio_world;
using client::audio::SfxState;

using SoundPlayer = AudioWorld;

// Each pair after the table is a key and its number of recordings. Three requests per key arrive
// in a single frame, so the player must count the voices it has just started; looking only at
// those from earlier frames would let all three through.
TEST_F(SoundPlayer, TheVoiceLimitCountsVoicesStartedInTheSameFrame) {
    start(R"("one": (bus: Sfx, max_voices: 1), "two": (bus: Sfx, max_voices: 2), "none": (bus: Sfx, max_voices: 0))",
          {{"one", 1}, {"two", 1}, {"none", 1}});
    for (int i = 0; i < 3; ++i) ask("one"), ask("two"), ask("none");
    frame();
    EXPECT_EQ(voices("one"), 1u);
    EXPECT_EQ(voices("two"), 2u);
    EXPECT_EQ(voices("none"), 0u) << "max_voices 0 never plays";
    ask("one");
    frame();
    EXPECT_EQ(voices("one"), 1u) << "the playing voice is never cut for a new one";
}

TEST_F(SoundPlayer, ACooldownDropsStartsThatComeTooSoon) {
    // The voice limit of 50 is far above what is asked for, so only the cooldown can drop a
    // request here.
    start(R"("c": (bus: Sfx, cooldown: 0.25, max_voices: 50))", {{"c", 1}});
    ask("c"), ask("c");
    frame();
    EXPECT_EQ(voices("c"), 1u) << "the second request of the frame is inside the cooldown";
    float first = w.resource<SfxState>().last_played.at("c");
    std::size_t played = 1;
    // With frames of 0.1 s the requests 0.1 and 0.2 s after the first start are dropped and the
    // one at 0.3 s plays. The wait then begins anew and the next start is at 0.6 s, which makes
    // three in all. A dropped request must not restart the wait, or nothing more would ever play.
    for (int i = 0; i < 6; ++i) {
        ask("c");
        frame();
        float now = static_cast<float>(w.resource<engine::Time>().elapsed_secs());
        if (now - first >= 0.25f) {
            ++played;
            first = now;
        }
        EXPECT_EQ(voices("c"), played) << "frame at " << now;
    }
    EXPECT_EQ(played, 3u);
}

TEST_F(SoundPlayer, LoudnessIsDistanceTimesMasterTimesBusTimesTheKeysVolume) {
    // The last two arguments are the mute state at the start and the bus volumes.
    start(R"("near": (bus: Sfx), "loud": (bus: Ui, volume: 2), "far": (bus: Sfx), "short": (bus: Sfx, range: 40))",
          {{"near", 1}, {"loud", 1}, {"far", 1}, {"short", 1}}, false,
          "(master: 0.5, music: 1, ambience: 1, sfx: 1, ui: 0.5)");
    local_player({10, 10});
    // 184 units is halfway between 48 and the default range of 320, so the gain is 0.5 squared,
    // 0.25. With master 0.5 and both other volumes at 1, the result is 0.125.
    ask("near", shared::Vec2{10 + 184, 10});
    // At exactly 48 units there is no loss yet: 1 x master 0.5 x bus 0.5 x the key's volume 2
    // gives 0.5.
    ask("loud", shared::Vec2{10, 10 + 48});
    ask("far", shared::Vec2{10 + 290, 10});  // distance gain 0.0122 x master 0.5 < 0.01
    ask("short", shared::Vec2{10, 10 + 49});
    frame();
    ASSERT_EQ(settings("near").size(), 1u);
    EXPECT_NEAR(settings("near")[0].volume, 0.25f * 0.5f, 1e-6f);
    EXPECT_EQ(settings("near")[0].mode, engine::audio::PlaybackMode::Despawn);
    EXPECT_NEAR(settings("loud")[0].volume, 1.0f * 0.5f * 0.5f * 2.0f, 1e-6f);
    EXPECT_EQ(voices("far"), 0u);
    EXPECT_EQ(voices("short"), 0u) << "range below 48: silent from 49 units on";
    EXPECT_FALSE(w.resource<SfxState>().last_played.contains("far")) << "a dropped request sets no cooldown";
}

TEST_F(SoundPlayer, WithoutExactlyOneLocalPlayerPositionsAreIgnored) {
    start(R"("k": (bus: Sfx, max_voices: 9))", {{"k", 1}});
    // 5000 units is far beyond the range, so this would be silent if the position counted. First
    // there is no local player and then there are two; in both cases no single listener exists,
    // and the sound plays at full volume.
    ask("k", shared::Vec2{5000, 0});
    frame();
    local_player();
    local_player();
    ask("k", shared::Vec2{5000, 0});
    frame();
    ASSERT_EQ(settings("k").size(), 2u);
    for (const auto& s : settings("k")) EXPECT_EQ(s.volume, 1.0f);
}

TEST_F(SoundPlayer, MutedDropsNewRequestsWithoutTouchingCooldownsOrVariants) {
    // Starts muted, with two recordings, so that a choice of variant would leave a trace in the
    // state.
    start(R"("k": (bus: Sfx))", {{"k", 2}}, true);
    ask("k");
    frame();
    EXPECT_EQ(voices("k"), 0u);
    EXPECT_TRUE(w.resource<SfxState>().last_played.empty());
    EXPECT_TRUE(w.resource<SfxState>().last_variant.empty());
    // The generator still has its starting value: requests dropped while muted do not shift the
    // random choices made afterwards.
    EXPECT_EQ(w.resource<SfxState>().rng, 0u);

    w.resource_mut<client::audio::Mixer>().muted = false;
    ask("k");
    frame();
    EXPECT_EQ(voices("k"), 1u);
    w.resource_mut<client::audio::Mixer>().muted = true;
    frame();
    EXPECT_EQ(voices("k"), 1u) << "a playing voice finishes";
}

TEST_F(SoundPlayer, UnknownKeysAndKeysWithoutRecordingsAreDropped) {
    start(R"("silent": (bus: Sfx), "k": (bus: Sfx))", {{"k", 1}});
    ask("nothing.here");
    // "silent" is in the table but has no recordings, while the other two dropped keys are not in
    // the table at all.
    ask("silent");
    ask("not.again");
    ask("k");
    frame();
    // Counts the voices of all keys, so one started under a wrong key would show as well.
    EXPECT_EQ(w.query<const client::audio::Voice>().count(), 1u);
    EXPECT_EQ(voices("k"), 1u);
}

TEST_F(SoundPlayer, PitchIsDrawnWithinItsRangeAndExactlyOneWithoutSpread) {
    start(R"("flat": (bus: Sfx, max_voices: 20), "wide": (bus: Sfx, pitch: (0.5, 2.0), max_voices: 20))",
          {{"flat", 1}, {"wide", 1}});
    // Eight requests per key stay below the limit of 20, so none is dropped. "flat" gives no pitch
    // and takes the default of 1 to 1.
    for (int i = 0; i < 8; ++i) ask("flat"), ask("wide");
    frame();
    for (const auto& s : settings("flat")) EXPECT_EQ(s.speed, 1.0f);
    std::set<float> speeds;
    for (const auto& s : settings("wide")) {
        EXPECT_GE(s.speed, 0.5f);
        // The upper end is excluded, because the random fraction stays below 1.
        EXPECT_LT(s.speed, 2.0f);
        speeds.insert(s.speed);
    }
    EXPECT_GT(speeds.size(), 4u);
}

TEST_F(SoundPlayer, TwoVariantsAlternateAndTheChoiceIsTheSameEveryRun) {
    start(R"("k": (bus: Sfx, max_voices: 50))", {{"k", 2}});
    std::vector<std::size_t> order;
    for (int i = 0; i < 6; ++i) {
        ask("k");
        frame();
        // Read after each frame, since the player stores its choice only when it starts a voice.
        order.push_back(w.resource<SfxState>().last_variant.at("k"));
    }
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i], order[i - 1]);
    std::set<std::string> paths;
    // All six voices are still there under the limit of 50; the set reduces their clips to the two
    // different files.
    for (auto [v, p] : w.query<const client::audio::Voice, const engine::audio::AudioPlayer>()) paths.insert(p.clip.path());
    EXPECT_EQ(paths, (std::set<std::string>{"audio/k/1.ogg", "audio/k/2.ogg"}));
}

TEST(GameAudioPlugin, TheSampleInstallationLoadsEveryBankAndPlaysAClick) {
    engine::App app;
    // No audio device is opened, so the test also runs on a machine without one.
    app.add_plugins(engine::audio::AudioPlugin{.assets_root = shared::assets_dir(), .open_device = false},
                    client::audio::GameAudioPlugin{});
    // Written before the first update, so the banks must be loaded before the player reads its
    // requests in that same update.
    app.world().write_message(client::audio::Sfx{"ui.click", std::nullopt});
    app.update();
    const auto& banks = app.world().resource<client::audio::SoundBanks>();
    const auto& catalog = app.world().resource<client::audio::Catalog>();
    // One bank for each key of the table; the loop below then makes sure none of them is empty.
    EXPECT_EQ(banks.banks.size(), catalog.sounds.size());
    for (const auto& [key, clips] : banks.banks) EXPECT_FALSE(clips.empty()) << key;
    EXPECT_EQ(app.world().resource<client::audio::Mixer>(),
              (client::audio::Mixer{catalog.buses.master, catalog.buses.music, catalog.buses.ambience,
                                    catalog.buses.sfx, catalog.buses.ui, false}));
    std::size_t clicks = 0;
    for (const auto& v : app.world().query<const client::audio::Voice>()) clicks += v.key == "ui.click";
    EXPECT_EQ(clicks, 1u);
}
