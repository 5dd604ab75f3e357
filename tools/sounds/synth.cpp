// Each key's sound is built from a few envelopes over sine, square, saw and noise, with its pitch
// and colour taken from a hash of the key so that no two keys sound alike.
#include "synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tools::synth {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// FNV-1a over the bytes of the key. The cast keeps a char above 127 from sign-extending into the
// upper bits, and the multiplication relies on unsigned wraparound. Changing it would alter the
// pitch and noise of the sounds derived from it.
std::uint32_t hash(std::string_view s, std::uint32_t seed = 2166136261u) {
    std::uint32_t h = seed;
    for (char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return h;
}

// Deterministic noise.
struct Noise {
    // Must not be zero: the xorshift steps in next() map zero to itself, which would give a
    // constant -1. Users here seed it with `| 1u` for that reason.
    std::uint32_t state;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 maps the 32-bit state to 0..2, and subtracting 1 centres it on zero.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

enum class Wave { Sine, Square, Saw, Triangle };

// Phase counts cycles, not radians, so only its fractional part matters. Square and saw peak at
// 0.6 and 0.7 while sine and triangle reach 1, so equal gains do not give equal peaks.
float wave(Wave w, float phase) {
    float p = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine: return std::sin(kTau * p);
        case Wave::Square: return p < 0.5f ? 0.6f : -0.6f;
        case Wave::Saw: return 0.7f * (2.0f * p - 1.0f);
        case Wave::Triangle: return 4.0f * std::abs(p - 0.5f) - 1.0f;
    }
    return 0.0f;
}

// Truncates, so 0.05 s gives 1102 samples, not 1102.5. Seconds must not be negative, as the result
// is unsigned.
std::size_t frames(float secs) { return static_cast<std::size_t>(secs * kRate); }

// Attack then exponential-ish release over the whole length.
float envelope(float t, float len, float attack) {
    // With an attack of 0 this test fails even at t = 0, so nothing is divided by zero.
    if (t < attack) return t / attack;
    // x runs from 0 at the end of the attack to 1 at len. The floor of 1e-3 keeps the divisor
    // positive when the attack is as long as the sound.
    float x = (t - attack) / std::max(len - attack, 1e-3f);
    // Squaring makes the fall steep at first and gentle near silence: halfway through the release
    // the level is 0.25.
    return std::max(0.0f, 1.0f - x) * std::max(0.0f, 1.0f - x);
}

// A gliding tone added into out from `start` seconds.
void tone(std::vector<float>& out, float start, float len, float f0, float f1, Wave w, float gain, float attack = 0.005f,
          float vibrato = 0.0f) {
    // Phase is summed sample by sample because the frequency moves. Computing it as f * t would
    // bend the glide and click under vibrato.
    float phase = 0.0f;
    std::size_t s = frames(start), n = frames(len);
    // Grows the buffer but does not shrink it, so layers of different lengths can be added in any
    // order.
    if (out.size() < s + n) out.resize(s + n);
    for (std::size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kRate;
        float f = f0 + (f1 - f0) * (t / len);
        // `vibrato` is the wobble rate in Hz; its depth is fixed at 3% either side of the glide.
        if (vibrato > 0.0f) f *= 1.0f + 0.03f * std::sin(kTau * vibrato * t);
        phase += f / kRate;
        out[s + i] += gain * envelope(t, len, attack) * wave(w, phase);
    }
}

// Low-passed noise; `colour` 0..1 from dull to bright.
void noise(std::vector<float>& out, float start, float len, float colour, float gain, std::uint32_t seed,
           float attack = 0.002f) {
    Noise rng{seed | 1u};
    std::size_t s = frames(start), n = frames(len);
    if (out.size() < s + n) out.resize(s + n);
    float y = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kRate;
        // One-pole low-pass: y moves a fraction `colour` of the way to each new value. At 1 the
        // noise passes unchanged, and near 0 it is dull and also much quieter.
        y += colour * (rng.next() - y);
        out[s + i] += gain * envelope(t, len, attack) * y;
    }
}

