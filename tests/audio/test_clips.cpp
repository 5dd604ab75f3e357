// Ogg Vorbis decoding and the clip loader: one decode per file, failures kept as Failed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clips.hpp"
#include "engine/audio/clip.hpp"

using namespace engine::audio;
using audio_fixtures::Folder;

// Vorbis is lossy, so the decoded samples can't be compared one by one with the input. The test
// checks the exact rate, channel count and length (0.5 s at 22050 Hz is 11025 frames), then
// loudness as a whole.
TEST(DecodeOgg, AToneComesBackAtItsRateLengthAndLoudness) {
    auto samples = audio_fixtures::sine(440.0f, 0.5f, 22050, 0.5f);
    auto clip = decode_ogg(tools::ogg::encode(samples, 22050, 0.4f));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->sample_rate, 22050u);
    EXPECT_EQ(clip->channels, 1u);
    EXPECT_EQ(clip->frames(), samples.size());
    double sum = 0.0;
    for (float s : clip->samples) sum += static_cast<double>(s) * s;
    // A sine of amplitude A has an RMS of A / √2, so 0.5 should give about 0.354; the 0.02 leaves
    // room for coding loss.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(clip->frames())), 0.5 / std::sqrt(2.0), 0.02);
}

TEST(DecodeOgg, StereoKeepsItsTwoChannelsApart) {
    auto left = audio_fixtures::sine(440.0f, 0.3f, 44100, 0.6f);
    std::vector<float> interleaved;
    // Samples alternate left, right, so the vector holds two floats per frame while frames() must
    // still equal left.size().
    for (float s : left) interleaved.push_back(s), interleaved.push_back(0.0f);
    auto clip = decode_ogg(tools::ogg::encode(interleaved, 44100, 0.4f, 1, 2));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->channels, 2u);
    EXPECT_EQ(clip->frames(), left.size());
    double l = 0.0, r = 0.0;
    for (std::size_t i = 0; i < clip->frames(); ++i) {
        l += std::abs(clip->samples[2 * i]);
        r += std::abs(clip->samples[2 * i + 1]);
    }
    // A ratio, not a test for zero, since lossy coding may leave traces in the silent channel.
    EXPECT_GT(l, 20.0 * r) << "the silent right channel stays nearly silent";
}

TEST(DecodeOgg, BadBytesAreErrorsNotCrashes) {
    auto good = tools::ogg::encode(audio_fixtures::sine(440.0f, 0.2f, 22050), 22050);
    std::vector<std::vector<std::uint8_t>> cases = {
        {},
        {'O', 'g', 'g', 'S'},
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 3)),
        std::vector<std::uint8_t>(4096, 0xAB),
    };
    for (const auto& bytes : cases) {
        auto clip = decode_ogg(bytes);
        // Either outcome passes for a cut file, but a clip must hold frames and an error must
        // carry a message.
        if (clip) EXPECT_GT(clip->frames(), 0u) << "a readable prefix decodes to what it holds";
        else EXPECT_FALSE(clip.error().empty());
    }
    // The loop would accept a clip for empty input too; this line insists on an error.
    EXPECT_FALSE(decode_ogg({}));
}

TEST(AudioAssets, APathIsDecodedOnceAndSharedByEveryLoad) {
    Folder f;
    f.write_tone("audio/a.ogg");
    AudioAssets assets(f.dir().string());
    ClipHandle first = assets.load("audio/a.ogg");
    // Asked for before wait_idle, so the second load must find the first even if its decode is
    // still under way.
    ClipHandle again = assets.load("audio/a.ogg");
    assets.wait_idle();
    EXPECT_EQ(first, again);
    ASSERT_EQ(first.state(), LoadState::Loaded);
    // Comparing addresses shows that both handles share one clip, not two equal copies.
    EXPECT_EQ(first.clip().get(), again.clip().get());
    EXPECT_EQ(first.path(), "audio/a.ogg");
}

TEST(AudioAssets, MissingOrBrokenFilesFailAndStayFailed) {
    Folder f;
    f.write("audio/broken.ogg", {1, 2, 3});
    AudioAssets assets(f.dir().string());
    // Nothing was written at this path, while broken.ogg exists but holds three bytes that are no
    // Ogg stream; both must end in the same state.
    ClipHandle missing = assets.load("audio/none.ogg");
    ClipHandle broken = assets.load("audio/broken.ogg");
    assets.wait_idle();
    EXPECT_EQ(missing.state(), LoadState::Failed);
    EXPECT_EQ(broken.state(), LoadState::Failed);
    EXPECT_EQ(broken.clip(), nullptr);
}
