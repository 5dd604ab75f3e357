// Sound effects: the sound table and its variant banks, the mixer's bus volumes, and the systems
// that turn game events and the request message any module sends (common/sfx.hpp) into voices.
//
// Sections: the table (Bus, Buses, SoundDef, Catalog) · banks · mixer and messages · playback
// state · the plugin · rules the systems use, exposed for the music and for tests.
//
// The six systems run chained in Update (mute key, combat, swings, footsteps, equipment, then
// the player) so that requests raised by game events of a frame play in that same frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "client/common/sfx.hpp"
#include "engine/app.hpp"
#include "engine/audio/clip.hpp"
#include "shared/data.hpp"
#include "shared/data_pack.hpp"
#include "shared/enums.hpp"

namespace client::audio {

// ---- the sound table (data/sounds.ron) ----------------------------------------------------

enum class Bus : std::uint8_t { Music, Ambience, Sfx, Ui };
const shared::data::EnumInfo& ron_enum(const Bus*);

// Starting volumes of the mixer, each held within 0..1 (a value that is not finite reads as 1).
struct Buses {
    float master = 1.0f;
    float music = 1.0f;
    float ambience = 1.0f;
    float sfx = 1.0f;
    float ui = 1.0f;
    bool operator==(const Buses&) const = default;
};

// The playback rules of one sound key.
struct SoundDef {
    Bus bus = Bus::Sfx;
    float volume = 1.0f;
    std::pair<float, float> pitch{1.0f, 1.0f};  // speed factor range (low, high)
    float cooldown = 0.0f;                      // seconds between two starts
    std::uint8_t max_voices = 4;
    float range = 320.0f;  // world units at which a positioned sound is silent
    bool operator==(const SoundDef&) const = default;
};

template <class V>
using KeyMap = std::unordered_map<std::string, V, shared::TextHash, std::equal_to<>>;

// Resource: the whole table, never changed after start-up.
struct Catalog {
    Buses buses;
    KeyMap<SoundDef> sounds;

    // Null for a key the table lacks.
    const SoundDef* find(std::string_view key) const;
};

// The table's text as a Catalog; bus volumes already held within 0..1.
shared::ron::Parsed<Catalog> parse_catalog(std::string_view text);
// Reads data/sounds.ron through the data access. The error is the start-up's fatal text,
// "cannot load sounds: {}".
[[nodiscard]] base::Result<Catalog> load_catalog(const shared::DataSource& source = shared::data_source());

// ---- banks --------------------------------------------------------------------------------

// "audio/" and the key with its dots turned into slashes: mob.cave_troll.hurt is
// audio/mob/cave_troll/hurt.
std::string variant_folder(std::string_view key);
// The asset paths "{folder}/{name}" of the entries of the key's folder under `root` whose names
// are valid UTF-8 and end in ".ogg", sorted byte-wise. A missing or unreadable folder gives none.
std::vector<std::string> list_variants(std::string_view root, std::string_view key);

// Resource: for every key of the table, its variants' clips in variant order (possibly none).
struct SoundBanks {
    KeyMap<std::vector<engine::audio::ClipHandle>> banks;

    // Null for a key the table lacks.
    const std::vector<engine::audio::ClipHandle>* find(std::string_view key) const;
};

// ---- mixer and messages -------------------------------------------------------------------

// Resource: master and bus volumes and the mute flag. The settings read and write it.
struct Mixer {
    float master = 1.0f;
    float music = 1.0f;
    float ambience = 1.0f;
    float sfx = 1.0f;
    float ui = 1.0f;
    bool muted = false;
    bool operator==(const Mixer&) const = default;

    float bus_volume(Bus bus) const;
};

// Component of every voice entity play_sfx starts.
struct Voice {
    std::string_view key;
};

// The keyboard state the mute toggle reads, filled each frame from the engine's keys. Ctrl+M is
// a key of the program, not of the game: it mutes on the login screen too, but not while a
// text field has the keyboard.
struct MuteKeys {
    bool ctrl_held = false;  // either Ctrl key
    bool m_pressed = false;  // M went down this frame
    bool operator==(const MuteKeys&) const = default;
};

// ---- playback state -----------------------------------------------------------------------

// Resource: what the player remembers between requests.
struct SfxState {
    std::unordered_map<std::string_view, float> last_played;        // elapsed seconds of the last start
    std::unordered_map<std::string_view, std::size_t> last_variant;  // variant index of the last start
    std::uint64_t rng = 0;                                           // xorshift state; 0 at start
};

// ---- the plugin ---------------------------------------------------------------------------

// Reads the sound table (fatal "cannot load sounds: {}" when it cannot), then as add_game_audio.
struct GameAudioPlugin {
    void build(engine::App& app) const;
};

// The build after the table is read: the mixer seeded from the table's buses with the given mute
// flag, the Catalog, the messages, SfxState, load_banks in Startup, the six Update systems and
// the monster removal observer. Adds the engine's audio plugin on the assets folder when the app
// has none.
void add_game_audio(engine::App& app, Catalog catalog, bool muted);

// ---- rules --------------------------------------------------------------------------------

// The start-up mute decision from TOVEL_MUTE's raw value and whether TOVEL_BOT is set.
bool start_muted(std::optional<std::string_view> mute, bool bot);

// Loudness by distance from the listener: 1 within 48 units, falling as the square to 0 at range.
float distance_gain(float distance, float range);

// One step of the 64-bit xorshift; a zero state is first replaced by 0x9E3779B97F4A7C15.
std::uint64_t xorshift_step(std::uint64_t& state);
// The top 24 bits of a generator value as a fraction in [0, 1).
float unit_fraction(std::uint64_t value);
// The variant index for u in [0, 1) among n > 0, never `last` again when n > 1.
std::size_t pick_variant(float u, std::size_t n, std::optional<std::size_t> last);

// A monster's sound for an event: "death", "hurt", or anything else meaning its attack.
std::string_view mob_sound_key(shared::combat::MobKind kind, std::string_view event);
std::string_view footstep_key(shared::world::GroundKind ground);

}  // namespace client::audio
