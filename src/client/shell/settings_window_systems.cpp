// The settings window as a retained-UI tree: the HUD button, the window built once at start,
// opening and closing, the buttons, the readouts and the HUD button's look.
//
// Sections: colours and text pieces · builders · spawning · systems.
#include <cstdlib>

#include "client/login/account_ui.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/actors/player.hpp"
#include "client/shell/settings.hpp"
#include "client/shell/settings_window.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/ui/ui.hpp"
#include "shared/env.hpp"

namespace client::settings {

namespace {

namespace ui = engine::ui;
using ui::Colour;

// ---- colours and text pieces --------------------------------------------------------------

constexpr Colour kLabel = Colour::srgb(0.93f, 0.88f, 0.78f);
// Heading marks section titles, step button signs and the language in use; Note, the dimmer one,
// marks the other language, the small print and the lit segments of a muted bar.
constexpr Colour kHeading = Colour::srgb(0.96f, 0.80f, 0.45f);
constexpr Colour kNote = Colour::srgb(0.62f, 0.56f, 0.47f);
constexpr Colour kSegment = Colour::srgb(0.78f, 0.62f, 0.34f);
constexpr Colour kUnlit = Colour::srgb(1, 1, 1, 0.07f);
// The three tints of a button picture: at rest, under the pointer and pressed. Full white leaves
// the art at its own brightness and the greys darken it, so a press looks darker than rest.
constexpr Colour kRest = Colour::srgb(0.82f, 0.82f, 0.82f);
constexpr Colour kHoverTint = Colour::srgb(1, 1, 1);
constexpr Colour kPress = Colour::srgb(0.62f, 0.62f, 0.62f);
constexpr Colour kHudBackground = Colour::srgb(0, 0, 0, 0.55f);
constexpr Colour kHudBorder = Colour::srgb(0.78f, 0.62f, 0.34f, 0.7f);
constexpr Colour kUnsaved = Colour::srgb(1.0f, 0.5f, 0.4f);

// Unlit leaves the switch by break, so it shares the final return with a value outside the
// enumerators.
Colour colour_of(Shade s) {
    switch (s) {
        case Shade::Label: return kLabel;
        case Shade::Heading: return kHeading;
        case Shade::Note: return kNote;
        case Shade::Segment: return kSegment;
        case Shade::Unlit: break;
    }
    return kUnlit;
}

// A text of the window: default font, shadow (4, 4) black at 75 %, left, no wrapping, and not
// pickable.
auto text_piece(std::string value, float size, Colour colour, ui::Node node = {}) {
    // The pieces come back as a tuple so that callers can join more components to them with
    // tuple_cat before spawning. IgnorePicking matters on buttons: the label lies over the plate
    // and would otherwise take the pointer from it.
    return std::tuple{ui::Text{std::move(value)},
                      ui::TextFont{{}, size},
                      ui::TextColour{colour},
                      ui::TextShadow{{4, 4}, Colour::linear(0, 0, 0, 0.75f)},
                      ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap},
                      ui::IgnorePicking{},
                      std::move(node)};
}

// A nine-slice picture of the interface art, its GPU texture bound by the UI kit.
auto sliced(engine::Handle<engine::Image> image, float border, Colour tint = Colour{}) {
    // The tint sits in the UiImage itself, which is what press_buttons rewrites as the pointer
    // comes and goes.
    ui::UiImage picture;
    picture.tint = tint;
    picture.sliced = true;
    picture.slice.border = {border, border, border, border};
    picture.slice.stretch_value = 2;
    picture.slice.max_corner_scale = 2;
    return std::tuple{picture, ui_kit::IconImage{image, true}};
}

// Unpacks a tuple of components into a single spawn call, so a node is created with all its parts
// at once. A null parent leaves the new entity without one.
template <class Tuple>
engine::EntityCommands spawn_under(engine::Commands& commands, engine::Entity parent, Tuple&& parts) {
    auto e = std::apply([&](auto&&... c) { return commands.spawn(std::forward<decltype(c)>(c)...); },
                        std::forward<Tuple>(parts));
    if (parent) e.set_parent(parent);
    return e;
}

// Takes the node by value and changes only the two alignments, so callers can start from an empty
// node and set sizes afterwards.
ui::Node centred(ui::Node n) {
    n.align_items = ui::AlignItems::Centre;
    n.justify_content = ui::JustifyContent::Centre;
    return n;
}

}  // namespace

