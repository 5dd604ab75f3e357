// The audio plugin, the sound player and the rules it follows: distance, variants, pitch.
#include "client/shell/audio.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "client/shell/audio_systems.hpp"
#include "shared/env.hpp"

namespace client::audio {

// ---- rules --------------------------------------------------------------------------------

float Mixer::bus_volume(Bus bus) const {
    switch (bus) {
        case Bus::Music: return music;
        case Bus::Ambience: return ambience;
        case Bus::Sfx: return sfx;
        case Bus::Ui: return ui;
    }
    // Reached only by a value outside the enumerators, which then plays at the effects volume.
    return sfx;
}

// Only the exact texts "0" and "1" decide; unset or anything else, such as "true", falls back to
// the bot flag. "0" therefore keeps a bot audible.
bool start_muted(std::optional<std::string_view> mute, bool bot) {
    if (mute == "0") return false;
    if (mute == "1") return true;
    return bot;
}

float distance_gain(float distance, float range) {
    constexpr float kFull = 48.0f;
    // The divisor is held at 1 or more, so a range of 48 or less cannot divide by zero; the sound
    // then fades out within one unit past 48. With range 320, distance 184 gives r = 136 / 272 =
    // 0.5 and a gain of 0.25.
    float r = std::clamp((distance - kFull) / std::max(range - kFull, 1.0f), 0.0f, 1.0f);
    return (1.0f - r) * (1.0f - r);
}

std::uint64_t xorshift_step(std::uint64_t& state) {
    // Zero is a fixed point of the shifts and would yield zero forever. A state left at 0 gives
    // the same sequence on every start.
    std::uint64_t x = state ? state : 0x9E3779B97F4A7C15ull;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return state = x;
}

// Shifting by 40 leaves 24 bits, which a float holds exactly, so the largest result stays just
// below 1 instead of rounding up to it.
float unit_fraction(std::uint64_t value) { return static_cast<float>(value >> 40) * 0x1p-24f; }

std::size_t pick_variant(float u, std::size_t n, std::optional<std::size_t> last) {
    // n must not be zero, because of the modulo, which also keeps the index in range should u
    // reach 1.
    std::size_t index = static_cast<std::size_t>(static_cast<float>(n) * u) % n;
    // A repeat moves on to the next variant and wraps: n = 3 and u = 0.7 give 2, and if 2 was also
    // the last one, the result is 0. A single variant has to repeat.
    if (n != 1 && last == index) index = (index + 1) % n;
    return index;
}

std::string_view mob_sound_key(shared::combat::MobKind kind, std::string_view event) {
    using shared::combat::MobKind;
    // hurt, attack, death
    static constexpr std::string_view kKeys[][3] = {
        {"mob.slime.hurt", "combat.hit_player", "mob.slime.death"},
        {"mob.wolf.hurt", "mob.wolf.attack", "mob.wolf.death"},
        {"mob.goblin.hurt", "mob.goblin.attack", "mob.goblin.death"},
        {"mob.bat.hurt", "mob.bat.attack", "mob.bat.death"},
        {"mob.cave_troll.hurt", "mob.cave_troll.attack", "mob.cave_troll.death"},
        {"mob.crystal_slime.hurt", "mob.crystal_slime.attack", "mob.crystal_slime.death"},
        {"mob.cave_spider.hurt", "mob.cave_spider.attack", "mob.cave_spider.death"},
    };
    // The kind's numeric value picks the row, so the rows must stay in the order of MobKind. A
    // kind beyond the table gets the last row, the cave spider's.
    auto row = std::min<std::size_t>(static_cast<std::size_t>(kind), std::size(kKeys) - 1);
    std::size_t column = event == "hurt" ? 0 : event == "death" ? 2 : 1;
    return kKeys[row][column];
}

std::string_view footstep_key(shared::world::GroundKind ground) {
    using G = shared::world::GroundKind;
    switch (ground) {
        case G::Grass: return "step.grass";
        case G::ForestFloor: return "step.forest";
        case G::Dirt:
        case G::Carpet:
        case G::Rug: return "step.dirt";
        case G::Planks: return "step.wood";
        // Any ground without a case above sounds like stone, including kinds added later.
        default: return "step.stone";
    }
}

// ---- the player ---------------------------------------------------------------------------

void play_sfx(engine::MessageReader<Sfx> requests, engine::Res<Catalog> catalog, engine::OptRes<SoundBanks> banks,
              engine::Res<Mixer> mixer, engine::Res<engine::Time> time, engine::ResMut<SfxState> state,
              engine::Query<const Voice> voices,
              engine::Query<const shared::Position, engine::With<player::LocalPlayer>> listener,
              engine::Local<std::vector<std::string_view>> started, engine::Commands commands) {
    if (!banks) return;  // requests wait in the queue until the banks exist
    // Voices spawned this frame are entities only once the commands are applied; count them here.
    started->clear();
    const shared::Position* ear = listener.single();
    const float now = static_cast<float>(time->elapsed_secs());
    // One flag for the whole process: after the first unknown key, further ones are skipped
    // silently, even if they are different keys.
    static std::atomic<bool> warned{false};

    for (const Sfx& request : requests.read()) {
        const SoundDef* def = catalog->find(request.key);
        const auto* clips = banks->find(request.key);
        if (!def || !clips) {
            if (!warned.exchange(true)) engine::log::warn(kLogTarget, "unknown sound id {}", request.key);
            continue;
        }
        // Requests dropped here or by the checks below leave the state untouched: no cooldown
        // starts and no random number is used up.
        if (clips->empty() || mixer->muted) continue;
        SfxState& s = *state;
        // A key that has never played has no entry and passes. A start earlier in this same loop
        // already counts, so with a positive cooldown a second request in the frame is dropped;
        // with cooldown 0 only the voice limit holds it back.
        if (auto it = s.last_played.find(request.key); it != s.last_played.end() && def->cooldown > now - it->second)
            continue;
        // Adds this frame's starts to the voices already spawned: with max_voices 4, three
        // existing voices and one new start block the next request.
        std::size_t playing = static_cast<std::size_t>(std::count(started->begin(), started->end(), request.key));
        for (const Voice& v : voices) playing += v.key == request.key;
        if (playing >= def->max_voices) continue;

        float gain_by_distance = 1.0f;
        // Without a listener or a position the distance gain stays 1, so interface sounds are not
        // attenuated.
        if (ear && request.at) gain_by_distance = distance_gain(std::hypot(request.at->x - ear->x, request.at->y - ear->y), def->range);
        float gain = gain_by_distance * mixer->master * mixer->bus_volume(def->bus) * def->volume;
        // Too quiet to be worth a voice. At full volumes and range 320 this cuts in beyond about
        // 292.8 units, where r passes 0.9.
        if (gain < 0.01f) continue;

        std::optional<std::size_t> last;
        if (auto it = s.last_variant.find(request.key); it != s.last_variant.end()) last = it->second;
        // Each started sound takes two generator steps, first for the variant and then for the
        // speed.
        std::size_t index = pick_variant(unit_fraction(xorshift_step(s.rng)), clips->size(), last);
        auto [low, high] = def->pitch;
        // A pitch range of 0.9 to 1.1 with fraction 0.25 gives speed 0.95; equal bounds give a
        // fixed speed.
        float speed = low + (high - low) * unit_fraction(xorshift_step(s.rng));

        engine::log::debug(kLogTarget, "play {} #{} volume {}", request.key, index, std::round(gain * 100.0f) / 100.0f);
        // Both maps and the Voice keep views of the key, not copies, so its text must outlive
        // them.
        s.last_variant[request.key] = index;
        s.last_played[request.key] = now;
        started->push_back(request.key);
        commands.spawn(engine::audio::AudioPlayer{(*clips)[index]}, Voice{request.key},
                       engine::audio::PlaybackSettings{.mode = engine::audio::PlaybackMode::Despawn,
                                                       .volume = gain,
                                                       .speed = speed});
    }
}

// ---- the plugin ---------------------------------------------------------------------------

void add_game_audio(engine::App& app, Catalog catalog, bool muted) {
    if (!app.has_plugin<engine::audio::AudioPlugin>())
        app.add_plugins(engine::audio::AudioPlugin{.assets_root = shared::assets_dir()});
    // b refers into catalog, so the Mixer must be built from it before the following call moves
    // the catalog away.
    const Buses& b = catalog.buses;
    app.insert_resource(Mixer{b.master, b.music, b.ambience, b.sfx, b.ui, muted})
        .insert_resource(std::move(catalog))
        .add_message<Sfx>()
        .add_message<Footstep>()
        .init_resource<SfxState>()
        .init_resource<MobRemains>()
        .init_resource<MuteKeys>()
        .add_systems(engine::Schedule::Startup, load_banks)
        .add_systems(engine::Schedule::Update,
                     engine::systems(read_mute_keys, toggle_mute, combat_sounds, swing_sounds, footstep_sounds, equip_sounds, play_sfx)
                         .chain())
        .add_observer(mob_death_sound);
}

void GameAudioPlugin::build(engine::App& app) const {
    auto catalog = load_catalog();
    // The dereference further down relies on fatal not returning.
    if (!catalog) engine::fatal(catalog.error());
    std::optional<std::string> mute = shared::env_text("TOVEL_MUTE");
    // Only the presence of TOVEL_BOT counts here; its value is not looked at.
    bool muted = start_muted(mute, shared::dev_env_var_os("TOVEL_BOT").has_value());
    add_game_audio(app, std::move(*catalog), muted);
}

}  // namespace client::audio
