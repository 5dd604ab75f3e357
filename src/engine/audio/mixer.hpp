// The mixer: voices that play clips into one stereo float stream. The output device's callback
// (or a test) pulls the mix with `render`; game code starts and steers voices from its own
// thread. A mutex guards the voices; it is held for one buffer's mix at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/audio/clip.hpp"

namespace engine::audio {

inline constexpr std::uint32_t kOutputRate = 48000;

struct VoiceParams {
    float volume = 1.0f;  // linear; not finite or below 0 counts as 0
    float speed = 1.0f;   // playback speed by resampling; held within kMinSpeed..kMaxSpeed
    bool looping = false;
    bool paused = false;
};

inline constexpr float kMinSpeed = 1.0f / 64.0f;
inline constexpr float kMaxSpeed = 64.0f;

// A voice by slot and generation; a stale id refers to nothing.
struct VoiceId {
    std::uint32_t index = ~std::uint32_t{0};
    std::uint32_t generation = 0;
    bool operator==(const VoiceId&) const = default;
};

class SoundMixer {
public:
    explicit SoundMixer(std::uint32_t sample_rate = kOutputRate);

    std::uint32_t sample_rate() const { return rate_; }

    // Starts a voice at the clip's first frame; it plays from the next render on.
    VoiceId play(std::shared_ptr<const Clip> clip, VoiceParams params);
    void set_volume(VoiceId id, float volume);
    void set_paused(VoiceId id, bool paused);
    // Ends the voice and frees its slot; the id is stale afterwards.
    void stop(VoiceId id);
    // True once a one-shot voice has played to its end, and for a stale id.
    bool finished(VoiceId id) const;
    // Voices started and not stopped (finished ones included).
    std::size_t voice_count() const;

    // Mixes the next out.size() / 2 stereo frames into `out` (overwriting it), each sample held
    // within -1..1.
    void render(std::span<float> out);

private:
    struct Voice {
        std::shared_ptr<const Clip> clip;
        std::uint64_t pos = 0;   // in clip frames, 32.32 fixed point
        std::uint64_t step = 0;  // per output frame, 32.32 fixed point
        float volume = 0.0f;
        bool looping = false;
        bool paused = false;
        bool done = false;
        bool used = false;
        std::uint32_t generation = 0;
    };
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    void mix_voice(Voice& v, float* out, std::size_t frames);

    std::uint32_t rate_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

// Volume and speed as the mixer holds them.
float sane_volume(float volume);
float sane_speed(float speed);

}  // namespace engine::audio