// ---- builders -----------------------------------------------------------------------------

engine::Entity section(engine::Commands& commands, const ui_paint::UiArt& art, engine::Entity parent,
                       std::string heading, bool grow) {
    ui::Node n;
    n.direction = ui::Direction::Column;
    n.padding = {ui::px(14), ui::px(14), ui::px(6), ui::px(10)};
    n.row_gap = 2;
    n.flex_grow = grow ? 1 : 0;
    // A growing section starts from zero width, so two of them side by side share the row evenly
    // instead of by the length of their contents. One that does not grow takes the size of its
    // contents.
    n.flex_basis = grow ? ui::px(0) : ui::kAuto;
    auto box = spawn_under(commands, parent, std::tuple_cat(std::tuple{n}, sliced(art.section_panel, 6)));
    ui::Node h;
    h.margin.bottom = ui::px(2);
    spawn_under(commands, box.id(), text_piece(std::move(heading), 18, kHeading, h));
    // The box is returned, not the heading, because callers hang their rows under it. The heading
    // is already its first child and so stays on top of the column.
    return box.id();
}

engine::Entity label_row(engine::Commands& commands, engine::Entity parent, std::string label, float width) {
    ui::Node n;
    n.direction = ui::Direction::Row;
    n.height = ui::px(32);
    n.column_gap = 8;
    n.align_items = ui::AlignItems::Centre;
    auto row = spawn_under(commands, parent, std::tuple{n});
    ui::Node l;
    // The label has a fixed width, so the controls after it line up in every row given the same
    // number: 150 in the audio section, 84 in the display section.
    l.width = ui::px(width);
    spawn_under(commands, row.id(), text_piece(std::move(label), 16, kLabel, l));
    return row.id();
}

void step_button(engine::Commands& commands, engine::Entity parent, const ui_paint::UiArt& art, std::string label,
                 Action action) {
    ui::Node n = centred({});
    n.width = ui::px(30);
    n.height = ui::px(30);
    // Interaction, Hover and the picture make the entity match the query of press_buttons, and
    // Action tells it what to do. The plate starts at kRest, the tint press_buttons gives back
    // when the pointer leaves.
    auto b = spawn_under(commands, parent,
                         std::tuple_cat(std::tuple{ui::Interaction::None, Hover{}, std::move(action), n},
                                        sliced(art.button_plate, 6, kRest)));
    spawn_under(commands, b.id(), text_piece(std::move(label), 18, kHeading));
}

void toggle_button(engine::Commands& commands, engine::Entity parent, const ui_paint::UiArt& art, Readout readout,
                   Action action) {
    ui::Node n = centred({});
    n.height = ui::px(30);
    n.min_width = ui::px(96);
    n.padding = ui::Edges::axes(ui::px(14), ui::px(0));
    auto b = spawn_under(commands, parent,
                         std::tuple_cat(std::tuple{ui::Interaction::None, Hover{}, std::move(action), n},
                                        sliced(art.button_plate, 6, kRest)));
    // The readout goes on the text child and not on the button, because refresh writes to the Text
    // of the entity that carries the Readout. The text stays empty until refresh first runs with
    // the window showing.
    spawn_under(commands, b.id(), std::tuple_cat(std::tuple{std::move(readout)}, text_piece({}, 16, kLabel)));
}

void readout_cell(engine::Commands& commands, engine::Entity parent, float width, ui::JustifyContent justify,
                  Readout readout) {
    ui::Node n;
    n.width = ui::px(width);
    n.justify_content = justify;
    // The cell owns the width and the alignment and the text is its child, so a value growing from
    // 5% to 100% moves inside the cell and does not push the buttons beside it.
    auto cell = spawn_under(commands, parent, std::tuple{n});
    spawn_under(commands, cell.id(), std::tuple_cat(std::tuple{std::move(readout)}, text_piece({}, 16, kLabel)));
}

// ---- spawning -----------------------------------------------------------------------------

