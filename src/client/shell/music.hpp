// Music and ambient loops: the place track follows the ground under the local player, fights
// raise a combat heat that switches to the combat track, and a forest ambience and a campfire
// crackle loop beside it. Its three systems run chained in Update, after the game's events of
// the frame, and fade looping audio entities through the audio module's table and mixer.
#pragma once

#include <optional>
#include <string_view>

#include "client/shell/audio.hpp"
#include "engine/app.hpp"

namespace client::music {

// Resource; times are the engine clock's elapsed seconds.
struct MusicState {
    std::optional<float> combat_since;    // present exactly while in combat
    std::optional<std::string_view> track;  // the music key that should play now
    std::optional<std::string_view> place;  // "music.village" or "music.forest"
    float place_since = 0.0f;
    float heat = 0.0f;  // never below 0
    float last_fight = 0.0f;
};

// Component of each loop entity; one per key, never despawned.
struct Loop {
    std::string_view key;
    float level = 0.0f;   // current fade level, 0..1
    float target = 0.0f;  // where the fade goes
    float fade_in = 3.0f;  // seconds for a full fade in on the music bus
    audio::Bus bus = audio::Bus::Music;
};

struct MusicPlugin {
    void build(engine::App& app) const;
};

// ---- rules --------------------------------------------------------------------------------

// The place track of a ground kind; none for ground that keeps the previous one (Dirt, Water).
std::optional<std::string_view> place_track(shared::world::GroundKind ground);
// The fade speed in level per second.
float fade_rate(audio::Bus bus, bool rising, float fade_in);
// level moved towards target by rate x dt, never past it.
float step_level(float level, float target, float rate, float dt);
// The campfire loop's target at distance d from the nearest campfire with audible range r.
float campfire_level(float distance, float range);
// The variant index a loop starts with: the clock's milliseconds modulo the variant count.
std::size_t loop_variant(float now, std::size_t n);

}  // namespace client::music
