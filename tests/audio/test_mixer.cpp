// The mixer read back without a device: voice volume, speed by resampling, loops with live
// volume, pause and resume, the sum of voices and its clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "clips.hpp"
#include "engine/audio/mixer.hpp"

using namespace engine::audio;
using audio_fixtures::mono;

namespace {

// The left channel of the next n frames.
std::vector<float> left(SoundMixer& m, std::size_t n) {
    std::vector<float> stereo(n * 2);
    m.render(stereo);
    std::vector<float> l(n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(stereo[2 * i], stereo[2 * i + 1]) << "a mono clip plays on both channels";
        l[i] = stereo[2 * i];
    }
    return l;
}

auto constant(float v) {
    return [v](std::size_t) { return v; };
}

}  // namespace

TEST(Mixer, AVoicePlaysAtItsLinearVolume) {
    struct Case {
        float volume;
        float expected;
    };
    for (Case c : {Case{1.0f, 0.5f}, Case{0.25f, 0.125f}, Case{0.0f, 0.0f}, Case{-1.0f, 0.0f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        SoundMixer m;
        m.play(mono(100, constant(0.5f)), {.volume = c.volume});
        for (float x : left(m, 50)) ASSERT_FLOAT_EQ(x, c.expected) << "volume " << c.volume;
    }
}

TEST(Mixer, SpeedResamplesAndChangesTheLength) {
    // A ramp clip of 100 frames at the output rate: at speed s, output frame i reads the clip at
    // i x s, between frames by linear interpolation, and the voice ends after 100 / s frames.
    struct Case {
        float speed;
        std::size_t length;
    };
    for (Case c : {Case{1.0f, 100}, Case{2.0f, 50}, Case{0.5f, 199}}) {
        SoundMixer m;
        VoiceId v = m.play(mono(100, [](std::size_t i) { return static_cast<float>(i) / 128.0f; }), {.speed = c.speed});
        std::vector<float> out = left(m, 400);
        for (std::size_t i = 0; i < c.length; ++i)
            ASSERT_NEAR(out[i], static_cast<float>(i) * c.speed / 128.0f, 1e-5f) << "speed " << c.speed << " frame " << i;
        for (std::size_t i = c.length + 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "speed " << c.speed;
        EXPECT_TRUE(m.finished(v));
    }
}

TEST(Mixer, AClipAtAnotherRateIsResampledToTheOutputRate) {
    SoundMixer m(48000);
    // 24 kHz: each clip frame lasts two output frames.
    m.play(mono(10, [](std::size_t i) { return static_cast<float>(i) / 16.0f; }, 24000), {});
    std::vector<float> out = left(m, 30);
    EXPECT_NEAR(out[4], 2.0f / 16.0f, 1e-6f);
    EXPECT_NEAR(out[5], 2.5f / 16.0f, 1e-6f);
    EXPECT_EQ(out[25], 0.0f);
}

TEST(Mixer, ALoopRepeatsTakesVolumeChangesAndPausesWhereItStands) {
    SoundMixer m;
    VoiceId v = m.play(mono(10, [](std::size_t i) { return static_cast<float>(i + 1) / 16.0f; }),
                       {.volume = 1.0f, .looping = true});
    std::vector<float> a = left(m, 25);
    EXPECT_FLOAT_EQ(a[0], 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(a[10], 1.0f / 16.0f) << "wraps to the first frame";
    EXPECT_FLOAT_EQ(a[24], 5.0f / 16.0f);
    EXPECT_FALSE(m.finished(v));

    m.set_volume(v, 0.5f);
    EXPECT_FLOAT_EQ(left(m, 1)[0], 0.5f * 6.0f / 16.0f) << "the new volume applies from the next frame";

    m.set_paused(v, true);
    for (float x : left(m, 40)) ASSERT_EQ(x, 0.0f);
    m.set_paused(v, false);
    EXPECT_FLOAT_EQ(left(m, 1)[0], 0.5f * 7.0f / 16.0f) << "resumes where it paused";
}

TEST(Mixer, AStereoClipKeepsItsChannelsThroughResamplingAndLooping) {
    auto clip = std::make_shared<Clip>();
    clip->sample_rate = kOutputRate;
    clip->channels = 2;
    for (int i = 0; i < 8; ++i) clip->samples.insert(clip->samples.end(), {i / 16.0f, -i / 16.0f});
    SoundMixer m;
    m.play(clip, {.volume = 0.5f, .speed = 0.5f, .looping = true});
    std::vector<float> out(20 * 2);
    m.render(out);
    // Output frame k reads clip frame k / 2; frame 15 lies between the last frame and the first.
    for (int k = 0; k < 15; ++k) {
        EXPECT_FLOAT_EQ(out[2 * k], 0.5f * (k / 2.0f) / 16.0f) << k;
        EXPECT_FLOAT_EQ(out[2 * k + 1], -0.5f * (k / 2.0f) / 16.0f) << k;
    }
    EXPECT_FLOAT_EQ(out[30], 0.5f * 3.5f / 16.0f) << "halfway from frame 7 back to frame 0";
    EXPECT_FLOAT_EQ(out[32], 0.0f) << "wrapped";
    EXPECT_FLOAT_EQ(out[35], -0.5f * 0.5f / 16.0f);
}

TEST(Mixer, VoicesAddUpAndTheSumIsHeldWithinOne) {
    SoundMixer m;
    m.play(mono(10, constant(0.25f)), {});
    m.play(mono(10, constant(0.5f)), {});
    EXPECT_FLOAT_EQ(left(m, 1)[0], 0.75f);
    m.play(mono(10, constant(0.9f)), {});
    EXPECT_FLOAT_EQ(left(m, 1)[0], 1.0f);
}

TEST(Mixer, StoppedVoicesFreeTheirSlotAndStaleIdsReachNothing) {
    SoundMixer m;
    VoiceId a = m.play(mono(100, constant(0.5f)), {});
    m.stop(a);
    EXPECT_EQ(m.voice_count(), 0u);
    EXPECT_TRUE(m.finished(a));
    VoiceId b = m.play(mono(100, constant(0.25f)), {});
    EXPECT_EQ(a.index, b.index);
    m.set_volume(a, 0.0f);  // the old id must not reach the new voice
    EXPECT_FLOAT_EQ(left(m, 1)[0], 0.25f);
    EXPECT_FALSE(m.finished(b));
    EXPECT_EQ(m.play(nullptr, {}), VoiceId{});
}

TEST(Mixer, SixtyFourVoicesAtOnce) {
    SoundMixer m;
    for (int i = 0; i < 64; ++i) m.play(mono(1000, constant(1.0f / 128.0f)), {.volume = 1.0f, .looping = true});
    EXPECT_EQ(m.voice_count(), 64u);
    for (float x : left(m, 2048)) ASSERT_FLOAT_EQ(x, 0.5f);
}