void spawn_button(engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                  engine::Commands commands) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.padding = ui::Edges::axes(ui::px(8), ui::px(0));
    // The border has its width from the start and is only transparent, so refresh_button can show
    // it by changing the colour, without shifting the layout.
    n.border = ui::Edges::all(ui::px(1));
    n.align_items = ui::AlignItems::Centre;
    // There is no Hover or Action here, so press_buttons passes this button by. toggle_window
    // reads its presses and refresh_button sets its look.
    auto button = commands.spawn(SettingsButton{}, ui::Interaction::None, ui_kit::UiPanel{}, ui_kit::KeepClear{},
                                 ui::RelativeCursorPosition{}, ui::BackgroundColour{kHudBackground},
                                 ui::BorderColour{Colour::transparent()}, n);
    ui_kit::IconNode icon = ui_kit::icon_node(*images, art->icon_gear);
    // The same 0.6 that refresh_button uses for a button at rest with the window closed.
    icon.picture.tint = icon.picture.tint.with_alpha(0.6f);
    commands.spawn(SettingsButtonIcon{}, ui::IgnorePicking{}, icon.node, icon.picture, icon.icon)
        .set_parent(button.id());
}

void spawn_window(engine::Res<ui_paint::UiArt> art_res, engine::Res<shared::lang::Lang> lang_res,
                  engine::Query<engine::Entity, engine::With<render::WindowCamera>> cameras, engine::Commands commands) {
    const ui_paint::UiArt& art = *art_res;
    const shared::lang::Lang& lang = *lang_res;
    auto t = [&](std::string_view key) { return std::string(lang.get(key)); };
    const bool shown = shared::dev_env_var("TOVEL_OPEN_SETTINGS") == "1";

    ui::Node root_node = centred({});
    root_node.position = ui::Position::Absolute;
    root_node.width = ui::percent(100);
    root_node.height = ui::percent(100);
    // The root's Visibility is the one record of whether the window is open: toggle_window and the
    // BindAccount action write it, and refresh, refresh_button and publish_open read it. The root
    // covers the whole screen only to centre the panel, so it ignores picking and leaves the
    // pointer to what lies around the panel.
    auto root = commands.spawn(SettingsWindow{}, shown ? ui::Visibility::Inherited : ui::Visibility::Hidden,
                               ui::GlobalZIndex{6}, ui::IgnorePicking{}, root_node);
    // The login screen hides the HUD by unbinding the default interface camera; O opens the
    // settings there too, so the window keeps to the window's own camera.
    if (cameras.count() == 1) commands.entity(root.id()).insert(ui::UiTargetCamera{*cameras.begin()});

    ui::Node panel_node;
    panel_node.width = ui::px(548);
    panel_node.margin = {ui::px(0), ui::px(0), ui::px(0), ui::px(60)};
    panel_node.padding = ui::Edges::axes(ui::px(30), ui::px(24));
    panel_node.direction = ui::Direction::Column;
    panel_node.row_gap = 10;
    const engine::Entity panel =
        spawn_under(commands, root.id(),
                    std::tuple_cat(std::tuple{SettingsPanel{}, ui_kit::UiPanel{}, ui::RelativeCursorPosition{},
                                              ui::WindowLayer{std::string(screen::windows::kSettings)},
                                              ui::BoxShadow{Colour::srgb(0, 0, 0, 0.6f), {0, 6}, 4, 12}, panel_node},
                                   sliced(art.window_frame, 14)))
            .id();

    // Title row: spacer, title plate, close button.
    ui::Node title_row;
    title_row.justify_content = ui::JustifyContent::SpaceBetween;
    title_row.align_items = ui::AlignItems::Centre;
    const engine::Entity title = spawn_under(commands, panel, std::tuple{title_row}).id();
    ui::Node spacer;
    // As wide as the close button at the other end, so that spreading the three pieces apart
    // leaves the title plate in the exact middle.
    spacer.width = ui::px(32);
    spawn_under(commands, title, std::tuple{spacer});
    ui::Node plate_node;
    plate_node.padding = ui::Edges::axes(ui::px(36), ui::px(8));
    auto plate = spawn_under(commands, title, std::tuple_cat(std::tuple{plate_node}, sliced(art.button_plate, 6)));
    spawn_under(commands, plate.id(), text_piece(t("settings.title"), 22, kLabel));
    ui::Node close_node;
    close_node.width = ui::px(32);
    close_node.height = ui::px(32);
    ui::UiImage close_picture;
    close_picture.tint = kRest;
    // The button has no Action: press_buttons gives it the tints and the hover sound, while
    // toggle_window sees the press and closes the window.
    spawn_under(commands, title,
                std::tuple{CloseButton{}, ui::Interaction::None, Hover{}, close_picture,
                           ui_kit::IconImage{art.close_small, true}, close_node});

    // Audio: five volume rows and the sound toggle.
    const engine::Entity audio = section(commands, art, panel, t("settings.audio"), false);
    // The keys are indexed by slot, so their order must match the switch in volume_of, and raising
    // kVolumeSlots needs a new key here.
    constexpr std::string_view kVolumeKeys[] = {"settings.volume.master", "settings.volume.music",
                                                "settings.volume.ambience", "settings.volume.sfx",
                                                "settings.volume.ui"};
    for (std::uint8_t slot = 0; slot < kVolumeSlots; ++slot) {
        const engine::Entity row = label_row(commands, audio, t(kVolumeKeys[slot]), 150);
        step_button(commands, row, art, "\u2212", Action{action::Volume{slot, false}});
        ui::Node bar;
        bar.height = ui::px(30);
        bar.padding = ui::Edges::all(ui::px(6));
        bar.column_gap = 2;
        auto trough = spawn_under(commands, row, std::tuple_cat(std::tuple{bar}, sliced(art.bar_trough, 5)));
        // One segment stands for one tenth. At volume 0.7 segments 0 to 6 are lit, since 7 is at
        // least 6.5 but less than 7.5. The count goes with the factor 10 in segment_lit.
        for (std::uint8_t i = 0; i < 10; ++i) {
            ui::Node seg;
            seg.width = ui::px(12);
            seg.height = ui::percent(100);
            // A segment has no text, only a background. It starts unlit and refresh colours it
            // once the window shows.
            spawn_under(commands, trough.id(),
                        std::tuple{Readout{readout::VolumeSegment{slot, i}}, ui::BackgroundColour{kUnlit}, seg});
        }
        step_button(commands, row, art, "+", Action{action::Volume{slot, true}});
        readout_cell(commands, row, 52, ui::JustifyContent::End, Readout{readout::VolumePercent{slot}});
    }
    toggle_button(commands, label_row(commands, audio, t("settings.sound"), 150), art, Readout{readout::Sound{}},
                  Action{action::ToggleMute{}});

    // Display and language side by side.
    ui::Node two;
    two.column_gap = 10;
    // Both sections below are made to grow, so they split this row in equal halves.
    const engine::Entity columns = spawn_under(commands, panel, std::tuple{two}).id();
    const engine::Entity display = section(commands, art, columns, t("settings.display"), true);
    toggle_button(commands, label_row(commands, display, t("settings.fullscreen"), 84), art,
                  Readout{readout::Fullscreen{}}, Action{action::ToggleFullscreen{}});
    const engine::Entity zoom = label_row(commands, display, t("settings.zoom"), 84);
    step_button(commands, zoom, art, "\u2212", Action{action::Zoom{-1}});
    readout_cell(commands, zoom, 44, ui::JustifyContent::Centre, Readout{readout::Zoom{}});
    step_button(commands, zoom, art, "+", Action{action::Zoom{1}});
    toggle_button(commands, label_row(commands, display, t("settings.fog"), 84), art, Readout{readout::Fog{}},
                  Action{action::CycleFog{}});

    const engine::Entity language = section(commands, art, columns, t("settings.language"), true);
    ui::Node lang_row;
    lang_row.height = ui::px(32);
    lang_row.column_gap = 10;
    lang_row.align_items = ui::AlignItems::Centre;
    const engine::Entity codes = spawn_under(commands, language, std::tuple{lang_row}).id();
    // The codes are views of string literals, which live as long as the program, so the Action and
    // the Readout can keep them without a copy.
    for (std::string_view code : {std::string_view{"th"}, std::string_view{"en"}}) {
        ui::Node n = centred({});
        n.height = ui::px(30);
        n.min_width = ui::px(100);
        n.padding = ui::Edges::axes(ui::px(16), ui::px(0));
        auto b = spawn_under(commands, codes,
                             std::tuple_cat(std::tuple{ui::Interaction::None, Hover{}, Action{action::Language{code}}, n},
                                            sliced(art.button_plate, 6, kHoverTint)));
        // This readout sits on a text that already has its value. For a Language readout refresh
        // changes only the colour, so the name written here stays.
        spawn_under(commands, b.id(),
                    std::tuple_cat(std::tuple{Readout{readout::Language{code}}},
                                   text_piece(t(code == "th" ? "settings.lang.th" : "settings.lang.en"), 16, kNote)));
    }
    spawn_under(commands, language, text_piece(t("settings.language_note"), 13, kNote));

    // Account: shown to guests only.
    const engine::Entity account = section(commands, art, panel, t("settings.account"), false);
    // The tag goes on the section's outer box, so that refresh can take the heading and the row
    // away together through one node.
    commands.entity(account).insert(GuestOnly{});
    const engine::Entity bind = label_row(commands, account, t("settings.account_guest"), 300);
    ui::Node bind_node = centred({});
    bind_node.height = ui::px(30);
    bind_node.min_width = ui::px(140);
    bind_node.padding = ui::Edges::axes(ui::px(14), ui::px(0));
    auto bind_button = spawn_under(
        commands, bind,
        std::tuple_cat(std::tuple{ui::Interaction::None, Hover{}, Action{action::BindAccount{}}, bind_node},
                       sliced(art.button_plate, 6, kRest)));
    spawn_under(commands, bind_button.id(), text_piece(t("settings.account_bind"), 16, kHeading));

    ui::Node hint_row;
    hint_row.justify_content = ui::JustifyContent::Centre;
    auto hint = spawn_under(commands, panel, std::tuple{hint_row});
    // The hint is only the first text. refresh_save_line finds the line by its SaveLine tag and
    // rewrites it when the save state calls for other words.
    spawn_under(commands, hint.id(), std::tuple_cat(text_piece(t("settings.hint"), 12, kNote), std::tuple{SaveLine{}}));
}

