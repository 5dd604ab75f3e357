// The touch plugin's systems: touches read, the button bar spawned, shown, pressed and released,
// the interface fitted to short screens, and the scripted test taps.
#include "client/login/touch.hpp"

#include <vector>

#include "client/common/local_player.hpp"
#include "client/common/sfx.hpp"
#include "client/login/touch_rules.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/ui.hpp"
#include "shared/env.hpp"

namespace client::touch {

// Letters are found by their distance from A: "T" is 19 past it, so the result is KeyA + 19. This
// needs the engine's letter keys to be consecutive and in order. Lower case, an empty name or any
// longer name but "Enter" gives Unknown.
engine::KeyCode key_code(std::string_view name) {
    using engine::KeyCode;
    if (name == "Enter") return KeyCode::Enter;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (name[0] - 'A'));
    return KeyCode::Unknown;
}

namespace {

namespace ui = engine::ui;
using ui::Colour;

constexpr Colour kBorder = Colour::srgb(0.78f, 0.62f, 0.34f);
constexpr Colour kFill = Colour::srgb(0.12f, 0.09f, 0.07f, 0.75f);
constexpr Colour kLabel = Colour::srgb(0.93f, 0.88f, 0.78f);
constexpr float kGap = 8, kEdge = 12;

// The width holds exactly two columns and the gap between them: 2 * 50 + 8 = 108 for 50-pixel
// buttons. fit_small_screens repeats this sum when it resizes the bar, so both must change
// together.
ui::Node bar_node(float column) {
    ui::Node n;
    n.display = ui::Display::Grid;
    n.grid_columns = 2;
    n.position = ui::Position::Absolute;
    n.right = ui::px(kEdge);
    n.bottom = ui::px(kEdge);
    n.width = ui::px(2 * column + kGap);
    n.row_gap = n.column_gap = kGap;
    return n;
}

void size_button(ui::Node& n, float side) {
    n.width = ui::px(side);
    n.height = ui::px(side);
}

// Builds the frame's state in a fresh value and compares it with the stored one at the end, so a
// touch that has ended leaves no old position or flag behind.
void read_touches(engine::OptRes<engine::Touches> touches, engine::ResMut<TouchPointer> pointer,
                  engine::ResMut<TouchMode> mode,
                  engine::Query<const ui::ComputedNode, engine::With<ui_kit::UiPanel>> panels,
                  engine::Query<const ui::ComputedNode, engine::With<ui::Interaction>> buttons) {
    TouchPointer next;
    if (touches) {
        // A held touch wins over a new one. The second branch catches a touch that is listed as
        // just pressed but no longer active, such as a tap shorter than one frame.
        if (!touches->active.empty()) {
            next.position = ui::Vec2{touches->active.front().position.x, touches->active.front().position.y};
        } else if (!touches->just_pressed.empty()) {
            next.position = ui::Vec2{touches->just_pressed.front().position.x, touches->just_pressed.front().position.y};
        }
        // Looks at every touch, not just the one that gave the position: a second finger set down
        // while the first is held makes this true though the position stays with the first.
        next.began = !touches->just_pressed.empty();
    }
    next.down = next.position.has_value();
    if (next.position) {
        // Touch mode is only ever switched on here, and it is tested first so that the resource is
        // not written on each touched frame.
        if (!mode->on) mode->on = true;
        // Node rectangles are in logical pixels, like touches.
        auto inside = [&](const ui::ComputedNode& n) {
            return n.visible && n.screen_rect().contains(*next.position) && n.clip.contains(*next.position);
        };
        // Both queries are needed, because a panel need not be a button and a button need not lie
        // on a panel. The clip test leaves out parts of a node that are scrolled or cut out of
        // view.
        for (const ui::ComputedNode& n : panels) next.over_interface = next.over_interface || inside(n);
        for (const ui::ComputedNode& n : buttons) next.over_interface = next.over_interface || inside(n);
    }
    // The resource is written only when some field differs, so a frame with no change does not
    // mark it changed. A field added to TouchPointer must join this comparison or its updates can
    // be missed.
    if (!(pointer->position == next.position) || pointer->down != next.down || pointer->began != next.began ||
        pointer->over_interface != next.over_interface)
        *pointer = next;
}

// Ends the one-frame key presses of press_buttons. Each HeldByButton entity stands for one press;
// it is despawned even when there is no key input resource, so markers do not pile up.
void release_keys(engine::Query<engine::Entity, const HeldByButton> held,
                  engine::OptResMut<engine::ButtonInput<engine::KeyCode>> keys, engine::Commands commands) {
    for (auto [e, h] : held) {
        if (keys) keys->release(h.key);
        commands.entity(e).despawn();
    }
}

// Acts only on buttons whose Interaction changed, so a finger resting on a button gives one press
// and not one a frame. The spawned marker is what lets release_keys let the key go on the next
// frame.
void press_buttons(engine::Query<const ui::Interaction, const TouchKey, engine::Changed<ui::Interaction>> buttons,
                   engine::OptResMut<engine::ButtonInput<engine::KeyCode>> keys, engine::Commands commands,
                   engine::MessageWriter<audio::Sfx> sfx) {
    for (auto [interaction, key] : buttons) {
        if (interaction != ui::Interaction::Pressed) continue;
        if (keys) keys->press(key.key);
        commands.spawn(HeldByButton{key.key});
        sfx.write(audio::Sfx{"ui.click", std::nullopt});
    }
}

void show_buttons(engine::Res<TouchMode> mode, engine::Query<engine::Entity, engine::With<TouchBar>> bars,
                  engine::Commands commands) {
    // The count of bars makes this a one-time build: the system runs every Update, and without the
    // test it would add another bar each frame.
    if (!mode->on || bars.count() != 0) return;
    // Spawned hidden because touch mode can come on before there is a player; hide_until_playing
    // reveals it.
    const engine::Entity bar = commands.spawn(TouchBar{}, bar_node(kButtonPx), ui::Visibility::Hidden).id();
    for (const ButtonSpec& spec : buttons()) {
        ui::Node n;
        size_button(n, kButtonPx);
        n.border = ui::Edges::all(ui::px(2));
        n.align_items = ui::AlignItems::Centre;
        n.justify_content = ui::JustifyContent::Centre;
        const engine::Entity b = commands
                                     .spawn(n, TouchKey{key_code(spec.key)}, ui::Interaction::None, ui::BorderRadius{kButtonPx / 2},
                                            ui::BorderColour{kBorder}, ui::BackgroundColour{kFill})
                                     .set_parent(bar)
                                     .id();
        // The label is a child lying over its button. IgnorePicking lets the tap through to the
        // button, which is the entity that holds the Interaction.
        commands.spawn(ui::Text{std::string(spec.label)}, ui::TextFont{{}, spec.label_size}, ui::TextColour{kLabel},
                       ui::TextLayout{ui::Justify::Centre, ui::LineBreak::NoWrap}, ui::IgnorePicking{}, ui::Node{})
            .set_parent(b);
    }
}

void hide_until_playing(engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players,
                        engine::Query<ui::Visibility, engine::With<TouchBar>> bars) {
    // Inherited rather than a forced visible state, so the bar still follows whatever rules apply
    // above it. The wish is recomputed each frame, so the bar also hides again when the player
    // entity goes.
    const ui::Visibility wanted = players.count() == 0 ? ui::Visibility::Hidden : ui::Visibility::Inherited;
    for (auto visibility : bars) visibility.set_if_neq(wanted);
}

// Picks one scale from the window's height, applies it to both interface toolkits and enlarges the
// touch buttons to cancel it. The Without filter keeps the two writable Node queries on separate
// entities.
void fit_small_screens(engine::Res<TouchMode> mode,
                       engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                       engine::OptResMut<ui::UiScale> ui_scale,
                       engine::Query<engine::Entity, engine::Added<TouchKey>> added,
                       engine::Query<ui::Node, engine::With<TouchKey>> button_nodes,
                       engine::Query<ui::Node, engine::With<TouchBar>, engine::Without<TouchKey>> bar_nodes) {
    if (!mode->on || windows.count() != 1) return;
    float height = 0;
    for (const engine::Window& w : windows) height = w.logical_size().y;
    const float scale = fit_scale(height);
    // New buttons are spawned at the unscaled size, so they need a resize even when the scale was
    // set earlier and has not moved.
    bool resize = added.count() != 0;
    if (ui_scale && scale_changed(ui_scale->scale, scale)) {
        ui_scale->scale = scale;
        resize = true;
    }
    if (resize) {
        // The buttons keep their size on the screen while the rest of the interface shrinks.
        const float side = kButtonPx / scale;
        // At a height of 480 the scale is 0.8 and side is 50 / 0.8 = 62.5, which comes out as 50
        // again on the screen; the bar becomes 2 * 62.5 + 8 = 133 wide.
        for (auto node : button_nodes) size_button(*node, side);
        for (auto node : bar_nodes) node->width = ui::px(2 * side + kGap);
    }
    if (engine::imgui::gui_context_exists() && scale_changed(engine::imgui::zoom(), scale)) engine::imgui::set_zoom(scale);
}

// The scripted taps, read on the first run.
struct Script {
    std::optional<std::vector<Tap>> taps;
};

void test_taps(engine::Local<Script> script, engine::Res<engine::Time> time, engine::OptResMut<engine::PendingInput> input) {
    if (!input) return;
    // No value means the variable has not been read yet, while an empty list means it was read and
    // holds no taps. Keeping the two apart stops a new read on every frame.
    if (!script->taps) {
        const auto text = shared::dev_env_var("TOVEL_TEST_TAPS");
        script->taps = text ? parse_test_taps(*text) : std::vector<Tap>{};
    }
    const auto event = tap_event(time->elapsed_secs(), time->delta_secs(), script->taps->size());
    if (!event) return;
    const Tap& tap = (*script->taps)[event->index];
    const auto phase = event->kind == TapEvent::Kind::Start ? engine::TouchPhase::Started : engine::TouchPhase::Ended;
    // Start and end of one tap carry the same id, index + 1, so they are taken as one touch; the
    // first tap has id 1.
    input->events.push_back(engine::TouchInput{phase, {tap.x, tap.y}, event->index + 1});
}

}  // namespace

