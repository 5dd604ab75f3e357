// The mixer with 64 voices at once: CPU time per second of 48 kHz stereo output, pulled in the
// device's 1024-frame buffers. Goal: under 2 % of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/audio/mixer.hpp"

using namespace engine::audio;

namespace {

std::shared_ptr<const Clip> tone(std::uint32_t rate, std::uint32_t channels, float hz, float secs) {
    auto c = std::make_shared<Clip>();
    c->sample_rate = rate;
    c->channels = channels;
    auto frames = static_cast<std::size_t>(secs * static_cast<float>(rate));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            c->samples.push_back(0.3f * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate)));
    return c;
}

// 64 looping voices: mono and stereo clips at 22.05, 44.1 and 48 kHz, speeds 0.8 to 1.2.
std::unique_ptr<SoundMixer> mixer_with_64_voices() {
    auto mixer = std::make_unique<SoundMixer>();
    const std::shared_ptr<const Clip> clips[] = {tone(22050, 1, 440, 0.7f), tone(44100, 2, 330, 1.3f),
                                                 tone(48000, 1, 550, 0.5f), tone(22050, 2, 220, 2.0f)};
    for (int i = 0; i < 64; ++i)
        mixer->play(clips[i % 4], {.volume = 0.05f, .speed = 0.8f + 0.4f * static_cast<float>(i) / 63.0f, .looping = true});
    return mixer;
}

constexpr std::size_t kBuffer = 1024;  // frames per device callback

// One iteration is one buffer; items are output frames.
void Mix64Voices(benchmark::State& state) {
    auto mixer = mixer_with_64_voices();
    std::vector<float> buffer(kBuffer * 2);
    for (auto _ : state) {
        mixer->render(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBuffer));
}
BENCHMARK(Mix64Voices);

// CPU seconds spent mixing ten seconds of audio, as a share of one core.
void print_core_share() {
    auto mixer = mixer_with_64_voices();
    std::vector<float> buffer(kBuffer * 2);
    constexpr double kSeconds = 10.0;
    const auto buffers = static_cast<std::size_t>(kSeconds * kOutputRate / kBuffer);
    std::clock_t start = std::clock();
    for (std::size_t b = 0; b < buffers; ++b) {
        mixer->render(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    double audio = static_cast<double>(buffers * kBuffer) / kOutputRate;
    std::printf("mixer, 64 voices: %.2f ms CPU per second of audio = %.2f %% of one core (goal < 2 %%)\n",
                cpu / audio * 1000.0, cpu / audio * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_core_share();
    return 0;
}