// ---- systems ------------------------------------------------------------------------------

namespace {

// The sound is sent without checking that the visibility changed, so callers must first decide
// that there is something to open or close. BindAccount passes false because its press already
// makes the click sound.
void set_shown(engine::Mut<ui::Visibility>& v, bool open, engine::MessageWriter<audio::Sfx>& sfx, bool sound = true) {
    v.set_if_neq(open ? ui::Visibility::Inherited : ui::Visibility::Hidden);
    if (sound) sfx.write(audio::Sfx{open ? "ui.window_open" : "ui.window_close", std::nullopt});
}

// Expects a query filtered by Changed, as both callers pass. That filter makes a Pressed found
// here a new press; without it a button held down would toggle the window again on each run.
bool became_pressed(auto& query) {
    for (const ui::Interaction& i : query)
        if (i == ui::Interaction::Pressed) return true;
    return false;
}

}  // namespace

void toggle_window(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
                   engine::OptRes<engine::InterfaceFocus> focus,
                   engine::Query<const ui::Interaction, engine::With<SettingsButton>, engine::Changed<ui::Interaction>> hud,
                   engine::Query<const ui::Interaction, engine::With<CloseButton>, engine::Changed<ui::Interaction>> close,
                   engine::Single<ui::Visibility, engine::With<SettingsWindow>> window,
                   engine::MessageWriter<audio::Sfx> sfx) {
    // Both resources are optional. Without a keyboard the two key flags stay false, and without a
    // focus resource the keys count as free.
    ToggleInput in;
    in.o_pressed = keys && keys->just_pressed(engine::KeyCode::KeyO);
    in.escape_pressed = keys && keys->just_pressed(engine::KeyCode::Escape);
    // A text field holds these keys back, and so does a chord (Ctrl+O is not O); a screen over
    // the game does not: the settings open on the login screen too.
    in.interface_has_keyboard = focus && (focus->typing || focus->chord);
    in.hud_button_pressed = became_pressed(hud);
    in.close_button_pressed = became_pressed(close);
    engine::Mut<ui::Visibility> v = *window;
    // Anything but Hidden counts as open, the same test the other systems use, so Inherited and
    // any other visible state are treated alike.
    in.open = v.read() != ui::Visibility::Hidden;
    switch (decide_toggle(in)) {
        case Toggle::Toggle:
            // The key raises a covered window instead of closing it; its cog button always toggles.
            if (in.o_pressed && !in.hud_button_pressed &&
                screen::window_key(screen::retained_window(screen::windows::kSettings), in.open) == screen::KeyPress::Raise)
                break;
            set_shown(v, !in.open, sfx);
            break;
        // decide_toggle gives Close only for an open window, so the closing sound cannot play for
        // one already hidden.
        case Toggle::Close: set_shown(v, false, sfx); break;
        case Toggle::Nothing: break;
    }
}

