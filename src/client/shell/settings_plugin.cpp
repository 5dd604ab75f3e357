// The settings module's systems over the live resources: applying the saved settings at start,
// the autosave, and the plugin that registers them with the window's systems.
#include <cstdlib>

#include "client/common/panel_io.hpp"
#include "client/shell/settings.hpp"
#include "client/shell/settings_window.hpp"
#include "engine/log.hpp"
#include "net/link.hpp"
#include "shared/env.hpp"
#include "shared/protocol/housing.hpp"

namespace client::settings {

// The autosave compares and writes this record whole, so a field left unset here would be written
// as None and the player's stored value lost.
SavedSettings snapshot_of(const audio::Mixer& mixer, std::uint32_t zoom, bool fullscreen, const LanguageChoice& language,
                          fog::FogQuality fog, const HudHidden& hud, const quickbar::QuickSlots& slots) {
    SavedSettings s;
    s.master = mixer.master;
    s.music = mixer.music;
    s.ambience = mixer.ambience;
    s.sfx = mixer.sfx;
    s.ui = mixer.ui;
    s.muted = mixer.muted;
    s.zoom = zoom;
    s.fullscreen = fullscreen;
    s.language = language.code;
    s.fog = fog;
    s.hide_hp = hud.hide_hp;
    s.hide_minimap = hud.hide_minimap;
    s.quick_slots = slots.slots;
    return s;
}

// Only the presence of TOVEL_MUTE matters: set to an empty string or to 0, it still counts.
StartOverrides start_overrides() {
    return {.mute = std::getenv("TOVEL_MUTE") != nullptr, .zoom = shared::dev_env_var_os("TOVEL_ZOOM").has_value()};
}

// Absent fields are treated in two ways: quick slots become empty and the HUD flags false, while
// volumes, mute, zoom, fog and window mode keep their live values. The overrides also go to the
// autosave, which must know them before its first snapshot.
void apply_saved_record(const SavedSettings& saved, StartOverrides overrides, engine::ResMut<audio::Mixer> mixer,
                        engine::ResMut<render::PixelView> view,
                        engine::Single<engine::Window, engine::With<engine::PrimaryWindow>> window,
                        engine::ResMut<fog::FogQuality> fog, engine::ResMut<HudHidden> hud,
                        engine::ResMut<quickbar::QuickSlots> slots, engine::Res<shared::lang::Lang> lang,
                        engine::ResMut<Autosave> autosave, engine::Commands commands) {
    slots->slots = saved.quick_slots.value_or(quickbar::QuickSlotMap{});
    *hud = HudHidden{saved.hide_hp.value_or(false), saved.hide_minimap.value_or(false)};
    if (saved.fog) *fog = *saved.fog;
    audio::Mixer& m = *mixer;
    for (std::uint8_t slot = 0; slot < kVolumeSlots; ++slot) {
        // The order of this array must match the slot numbers volume_of() uses, and kVolumeSlots
        // may not exceed its five entries.
        const std::optional<float>* v[] = {&saved.master, &saved.music, &saved.ambience, &saved.sfx, &saved.ui};
        if (*v[slot]) volume_of(m, slot) = **v[slot];
    }
    if (saved.muted && !overrides.mute) m.muted = *saved.muted;
    if (saved.zoom && !overrides.zoom) view->zoom = *saved.zoom;
    // An absent optional compares unequal to true, so neither absent nor false touches the window
    // mode.
    if (saved.fullscreen == true) window->mode = engine::WindowMode::BorderlessFullscreen;
    // The running language may be one given for this run only: it is never taken as the player's.
    (void)lang;
    // Inserted even when no language was saved, because autosave() takes no snapshot until this
    // resource exists.
    commands.insert_resource(LanguageChoice{saved.language});

    // The autosave keeps the player's own values where an override stands in for them.
    Overrides& o = autosave->overrides;
    // start_muted and start_zoom are not set here: the first snapshot fills them with the live
    // values.
    o.mute = overrides.mute;
    o.zoom = overrides.zoom;
    o.saved_muted = saved.muted;
    o.saved_zoom = saved.zoom;
}

void apply_saved(engine::ResMut<audio::Mixer> mixer, engine::ResMut<render::PixelView> view,
                 engine::Single<engine::Window, engine::With<engine::PrimaryWindow>> window,
                 engine::ResMut<fog::FogQuality> fog, engine::ResMut<HudHidden> hud,
                 engine::ResMut<quickbar::QuickSlots> slots, engine::Res<shared::lang::Lang> lang,
                 engine::ResMut<Autosave> autosave, engine::Commands commands) {
    apply_saved_record(saved_settings(), start_overrides(), mixer, view, window, fog, hud, slots, lang, autosave,
                       commands);
}

// Each frame takes a snapshot if it can, lets the state machine decide, and writes at most one
// state, whose outcome is settled before the function ends.
void autosave(engine::Res<engine::Time> time, engine::Res<audio::Mixer> mixer, engine::Res<render::PixelView> view,
              engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
              engine::OptRes<LanguageChoice> language, engine::Res<fog::FogQuality> fog, engine::Res<HudHidden> hud,
              engine::Res<quickbar::QuickSlots> slots, engine::MessageReader<engine::AppExit> exits,
              engine::ResMut<Autosave> state, engine::OptRes<shared::lang::Lang> lang,
              engine::MessageWriter<loot::LogMessage> log) {
    const bool exiting = !exits.empty();
    exits.clear();
    std::optional<SavedSettings> snapshot;
    const engine::Window* window = nullptr;
    std::size_t count = 0;
    for (const engine::Window& w : windows) window = &w, ++count;
    if (view->zoom != 0 && count == 1 && language) {
        // Any mode other than Windowed is stored as fullscreen, and comes back as borderless at
        // the next start.
        snapshot = snapshot_of(*mixer, view->zoom, window->mode != engine::WindowMode::Windowed, *language, *fog,
                               *hud, *slots);
    }
    // Reading without marking: the state changes only when the machine moves.
    Autosave& a = *state;
    // Called even without a snapshot, so that a change already waiting is still written when the
    // window is gone, for instance at exit.
    auto due = a.step(std::move(snapshot), exiting, static_cast<float>(time->elapsed_secs()));
    if (!due) return;
    // Remembered so that only a change of health gives a notice: a write that fails again every
    // five seconds is announced once.
    const SaveHealth before = a.health;
    // At exit another game's hold is waited for a while: there is no next frame to try in.
    a.settle(write_settings(settings_path(), *due, exiting ? std::chrono::milliseconds(3000) : std::chrono::milliseconds(0)));
    if (a.health != before && lang) {
        const bool works = a.health == SaveHealth::Saving;
        log.write(loot::LogMessage{std::string(lang->get(save_notice_key(a.health))),
                                   works ? panel_io::kGood : panel_io::kBad});
    }
}

// Health starts as Saving, so a change to it can only follow an unsaved spell, which is why that
// key says "again".
std::string_view save_notice_key(SaveHealth health) {
    return health == SaveHealth::Saving ? "settings.saved_again" : "settings.unsaved";
}

std::string_view save_line_key(SaveHealth health) {
    return health == SaveHealth::Saving ? "settings.hint" : "settings.hint_unsaved";
}


void receive_balance(
    engine::Query<net::MessageReceiver<shared::balance::BalanceNotice>, engine::With<net::ClientMarker>> clients,
    engine::OptResMut<shared::balance::Balance> balance) {
    if (!balance || clients.count() != 1) return;  // the notices wait in their receiver
    for (auto receiver : clients)
        for (const auto& notice : receiver->take()) apply_balance_notice(*balance, notice);
}

void SettingsPlugin::build(engine::App& app) const {
    using engine::Schedule;
    // LanguageChoice is not set up here: apply_saved_record() inserts it, and until then
    // autosave() sees none.
    app.init_resource<Autosave>().init_resource<HudHidden>().init_resource<SettingsOpen>();
    app.add_message<loot::LogMessage>();
    // The chain applies the saved values before the window is spawned; the button has no set order
    // towards either.
    app.add_systems(Schedule::PostStartup,
                    engine::systems(engine::systems(apply_saved, spawn_window).chain(), spawn_button));
    // Balance notices and input come before the refreshes, so that those work from the values of
    // the same frame.
    app.add_systems(Schedule::Update, engine::systems(receive_balance, toggle_window, press_buttons, refresh, refresh_save_line, refresh_button, publish_open).chain());
    app.add_systems(Schedule::Last, engine::systems(autosave).run_if(engine::Condition(
                                         [] { return !shared::dev_env_var_os("TOVEL_BOT").has_value(); })));
}

}  // namespace client::settings