// Scales up as well as down: a buffer peaking at 0.4 is doubled to reach 0.8. Silence is left
// alone, since its peak of zero cannot be divided by.
void normalise(std::vector<float>& out, float peak) {
    float m = 0.0f;
    for (float x : out) m = std::max(m, std::abs(x));
    if (m > 0.0f)
        for (float& x : out) x *= peak / m;
}

// A seamless loop: notes of a scale on a fixed grid, every note ending inside the loop.
std::vector<float> music(std::string_view key) {
    // `beat` is in seconds and `scale` in Hz. `melody` holds indices into `scale`, so each must be
    // below its size.
    struct Style {
        float beat;
        std::vector<float> scale;
        Wave lead, bass;
        std::vector<int> melody;
    };
    Style style;
    if (key == "music.combat") style = {0.1875f, {220.0f, 261.6f, 293.7f, 329.6f, 392.0f}, Wave::Square, Wave::Saw,
                                        {0, 2, 4, 2, 0, 3, 4, 1, 0, 2, 4, 3, 1, 2, 0, 4}};
    else if (key == "music.forest") style = {0.375f, {220.0f, 246.9f, 261.6f, 329.6f, 349.2f}, Wave::Triangle,
                                             Wave::Sine, {0, 2, 3, 2, 4, 3, 1, 0, 2, 4, 3, 1, 0, 1, 2, 0}};
    else style = {0.25f, {261.6f, 293.7f, 329.6f, 392.0f, 440.0f}, Wave::Sine, Wave::Triangle,
                  {0, 2, 4, 2, 3, 1, 4, 0, 2, 3, 4, 2, 1, 3, 2, 0}};
    // The melody plays twice, making 32 notes: 6 s for combat, 12 s for forest and 8 s for any
    // other key.
    const std::size_t notes = style.melody.size() * 2;
    std::vector<float> out(frames(style.beat * static_cast<float>(notes)), 0.0f);
    for (std::size_t i = 0; i < notes; ++i) {
        float f = style.scale[static_cast<std::size_t>(style.melody[i % style.melody.size()])];
        if (i >= style.melody.size()) f *= 1.5f;  // the second half a fifth higher
        // Lasting 0.95 of a beat, each lead note fades out before the next begins.
        tone(out, style.beat * static_cast<float>(i), style.beat * 0.95f, f, f, style.lead, 0.35f, 0.01f);
        // A bass note every fourth beat lasts 3.9 beats. The last starts at beat 28 and ends at
        // 31.9, inside the 32-beat loop.
        if (i % 4 == 0) {
            float root = style.scale[0] / 2.0f;
            tone(out, style.beat * static_cast<float>(i), style.beat * 3.9f, root, root, style.bass, 0.3f, 0.02f);
        }
    }
    // Holds the loop to its exact length should tone() have extended the buffer.
    out.resize(frames(style.beat * static_cast<float>(notes)));
    return out;
}

std::vector<float> ambience(std::string_view key) {
    std::uint32_t h = hash(key);
    float len = 4.0f;
    std::vector<float> out(frames(len), 0.0f);
    // This generator feeds both the background and the event times below, so changing the length
    // or sample rate also moves every crackle and chirp.
    Noise rng{h | 1u};
    float y = 0.0f;
    bool fire = key == "loop.campfire";
    for (float& x : out) {
        y += (fire ? 0.05f : 0.02f) * (rng.next() - y);
        x = y * (fire ? 2.0f : 1.5f);
    }
    // Crackles for a fire, chirps for birds; none cross the loop's end.
    for (int i = 0; i < (fire ? 28 : 6); ++i) {
        // Maps the noise to 0..1 and then to 0..3.5 s. A chirp of 0.12 s therefore ends by 3.62 s,
        // within the 4 s loop.
        float at = (rng.next() * 0.5f + 0.5f) * (len - 0.5f);
        if (fire) noise(out, at, 0.03f, 0.9f, 0.6f, h + static_cast<std::uint32_t>(i));
        else tone(out, at, 0.12f, 2400.0f + 600.0f * rng.next(), 3200.0f, Wave::Sine, 0.15f, 0.01f, 12.0f);
    }
    out.resize(frames(len));
    return out;
}

}  // namespace