void press_buttons(
    engine::Query<const ui::Interaction, Hover, ui::UiImage, engine::Opt<const Action>, engine::Changed<ui::Interaction>>
        buttons,
    engine::ResMut<audio::Mixer> mixer, engine::ResMut<render::PixelView> view,
    engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows, engine::OptResMut<LanguageChoice> language,
    engine::ResMut<fog::FogQuality> fog, engine::OptResMut<account_ui::BindView> bind,
    engine::Single<ui::Visibility, engine::With<SettingsWindow>> window, engine::MessageWriter<audio::Sfx> sfx) {
    // Only buttons whose interaction changed come through. From None to Hovered the tint brightens
    // and the hover sound plays; on to Pressed gives the dark tint and the click; back to Hovered
    // is silent, because Hover stays on until None clears it.
    for (auto [interaction, hover, image, action] : buttons) {
        if (interaction == ui::Interaction::None) {
            image->tint = kRest;
            hover->on = false;
            continue;
        }
        image->tint = interaction == ui::Interaction::Hovered ? kHoverTint : kPress;
        // A button that goes straight from None to Pressed passes here too, so it plays the hover
        // sound and then the click.
        if (!hover.read().on) sfx.write(audio::Sfx{"ui.hover", std::nullopt});
        hover->on = true;
        // The close button leaves here for want of an Action, so it makes no click; its sound
        // comes from toggle_window.
        if (interaction != ui::Interaction::Pressed || !action) continue;
        std::visit(
            [&](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, action::Volume>) {
                    float& v = volume_of(*mixer, a.slot);
                    v = step_volume(v, a.up);
                } else if constexpr (std::is_same_v<A, action::ToggleMute>) {
                    // Muting is a flag beside the volumes and leaves them untouched, so the levels
                    // are still there when the sound comes back.
                    mixer->muted = !mixer.read().muted;
                } else if constexpr (std::is_same_v<A, action::ToggleFullscreen>) {
                    // Only Windowed goes to borderless; every other mode goes back to Windowed.
                    // This agrees with refresh, which shows any mode but Windowed as fullscreen.
                    for (auto w : windows)
                        w->mode = w.read().mode == engine::WindowMode::Windowed ? engine::WindowMode::BorderlessFullscreen
                                                                               : engine::WindowMode::Windowed;
                } else if constexpr (std::is_same_v<A, action::Zoom>) {
                    view->zoom = step_zoom(view.read().zoom, a.step);
                } else if constexpr (std::is_same_v<A, action::Language>) {
                    // The choice gets a string of its own made from the view. Where the resource
                    // is absent the press only clicks.
                    if (language) language->code = std::string(a.code);
                } else if constexpr (std::is_same_v<A, action::CycleFog>) {
                    *fog = next_fog(fog.read());
                } else {
                    // The last branch stands for BindAccount, so an action added to the variant
                    // needs its own branch above or it would open this view. The settings hide as
                    // the account view opens, without the closing sound.
                    if (bind) bind->open = true;
                    engine::Mut<ui::Visibility> v = *window;
                    set_shown(v, false, sfx, false);
                }
            },
            action->what);
        sfx.write(audio::Sfx{"ui.click", std::nullopt});
    }
}