void TouchPlugin::build(engine::App& app) const {
    app.init_resource<TouchPointer>();
    app.insert_resource(TouchMode{shared::env_text("TOVEL_TOUCH") == "1"});
    app.add_message<audio::Sfx>();
    // Ordered around the engine's input and picking when the app has them (a window's app does;
    // a headless one may not).
    const bool input = app.has_plugin<engine::InputPlugin>();
    const bool picking = app.has_plugin<ui::UiPlugin>();
    auto after_input = [&](engine::SystemConfigs configs) {
        return input ? std::move(configs).after(engine::InputSystems::Apply) : std::move(configs);
    };
    // The chain puts read_touches ahead of release_keys, and both wait for the input step when
    // there is one, so they see this frame's touches.
    app.add_systems(engine::Schedule::PreUpdate, after_input(engine::systems(read_touches, release_keys).chain()));
    // Release comes before press. In the other order, tapping a button on two frames running would
    // press the key and then at once release it for the older marker.
    auto press = engine::systems(press_buttons).after(&release_keys);
    app.add_systems(engine::Schedule::PreUpdate, picking ? std::move(press).after(ui::UiSystems::Pick) : std::move(press));
    app.add_systems(engine::Schedule::Update, engine::systems(show_buttons, hide_until_playing));
    app.add_systems(engine::Schedule::Gui, engine::systems(fit_small_screens));
    auto taps = engine::systems(test_taps);
    app.add_systems(engine::Schedule::PreUpdate, input ? std::move(taps).before(engine::InputSystems::Apply) : std::move(taps));
}

}  // namespace client::touch
