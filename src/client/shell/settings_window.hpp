// The settings window's rules: what each button does and what each readout shows, the balance
// notices, and the window's components. Every control writes the resource that owns its value;
// the autosave notices the change and writes the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "client/actors/player.hpp"
#include "client/common/settings_state.hpp"
#include "client/login/account_ui.hpp"
#include "client/shell/audio.hpp"
#include "client/shell/settings.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "client/world_view/fog.hpp"
#include "client/world_view/render.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/node.hpp"
#include "shared/balance_rules.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/housing.hpp"

namespace client::settings {

// ---- components ---------------------------------------------------------------------------

struct SettingsWindow {};      // the window's root node
struct SettingsPanel {};       // the framed panel
struct CloseButton {};         // the close button of the title row
// SettingsButton, the HUD button that opens the window: common/settings_state.hpp.
struct SettingsButtonIcon {};  // its cog icon
struct GuestOnly {};           // the account section, shown to guests only
struct SaveLine {};            // the last line: how to close, and whether changes are saved

// The pointer is on the button; the hover sound plays once per visit.
struct Hover {
    bool on = false;
};

namespace action {
struct Volume {
    std::uint8_t slot = 0;  // 0 master, 1 music, 2 ambience, 3 sfx, 4 ui
    bool up = false;
    bool operator==(const Volume&) const = default;
};
struct ToggleMute {
    bool operator==(const ToggleMute&) const = default;
};
struct ToggleFullscreen {
    bool operator==(const ToggleFullscreen&) const = default;
};
struct Zoom {
    std::int32_t step = 0;  // -1 or +1
    bool operator==(const Zoom&) const = default;
};
struct Language {
    std::string_view code;  // "th" or "en"
    bool operator==(const Language&) const = default;
};
struct CycleFog {
    bool operator==(const CycleFog&) const = default;
};
struct BindAccount {
    bool operator==(const BindAccount&) const = default;
};
}  // namespace action

// What pressing a button of the window does.
struct Action {
    std::variant<action::Volume, action::ToggleMute, action::ToggleFullscreen, action::Zoom, action::Language,
                 action::CycleFog, action::BindAccount>
        what;
    bool operator==(const Action&) const = default;
};

namespace readout {
struct VolumePercent {
    std::uint8_t slot = 0;
    bool operator==(const VolumePercent&) const = default;
};
struct VolumeSegment {
    std::uint8_t slot = 0;
    std::uint8_t index = 0;  // 0..9
    bool operator==(const VolumeSegment&) const = default;
};
struct Sound {
    bool operator==(const Sound&) const = default;
};
struct Fullscreen {
    bool operator==(const Fullscreen&) const = default;
};
struct Zoom {
    bool operator==(const Zoom&) const = default;
};
struct Fog {
    bool operator==(const Fog&) const = default;
};
struct Language {
    std::string_view code;
    bool operator==(const Language&) const = default;
};
}  // namespace readout

// Which live value an entity of the window shows.
struct Readout {
    std::variant<readout::VolumePercent, readout::VolumeSegment, readout::Sound, readout::Fullscreen, readout::Zoom,
                 readout::Fog, readout::Language>
        what;
    bool operator==(const Readout&) const = default;
};

// ---- rules --------------------------------------------------------------------------------

inline constexpr std::uint8_t kVolumeSlots = 5;
// The mixer's volume of a slot (0 master, 1 music, 2 ambience, 3 sfx, 4 ui); a slot past the
// last is the interface volume.
float& volume_of(audio::Mixer& mixer, std::uint8_t slot);
float volume_of(const audio::Mixer& mixer, std::uint8_t slot);

// One tenth up or down, landing on tenths (0.55 goes to 0.6 or 0.5; 0.7 plus rounding error
// is still 0.7), held within 0..1.
float step_volume(float v, bool up);
// zoom + step, held within 1..8.
std::uint32_t step_zoom(std::uint32_t zoom, std::int32_t step);
// High, Low, Off, High ...
fog::FogQuality next_fog(fog::FogQuality q);

// "{n}%": the volume in percent, halves away from zero.
std::string percent_text(float v);
// Whether the segment of a volume bar is lit: 10 × volume ≥ index + 0.5.
bool segment_lit(float v, std::uint8_t index);
// "×{zoom}".
std::string zoom_text(std::uint32_t zoom);
// The language key of the fog readout.
std::string_view fog_key(fog::FogQuality q);

// The window's named colours (the UI maps them to values).
enum class Shade : std::uint8_t { Label, Heading, Note, Segment, Unlit };

// What a readout shows now: a text (for texts) and a colour (for text colours and segments).
struct Shown {
    std::string text;
    Shade shade = Shade::Label;
    bool operator==(const Shown&) const = default;
};

// The live values the readouts show.
struct LiveView {
    const audio::Mixer& mixer;
    std::uint32_t zoom;
    bool fullscreen;  // the primary window is not windowed
    fog::FogQuality fog;
    std::string_view language;  // LanguageChoice
    const shared::lang::Lang& lang;
};
Shown shown(const Readout& readout, const LiveView& live);

// What the window's key and button handling does this frame.
enum class Toggle : std::uint8_t { Nothing, Toggle, Close };
struct ToggleInput {
    bool o_pressed = false;
    bool escape_pressed = false;
    bool interface_has_keyboard = false;  // a text field, a popup or a screen over the game has the keys
    bool hud_button_pressed = false;  // its interaction changed to pressed
    bool close_button_pressed = false;
    bool open = false;
};
// O toggles unless the immediate-mode GUI has the keyboard; else the HUD button toggles; else an
// open window closes on Escape (also only while the GUI does not have the keyboard, so leaving
// a text field with Escape keeps the window) or on its close button.
Toggle decide_toggle(const ToggleInput& in);

// The server's balance notice put in force. A Custom notice's multiplier that is negative or
// not finite is refused with a warning naming it, and the multiplier in force is kept.
void apply_balance_notice(shared::balance::Balance& balance, const shared::balance::BalanceNotice& notice);

// ---- the window's systems (registered by SettingsPlugin) ---------------------------------

// Builders of the window's pieces; each spawns under `parent` and copies its texts.
engine::Entity section(engine::Commands& commands, const ui_paint::UiArt& art, engine::Entity parent,
                       std::string heading, bool grow);
engine::Entity label_row(engine::Commands& commands, engine::Entity parent, std::string label, float width);
void step_button(engine::Commands& commands, engine::Entity parent, const ui_paint::UiArt& art, std::string label,
                 Action action);
void toggle_button(engine::Commands& commands, engine::Entity parent, const ui_paint::UiArt& art, Readout readout,
                   Action action);
void readout_cell(engine::Commands& commands, engine::Entity parent, float width, engine::ui::JustifyContent justify,
                  Readout readout);

// PostStartup: the HUD button (placed by the inventory's HUD button row) and the hidden window
// (shown at start when TOVEL_OPEN_SETTINGS is "1" in a development build).
void spawn_button(engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                  engine::Commands commands);
// The window is drawn through the window's camera, so it shows over the login screen too.
void spawn_window(engine::Res<ui_paint::UiArt> art, engine::Res<shared::lang::Lang> lang,
                  engine::Query<engine::Entity, engine::With<render::WindowCamera>> cameras, engine::Commands commands);

// Update, chained in this order.
void toggle_window(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::Query<const engine::ui::Interaction, engine::With<SettingsButton>,
                                 engine::Changed<engine::ui::Interaction>>
                       hud,
                   engine::Query<const engine::ui::Interaction, engine::With<CloseButton>,
                                 engine::Changed<engine::ui::Interaction>>
                       close,
                   engine::Single<engine::ui::Visibility, engine::With<SettingsWindow>> window,
                   engine::MessageWriter<audio::Sfx> sfx);
void press_buttons(engine::Query<const engine::ui::Interaction, Hover, engine::ui::UiImage, engine::Opt<const Action>,
                                 engine::Changed<engine::ui::Interaction>>
                       buttons,
                   engine::ResMut<audio::Mixer> mixer, engine::ResMut<render::PixelView> view,
                   engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows,
                   engine::OptResMut<LanguageChoice> language, engine::ResMut<fog::FogQuality> fog,
                   engine::OptResMut<account_ui::BindView> bind,
                   engine::Single<engine::ui::Visibility, engine::With<SettingsWindow>> window,
                   engine::MessageWriter<audio::Sfx> sfx);
void refresh(engine::Single<const engine::ui::Visibility, engine::With<SettingsWindow>> window,
             engine::Res<audio::Mixer> mixer, engine::Res<render::PixelView> view,
             engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
             engine::OptRes<LanguageChoice> language, engine::Res<fog::FogQuality> fog,
             engine::Res<shared::lang::Lang> lang, engine::OptRes<account_ui::GuestAccount> guest,
             engine::Single<engine::ui::Node, engine::With<GuestOnly>> account,
             engine::Query<const Readout, engine::Opt<engine::ui::Text>, engine::Opt<engine::ui::TextColour>,
                           engine::Opt<engine::ui::BackgroundColour>>
                 readouts);
void refresh_button(engine::Single<const engine::ui::Visibility, engine::With<SettingsWindow>> window,
                    engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players,
                    engine::Single<engine::ui::Visibility, const engine::ui::Interaction, engine::ui::BorderColour,
                                   engine::With<SettingsButton>, engine::Without<SettingsWindow>>
                        button,
                    engine::Single<engine::ui::UiImage, engine::With<SettingsButtonIcon>> icon);
// The last line says whether changes are being saved (Autosave::health), in its colour.
void refresh_save_line(engine::Res<Autosave> autosave, engine::Res<shared::lang::Lang> lang,
                       engine::Query<engine::ui::Text, engine::ui::TextColour, engine::With<SaveLine>> lines);
// Last of the chain: SettingsOpen follows the window.
void publish_open(engine::Single<const engine::ui::Visibility, engine::With<SettingsWindow>> window,
                  engine::ResMut<SettingsOpen> open);

}  // namespace client::settings