int variant_count(std::string_view key) {
    if (key.starts_with("step.")) return 3;
    if (key.starts_with("combat.") || key.ends_with(".hurt")) return 2;
    return 1;
}

// The first matching branch wins, so exact keys such as combat.swing and player.death must stay
// ahead of the prefix or suffix tests that also match them. Music and ambience return early and
// skip the final normalising. `variant` is not checked against variant_count().
std::vector<float> make_sound(std::string_view key, int variant) {
    if (key.starts_with("music.")) return music(key);
    if (key.starts_with("amb.") || key.starts_with("loop.")) return ambience(key);

    std::uint32_t h = hash(key);
    float spread = 1.0f + 0.07f * static_cast<float>(variant);  // variants differ a little in pitch
    // Gives 150 to 599 Hz before the variant's spread. The monster calls and the final fallback
    // use it.
    float base = (150.0f + static_cast<float>(h % 450u)) * spread;
    std::uint32_t seed = h + static_cast<std::uint32_t>(variant) * 7919u;
    std::vector<float> out;
    if (key.starts_with("ui.")) {
        float f = 700.0f + static_cast<float>(h % 900u);
        if (key == "ui.window_open") tone(out, 0, 0.16f, f * 0.6f, f, Wave::Sine, 0.8f);
        else if (key == "ui.window_close") tone(out, 0, 0.16f, f, f * 0.6f, Wave::Sine, 0.8f);
        else if (key == "ui.drop_slot") tone(out, 0, 0.12f, 320.0f, 200.0f, Wave::Triangle, 0.8f);
        else if (key == "ui.drag_start") tone(out, 0, 0.08f, 260.0f, 420.0f, Wave::Triangle, 0.7f);  // a lift
        else tone(out, 0, key == "ui.hover" ? 0.04f : 0.07f, f, f, Wave::Sine, 0.8f);
    } else if (key.starts_with("step.")) {
        float colour = key == "step.grass" ? 0.12f : key == "step.forest" ? 0.2f : key == "step.dirt" ? 0.3f
                                           : key == "step.wood" ? 0.45f : 0.8f;
        // Noise has no pitch to shift, so variants differ by seed and by 10 ms of length each.
        noise(out, 0, 0.06f + 0.01f * static_cast<float>(variant), colour, 0.9f, seed);
        if (key == "step.wood") tone(out, 0, 0.06f, 180.0f * spread, 140.0f, Wave::Sine, 0.6f);
        if (key == "step.stone") tone(out, 0, 0.02f, 2000.0f * spread, 1800.0f, Wave::Square, 0.3f);
    } else if (key == "combat.swing") {
        // The 0.08 s attack makes the noise swell instead of strike; the spread changes its
        // brightness.
        noise(out, 0, 0.2f, 0.3f * spread, 0.8f, seed, 0.08f);
    } else if (key == "combat.bow") {
        tone(out, 0, 0.25f, 220.0f * spread, 200.0f, Wave::Saw, 0.7f, 0.002f, 20.0f);
    } else if (key.starts_with("combat.")) {
        noise(out, 0, 0.12f, 0.6f, 0.7f, seed);
        tone(out, 0, 0.15f, key == "combat.hit" ? 160.0f * spread : 100.0f * spread, 60.0f, Wave::Sine, 0.9f);
    } else if (key == "item.equip_weapon") {
        tone(out, 0, 0.25f, 1200.0f, 1200.0f, Wave::Triangle, 0.5f);
        // Starts while the first tone still rings, a fifth above it, so the whole lasts 0.31 s.
        tone(out, 0.06f, 0.25f, 1800.0f, 1800.0f, Wave::Triangle, 0.5f);
    } else if (key == "item.equip_armor") {
        noise(out, 0, 0.15f, 0.25f, 0.6f, seed);
        tone(out, 0.03f, 0.18f, 420.0f, 380.0f, Wave::Square, 0.4f);
    } else if (key == "item.potion") {
        tone(out, 0, 0.35f, 300.0f, 800.0f, Wave::Sine, 0.8f, 0.01f, 9.0f);
    } else if (key == "ui.error") {
        tone(out, 0, 0.09f, 220.0f, 200.0f, Wave::Square, 0.6f);
        tone(out, 0.1f, 0.12f, 180.0f, 160.0f, Wave::Square, 0.6f);
    } else if (key == "item.pickup" || key == "item.pickup_gear") {
        const float f = key == "item.pickup" ? 880.0f : 520.0f;
        tone(out, 0, 0.08f, f, f, Wave::Triangle, 0.6f);
        tone(out, 0.06f, 0.12f, f * 1.5f, f * 1.5f, Wave::Triangle, 0.6f);
    } else if (key == "item.coins") {
        for (int i = 0; i < 3; ++i) tone(out, 0.05f * static_cast<float>(i), 0.1f, 2400.0f + 300.0f * static_cast<float>(i), 2300.0f, Wave::Square, 0.3f);
    } else if (key == "craft.done" || key == "player.level_up") {
        const float notes[] = {523.3f, 659.3f, 784.0f, 1046.5f};
        const float step = key == "craft.done" ? 0.07f : 0.11f;
        // Each note lasts 1.8 steps and so overlaps the next. For craft.done the last starts at
        // 0.21 s and ends near 0.34 s.
        for (int i = 0; i < 4; ++i) tone(out, step * static_cast<float>(i), step * 1.8f, notes[i], notes[i], Wave::Triangle, 0.6f);
    } else if (key == "gather.chop") {
        noise(out, 0, 0.08f, 0.5f, 0.9f, seed);
        tone(out, 0, 0.12f, 200.0f, 120.0f, Wave::Sine, 0.8f);
    } else if (key == "gather.mine") {
        tone(out, 0, 0.05f, 2600.0f, 2400.0f, Wave::Square, 0.4f);
        noise(out, 0, 0.15f, 0.7f, 0.7f, seed);
    } else if (key == "gather.herb") {
        noise(out, 0, 0.18f, 0.15f, 0.6f, seed, 0.05f);
    } else if (key == "gather.tree_fall") {
        noise(out, 0, 0.6f, 0.25f, 0.6f, seed, 0.3f);
        // The low thud begins as the noise dies away, stretching the sound to 0.9 s.
        tone(out, 0.5f, 0.4f, 90.0f, 50.0f, Wave::Sine, 0.9f);
    } else if (key == "gather.logs_land") {
        tone(out, 0, 0.1f, 260.0f, 180.0f, Wave::Sine, 0.7f);
        noise(out, 0, 0.05f, 0.4f, 0.5f, seed);
    } else if (key == "loot.fly") {
        tone(out, 0, 0.2f, 600.0f, 1400.0f, Wave::Sine, 0.5f);
    } else if (key == "loot.collect") {
        tone(out, 0, 0.07f, 1320.0f, 1320.0f, Wave::Sine, 0.5f);
        tone(out, 0.05f, 0.12f, 1760.0f, 1760.0f, Wave::Sine, 0.5f);
    } else if (key == "player.death") {
        tone(out, 0, 0.9f, 440.0f, 110.0f, Wave::Square, 0.7f, 0.01f);
    } else if (key.ends_with(".death")) {
        tone(out, 0, 0.6f, base * 1.5f, base * 0.4f, Wave::Saw, 0.8f, 0.01f, 6.0f);
    } else if (key.ends_with(".attack")) {
        tone(out, 0, 0.3f, base, base * 1.2f, Wave::Saw, 0.7f, 0.03f, 18.0f);
        noise(out, 0, 0.3f, 0.15f, 0.3f, seed, 0.03f);
    } else if (key.ends_with(".hurt")) {
        tone(out, 0, 0.15f, base * 1.8f, base * 1.2f, Wave::Square, 0.7f);
    } else {
        tone(out, 0, 0.2f, base, base, Wave::Sine, 0.8f);
    }
    // Every sound reaching here peaks at 0.8, so the gains above only balance layers against each
    // other. In a sound with a single layer, changing its gain has no audible effect.
    normalise(out, 0.8f);
    return out;
}

}  // namespace tools::synth