void refresh(engine::Single<const ui::Visibility, engine::With<SettingsWindow>> window,
             engine::Res<audio::Mixer> mixer, engine::Res<render::PixelView> view,
             engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
             engine::OptRes<LanguageChoice> language, engine::Res<fog::FogQuality> fog,
             engine::Res<shared::lang::Lang> lang, engine::OptRes<account_ui::GuestAccount> guest,
             engine::Single<ui::Node, engine::With<GuestOnly>> account,
             engine::Query<const Readout, engine::Opt<ui::Text>, engine::Opt<ui::TextColour>,
                           engine::Opt<ui::BackgroundColour>>
                 readouts) {
    // A hidden window costs nothing and its readouts may go stale. This runs after toggle_window
    // in the chain, so a window opened this frame is brought up to date in the same frame.
    if (*window == ui::Visibility::Hidden) return;
    // Display None takes the section out of the layout, where hiding it would leave a gap in the
    // panel. Without a GuestAccount resource the player is not treated as a guest.
    const ui::Display display = guest && guest->guest ? ui::Display::Flex : ui::Display::None;
    engine::Mut<ui::Node> node = *account;
    if (node.read().display != display) node->display = display;

    bool fullscreen = false;
    for (const engine::Window& w : windows) fullscreen = w.mode != engine::WindowMode::Windowed;
    // The language is the player's choice when one is set, else the code of the loaded texts.
    // LiveView holds references and views into the resources, so it must not outlive this call.
    const LiveView live{*mixer, view->zoom, fullscreen, *fog, language && language->code ? std::string_view(*language->code) : std::string_view(lang->code), *lang};
    for (auto [readout, text, colour, background] : readouts) {
        const Shown now = shown(readout, live);
        // Segments and language names show their value as a colour, the other readouts as text.
        // Keeping them apart matters because shown returns an empty text for the shaded ones,
        // which would wipe the language names.
        const bool is_shade = std::holds_alternative<readout::VolumeSegment>(readout.what) ||
                              std::holds_alternative<readout::Language>(readout.what);
        if (!is_shade) {
            // Writing only on a difference leaves unchanged texts untouched, though this loop runs
            // each time the window is showing.
            if (text && text.read().value != now.text) text->value = now.text;
        } else if (std::holds_alternative<readout::VolumeSegment>(readout.what)) {
            if (background) background.set_if_neq(ui::BackgroundColour{colour_of(now.shade)});
        } else if (colour) {
            colour.set_if_neq(ui::TextColour{colour_of(now.shade)});
        }
    }
}

