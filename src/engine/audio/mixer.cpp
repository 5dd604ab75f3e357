// Mixing: each voice walks its clip in 32.32 fixed point at speed x clip rate / output rate and
// reads between two frames by linear interpolation.
#include "engine/audio/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace engine::audio {

float sane_volume(float volume) { return std::isfinite(volume) && volume > 0.0f ? volume : 0.0f; }

// A NaN or infinite speed plays at the normal rate. The lower clamp bound also matters to
// mix_voice, which divides by the step made from this speed and so cannot take a speed of 0.
float sane_speed(float speed) {
    if (!std::isfinite(speed)) return 1.0f;
    return std::clamp(speed, kMinSpeed, kMaxSpeed);
}

// A rate of 0 falls back to kOutputRate, because play divides by rate_.
SoundMixer::SoundMixer(std::uint32_t sample_rate) : rate_(sample_rate ? sample_rate : kOutputRate) {}

VoiceId SoundMixer::play(std::shared_ptr<const Clip> clip, VoiceParams params) {
    // The default id returned here has an index no slot reaches, so finished answers true for it
    // and the setters and stop do nothing. Refusing empty clips also lets mix_voice count on at
    // least one frame.
    if (!clip || clip->frames() == 0) return {};
    // Clip frames to advance per output frame: a 44100 Hz clip at speed 1 into 48000 Hz gives
    // 0.91875.
    double step = static_cast<double>(sane_speed(params.speed)) * clip->sample_rate / rate_;
    std::lock_guard lock(mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(voices_.size());
        voices_.emplace_back();
    }
    Voice& v = voices_[index];
    // Read before the reset below wipes it. Each reuse of a slot raises the generation by one,
    // which is what makes ids of its earlier voices stale.
    std::uint32_t generation = v.generation + 1;
    v = Voice{};
    v.clip = std::move(clip);
    v.step = static_cast<std::uint64_t>(std::llround(step * 4294967296.0));
    v.volume = sane_volume(params.volume);
    v.looping = params.looping;
    v.paused = params.paused;
    v.used = true;
    v.generation = generation;
    ++live_;
    return {index, generation};
}

// Call with mutex_ held, and drop the pointer before unlocking: a later play may grow voices_ and
// move its elements.
SoundMixer::Voice* SoundMixer::find(VoiceId id) {
    if (id.index >= voices_.size()) return nullptr;
    Voice& v = voices_[id.index];
    return v.used && v.generation == id.generation ? &v : nullptr;
}
const SoundMixer::Voice* SoundMixer::find(VoiceId id) const {
    return const_cast<SoundMixer*>(this)->find(id);
}

void SoundMixer::set_volume(VoiceId id, float volume) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->volume = sane_volume(volume);
}

void SoundMixer::set_paused(VoiceId id, bool paused) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->paused = paused;
}

void SoundMixer::stop(VoiceId id) {
    std::lock_guard lock(mutex_);
    Voice* v = find(id);
    // A second stop with the same id ends here, so a slot is never put on free_ twice and live_
    // stays in step.
    if (!v) return;
    v->used = false;
    v->clip.reset();
    free_.push_back(id.index);
    --live_;
}

bool SoundMixer::finished(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    // A looping voice never becomes done; it counts as finished only after stop.
    return !v || v->done;
}

std::size_t SoundMixer::voice_count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

// Adds the voice to what `out` already holds. The caller holds mutex_ and passes only voices in
// use, whose clip is therefore set and not empty.
void SoundMixer::mix_voice(Voice& v, float* out, std::size_t frames) {
    const Clip& c = *v.clip;
    const std::size_t length = c.frames();
    const float* s = c.samples.data();
    const float vol = v.volume;
    std::uint64_t pos = v.pos;
    const std::uint64_t step = v.step;
    const std::uint64_t end = static_cast<std::uint64_t>(length) << 32;
    constexpr float kFrac = 1.0f / 4294967296.0f;
    std::size_t i = 0;
    while (i < frames) {
        if (pos >= end) {
            if (!v.looping) {
                v.done = true;
                break;
            }
            // The remainder keeps the overshoot past the end, so a loop stays in time, and it also
            // copes with a step longer than the whole clip.
            pos %= end;
        }
        // Frames up to the last one whose successor is still inside the clip need no wrap test.
        std::uint64_t safe_end = static_cast<std::uint64_t>(length - 1) << 32;
        std::size_t run = frames - i;
        // Division rounded up counts the output frames that start before safe_end. With 5 clip
        // frames, safe_end is 4; from 0 at step 1.5 that is 3 frames (0, 1.5, 3). The next, at
        // 4.5, takes the single-frame branch, after which the end test runs again.
        if (pos < safe_end) run = std::min<std::uint64_t>(run, (safe_end - pos + step - 1) / step);
        else run = 1;
        if (c.channels == 1) {
            for (std::size_t k = 0; k < run; ++k, ++i, pos += step) {
                // The high half is the frame and the low half the blend: position 2.25 between
                // samples 0.4 and 0.8 gives 0.4 + 0.4 x 0.25 = 0.5.
                std::size_t at = static_cast<std::size_t>(pos >> 32);
                float f = static_cast<float>(pos & 0xffffffffu) * kFrac;
                float a = s[at];
                float b = at + 1 < length ? s[at + 1] : (v.looping ? s[0] : 0.0f);
                float x = (a + (b - a) * f) * vol;
                out[2 * i] += x;
                out[2 * i + 1] += x;
            }
        } else {
            for (std::size_t k = 0; k < run; ++k, ++i, pos += step) {
                std::size_t at = static_cast<std::size_t>(pos >> 32);
                float f = static_cast<float>(pos & 0xffffffffu) * kFrac;
                // Past the last frame a loop blends into frame 0, while a one-shot blends towards
                // silence.
                std::size_t next = at + 1 < length ? at + 1 : 0;
                float nl = at + 1 < length || v.looping ? s[2 * next] : 0.0f;
                float nr = at + 1 < length || v.looping ? s[2 * next + 1] : 0.0f;
                out[2 * i] += (s[2 * at] + (nl - s[2 * at]) * f) * vol;
                out[2 * i + 1] += (s[2 * at + 1] + (nr - s[2 * at + 1]) * f) * vol;
            }
        }
    }
    v.pos = pos;
}

void SoundMixer::render(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    std::size_t frames = out.size() / 2;
    {
        std::lock_guard lock(mutex_);
        for (Voice& v : voices_) {
            if (v.used && !v.done && !v.paused) mix_voice(v, out.data(), frames);
        }
    }
    // Clamped only after all voices are summed, so 0.8 and 0.7 together give 1.0. This touches
    // only the caller's buffer and needs no lock.
    for (float& x : out) x = std::clamp(x, -1.0f, 1.0f);
}

}  // namespace engine::audio
