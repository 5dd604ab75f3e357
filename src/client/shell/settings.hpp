// The player's settings: the record of settings.ron, where the file lies, reading it once per
// process, writing it back, and the autosave that writes a settled change one second after it
// (or at exit). The settings window's systems are declared in settings_window.hpp.
//
// Sections: the record · the file · resources · the autosave state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "client/common/settings_paths.hpp"
#include "client/common/log_message.hpp"
#include "client/common/settings_state.hpp"
#include "client/inventory/quickbar.hpp"
#include "client/shell/audio.hpp"
#include "client/world_view/fog.hpp"
#include "client/world_view/render.hpp"
#include "engine/app.hpp"
#include "engine/scene/window.hpp"
#include "net/link.hpp"
#include "shared/balance_rules.hpp"
#include "shared/data.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/housing.hpp"

namespace client::settings {

// ---- the record ---------------------------------------------------------------------------

using quickbar::QuickSlotMap;
using quickbar::QuickSlotRow;

// settings.ron. Every field is optional: an absent one leaves the game's own value in place.
// Declaration order is the order of writing and comparing.
struct SavedSettings {
    std::optional<float> master;
    std::optional<float> music;
    std::optional<float> ambience;
    std::optional<float> sfx;
    std::optional<float> ui;
    std::optional<bool> muted;
    std::optional<std::uint32_t> zoom;
    std::optional<bool> fullscreen;
    std::optional<std::string> language;
    std::optional<fog::FogQuality> fog;
    std::optional<bool> hide_hp;
    std::optional<bool> hide_minimap;
    std::optional<QuickSlotMap> quick_slots;
    bool operator==(const SavedSettings&) const = default;
};
const shared::data::Record<SavedSettings>& ron_record(const SavedSettings*);

// Volumes held within 0..1 (not finite: absent), zoom within 1..8, a language other than
// exactly "th" or "en" absent.
SavedSettings within_ranges(SavedSettings s);

// ---- the file -----------------------------------------------------------------------------

// The platform's line break, used inside the written record.
inline constexpr std::string_view kNewline = "\n";

// settings_path() and guest_path(): common/settings_paths.hpp.

// The file's record after the range rules, or "{path}: {cause}".
[[nodiscard]] base::Result<SavedSettings> read_settings_file(const std::filesystem::path& path);
// The text's record before the range rules.
shared::ron::Parsed<SavedSettings> parse_settings(std::string_view text);

// The whole file: the comment line and LF, the record (every field, one a line, `newline` after
// each line of it), then LF.
std::string settings_text(const SavedSettings& s, std::string_view newline = kNewline);
// Creates the folder when missing, then writes the text through "{path}.tmp", flushed and
// renamed over the file. Errors are "{file or folder}: {cause}".
[[nodiscard]] base::Status save_settings(const std::filesystem::path& path, const SavedSettings& s);

// All fields absent under TOVEL_BOT (development builds); otherwise the file's record, or all
// absent when there is no file yet (told at information level), or with a warning when there is
// no path or the file cannot be read.
SavedSettings load_saved_settings();
// load_saved_settings() run once per process, whichever thread asks first; read-only after.
const SavedSettings& saved_settings();

// An existing file that does not read as settings is moved to "{path}.bak" (or ".bak2", ".bak3"
// ... beside earlier copies) before anything overwrites it. Success when there was nothing to
// keep or it was kept; otherwise the file must not be overwritten.
[[nodiscard]] base::Status keep_unreadable(const std::filesystem::path& path);

// Busy: another game holds the settings folder, nothing was written (try again next frame).
enum class WriteOutcome : std::uint8_t { Saved, NoPath, Failed, Busy };
// The autosave's write, under the settings folder's lock (one game at a time; waiting up to
// `wait` for another game's, then writing all the same): keep an unreadable file, then save;
// logs what happened.
WriteOutcome write_settings(const std::optional<std::filesystem::path>& path, const SavedSettings& s,
                            std::chrono::milliseconds wait = {});

// ---- resources ----------------------------------------------------------------------------

// HudHidden, the HUD's hidden flags: common/settings_state.hpp.

// Resource: the player's interface language ("th" or "en"): the saved one, then the one picked in
// the settings window, in effect from the next start; none while neither, so that a language
// given for one run (TOVEL_LANG) or the game's own default is never saved as the player's.
struct LanguageChoice {
    std::optional<std::string> code;
    bool operator==(const LanguageChoice&) const = default;
};

// Whether the settings are being saved, as the window's line and the notices tell the player.
enum class SaveHealth : std::uint8_t { Saving, Unsaved };

// ---- the autosave state -------------------------------------------------------------------

// Per-run overrides (TOVEL_MUTE, TOVEL_ZOOM) put a value into the live state that is not the
// player's. While the live value is still the one the override gave, the player's own value
// from the file is saved in its place.
struct Overrides {
    bool mute = false;
    bool zoom = false;
    std::optional<bool> saved_muted;
    std::optional<std::uint32_t> saved_zoom;
    std::optional<bool> start_muted;            // live flag at the first snapshot
    std::optional<std::uint32_t> start_zoom;    // live zoom at the first snapshot