void refresh_button(engine::Single<const ui::Visibility, engine::With<SettingsWindow>> window,
                    engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players,
                    engine::Single<ui::Visibility, const ui::Interaction, ui::BorderColour,
                                   engine::With<SettingsButton>, engine::Without<SettingsWindow>>
                        button,
                    engine::Single<ui::UiImage, engine::With<SettingsButtonIcon>> icon) {
    // The Without filter in the parameters keeps the button's Visibility, which is written here,
    // apart from the window's, which is only read.
    const bool open = *window != ui::Visibility::Hidden;
    auto [visibility, interaction, border] = *button;
    // The button belongs to the game, so it is hidden while there is no local player, even though
    // O can still open the window.
    visibility.set_if_neq(players.empty() ? ui::Visibility::Hidden : ui::Visibility::Inherited);
    // The icon is dim only when the window is closed and the pointer is elsewhere; hovering,
    // pressing or an open window brings it to full strength.
    const float alpha = !open && interaction == ui::Interaction::None ? 0.6f : 1.0f;
    engine::Mut<ui::UiImage> picture = *icon;
    if (picture.read().tint.a != alpha) picture->tint.a = alpha;
    border.set_if_neq(ui::BorderColour{open ? kHudBorder : Colour::transparent()});
}

void refresh_save_line(engine::Res<Autosave> autosave, engine::Res<shared::lang::Lang> lang,
                       engine::Query<ui::Text, ui::TextColour, engine::With<SaveLine>> lines) {
    // Only Saving gets the quiet note colour; every other health shows in the warning colour, so a
    // state added later stands out by default.
    const bool saving = autosave->health == SaveHealth::Saving;
    const std::string want(lang->get(save_line_key(autosave->health)));
    for (auto [text, colour] : lines) {
        if (text.read().value != want) text->value = want;
        colour.set_if_neq(ui::TextColour{saving ? kNote : kUnsaved});
    }
}

void publish_open(engine::Single<const ui::Visibility, engine::With<SettingsWindow>> window,
                  engine::ResMut<SettingsOpen> open) {
    // Being last in the chain, this sees the visibility after both toggle_window and BindAccount.
    // The comparison keeps SettingsOpen from being written when nothing has changed.
    const SettingsOpen now{*window != ui::Visibility::Hidden};
    if (open.read() != now) *open = now;
}

}  // namespace client::settings
