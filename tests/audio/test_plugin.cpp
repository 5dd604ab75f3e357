// Audio entities in a headless app: voices start once their clip is decoded, one-shots that end
// despawn, a despawned entity's voice ends, and the dummy SDL driver plays in real time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <thread>
#include <vector>

#include "clips.hpp"
#include "engine/audio/plugin.hpp"

using namespace engine;
using namespace engine::audio;
using audio_fixtures::Folder;

namespace {

// A headless app over its own asset folder. Members are destroyed in reverse order, so the folder
// outlives the app that loads from it, and `w` must come after `app`, whose world it refers to.
// Without a device nothing pulls sound from the mixer, so tests move voices on with drain() and
// then call update() to let the plugin react.
struct AudioApp {
    Folder folder;
    App app;
    World& w = app.world();

    explicit AudioApp(bool device = false) {
        folder.write_tone("audio/tone.ogg", 440.0f, 0.05f);
        w.resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
        app.add_plugins(AudioPlugin{.assets_root = folder.dir().string(), .open_device = device});
    }
    // Waits for the decode, so the handle is already Loaded or Failed when an entity is spawned
    // with it and one update is enough to act on it.
    ClipHandle load(const char* path) {
        ClipHandle h = w.resource_mut<AudioAssets>().load(path);
        w.resource_mut<AudioAssets>().wait_idle();
        return h;
    }
    SoundMixer& mixer() { return *w.resource<AudioOutput>().mixer; }
    // Renders and throws away stereo frames, two floats each, in place of a device.
    void drain(std::size_t frames) {
        std::vector<float> buffer(frames * 2);
        mixer().render(buffer);
    }
};

}  // namespace

TEST(AudioPlugin, AOneShotStartsPlaysAndDespawnsWhenItEnds) {
    AudioApp a;
    Entity e = a.w.spawn(AudioPlayer{a.load("audio/tone.ogg")},
                         PlaybackSettings{.mode = PlaybackMode::Despawn, .volume = 0.5f, .speed = 1.0f});
    a.app.update();
    const AudioSink* sink = a.w.get<AudioSink>(e);
    ASSERT_NE(sink, nullptr);
    EXPECT_FLOAT_EQ(sink->volume(), 0.5f);
    EXPECT_EQ(a.mixer().voice_count(), 1u);

    a.drain(48000);  // far past the 50 ms tone
    // Rendering ends the voice, but the entity goes only when an update notices.
    a.app.update();
    EXPECT_FALSE(a.w.alive(e));
    EXPECT_EQ(a.mixer().voice_count(), 0u) << "the despawn ended the voice";
}

// Both entities get a clip that can't load. The one-shot despawns as if it had ended; the loop
// stays alive with an empty sink, so code reading its sink still finds one.
TEST(AudioPlugin, AVoiceWaitsForItsClipAndAFailedClipSettlesTheEntity) {
    AudioApp a;
    Entity loop = a.w.spawn(AudioPlayer{a.load("audio/missing.ogg")}, PlaybackSettings{.mode = PlaybackMode::Loop});
    Entity once = a.w.spawn(AudioPlayer{a.load("audio/missing.ogg")}, PlaybackSettings{.mode = PlaybackMode::Despawn});
    a.app.update();
    EXPECT_FALSE(a.w.alive(once));
    ASSERT_NE(a.w.get<AudioSink>(loop), nullptr);
    EXPECT_TRUE(a.w.get<AudioSink>(loop)->empty());
    EXPECT_EQ(a.mixer().voice_count(), 0u);
}

TEST(AudioPlugin, DespawningALoopEndsItsVoiceAndTheSinkSteersIt) {
    AudioApp a;
    // Starts silent, so the peak measured below can only come from set_volume reaching the running
    // voice.
    Entity e = a.w.spawn(AudioPlayer{a.load("audio/tone.ogg")}, PlaybackSettings{.mode = PlaybackMode::Loop, .volume = 0.0f});
    a.app.update();
    Mut<AudioSink> sink = a.w.get_mut<AudioSink>(e);
    ASSERT_TRUE(sink);
    sink->set_volume(1.0f);
    sink->pause();
    EXPECT_TRUE(sink->is_paused());
    std::vector<float> buffer(512);
    a.mixer().render(buffer);
    for (float x : buffer) ASSERT_EQ(x, 0.0f) << "paused";
    sink->play();
    a.mixer().render(buffer);
    // 512 floats are 256 frames, over two periods of 440 Hz at 48 kHz, so the buffer is sure to
    // contain a crest well above 0.1.
    float peak = 0.0f;
    for (float x : buffer) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.1f);

    a.drain(48000);
    a.app.update();
    EXPECT_TRUE(a.w.alive(e)) << "a loop never ends by itself";
    a.w.despawn(e);
    // No update runs in between: the despawn itself must end the voice.
    EXPECT_EQ(a.mixer().voice_count(), 0u);
}

TEST(AudioPlugin, TheDummyDriverPlaysVoicesToTheirEnd) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The driver variable is set first, so it is in place when the plugin opens the device.
    AudioApp a(true);
    const AudioOutput& out = a.w.resource<AudioOutput>();
    ASSERT_NE(out.device, nullptr) << "SDL_AUDIODRIVER=dummy opens a device";
    EXPECT_EQ(out.device->driver(), "dummy");
    Entity e = a.w.spawn(AudioPlayer{a.load("audio/tone.ogg")}, PlaybackSettings{.mode = PlaybackMode::Despawn});
    // No drain() here, as the device pulls the sound in real time. Updates must go on, since they
    // do the despawning; 200 rounds of 10 ms bound the wait.
    for (int i = 0; i < 200 && a.w.alive(e); ++i) {
        a.app.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(a.w.alive(e)) << "the 50 ms tone ended within two seconds";
}