    // Replaces overridden live values of a snapshot by the player's.
    void to_player_values(SavedSettings& snapshot);
};

// Resource of the autosave.
struct Autosave {
    std::optional<SavedSettings> last;     // the settled state: the first observed, then each written
    std::optional<SavedSettings> pending;  // a changed state waiting for its quiet second
    float pending_since = 0;               // clock seconds when `pending` was first observed
    // The pending state's write failed: it is tried again on the next change, every
    // kRetrySecs, or at exit, not every frame.
    bool failed = false;
    float tried_at = 0;  // clock seconds of the last write asked for
    // Unsaved from a write that failed (or found nowhere to write) until one works.
    SaveHealth health = SaveHealth::Saving;
    Overrides overrides;

    static constexpr float kRetrySecs = 5.0f;

    // One frame: the live state (none when it cannot be observed yet), whether the app exits,
    // the clock. Returns the state to write now, if any; report the outcome with `settle`.
    std::optional<SavedSettings> step(std::optional<SavedSettings> snapshot, bool exiting, float now);
    void settle(WriteOutcome outcome);
};

// The live state as the file would hold it: every field present.
SavedSettings snapshot_of(const audio::Mixer& mixer, std::uint32_t zoom, bool fullscreen, const LanguageChoice& language,
                          fog::FogQuality fog, const HudHidden& hud, const quickbar::QuickSlots& slots);

// ---- the plugin ---------------------------------------------------------------------------

// Which per-run overrides are in force: TOVEL_MUTE set at all (every build), TOVEL_ZOOM
// present (development builds).
struct StartOverrides {
    bool mute = false;
    bool zoom = false;
};
StartOverrides start_overrides();

// PostStartup: pushes `saved` into the live resources and inserts LanguageChoice; an override in
// force keeps its live value (mute, zoom). The mixer, quick slots and HUD flags always count as
// changed; the fog quality, pixel view and window only when a value is set.
void apply_saved_record(const SavedSettings& saved, StartOverrides overrides, engine::ResMut<audio::Mixer> mixer,
                        engine::ResMut<render::PixelView> view,
                        engine::Single<engine::Window, engine::With<engine::PrimaryWindow>> window,
                        engine::ResMut<fog::FogQuality> fog, engine::ResMut<HudHidden> hud,
                        engine::ResMut<quickbar::QuickSlots> slots, engine::Res<shared::lang::Lang> lang,
                        engine::ResMut<Autosave> autosave, engine::Commands commands);
// apply_saved_record with saved_settings() and start_overrides().
void apply_saved(engine::ResMut<audio::Mixer> mixer, engine::ResMut<render::PixelView> view,
                 engine::Single<engine::Window, engine::With<engine::PrimaryWindow>> window,
                 engine::ResMut<fog::FogQuality> fog, engine::ResMut<HudHidden> hud,
                 engine::ResMut<quickbar::QuickSlots> slots, engine::Res<shared::lang::Lang> lang,
                 engine::ResMut<Autosave> autosave, engine::Commands commands);

// The language key of the notice for a change of `health`.
std::string_view save_notice_key(SaveHealth health);
// The language key of the window's last line.
std::string_view save_line_key(SaveHealth health);

// Last, every frame (not under TOVEL_BOT): snapshots the live state while the zoom is chosen and
// there is one primary window, and writes a settled change to settings_path(); when saving stops
// or starts working again, a notice says so in the on-screen log.
void autosave(engine::Res<engine::Time> time, engine::Res<audio::Mixer> mixer, engine::Res<render::PixelView> view,
              engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
              engine::OptRes<LanguageChoice> language, engine::Res<fog::FogQuality> fog, engine::Res<HudHidden> hud,
              engine::Res<quickbar::QuickSlots> slots, engine::MessageReader<engine::AppExit> exits,
              engine::ResMut<Autosave> state, engine::OptRes<shared::lang::Lang> lang,
              engine::MessageWriter<loot::LogMessage> log);

// Update, before the window's refresh: the server's balance notices on the one client entity, in
// arrival order, put in force (a refused multiplier keeps its old value, with a warning). Without
// exactly one client entity, or before the game's balance exists, the notices stay queued.
void receive_balance(
    engine::Query<net::MessageReceiver<shared::balance::BalanceNotice>, engine::With<net::ClientMarker>> clients,
    engine::OptResMut<shared::balance::Balance> balance);

// Registers the settings resources, the start-up apply, the window's systems and the autosave.
// Systems run in PostStartup (apply, then the window is built), Update (the window) and Last
// (the autosave, after every change of the frame).
struct SettingsPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::settings
