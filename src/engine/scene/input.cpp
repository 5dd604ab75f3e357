// Applying window and injected input to the input resources and messages.
#include "engine/scene/input.hpp"

#include <algorithm>

namespace engine {

// Turns window events and injected ones into the input state of one frame. The injector queues
// what is due at the next drain and what is due at the one after; apply_input drains it behind the
// window's events, updates the held and just-changed sets, and passes each event on as a message.
// Running it once per frame is what makes "just pressed" last one frame. The pointer returned here
// leads into `active`, so it is good only until that list changes.
const Touch* Touches::get(std::uint64_t id) const {
    for (const Touch& t : active)
        if (t.id == id) return &t;
    return nullptr;
}

void InputInjector::press_key(KeyCode key) {
    // The two halves go into different queues, so the next drain delivers the press and the
    // following one the release. In a single drain the key would already be up when systems look
    // at it.
    now_.push_back(KeyboardInput{key, ButtonState::Pressed, false});
    later_.push_back(KeyboardInput{key, ButtonState::Released, false});
}
void InputInjector::hold_key(KeyCode key) { now_.push_back(KeyboardInput{key, ButtonState::Pressed, false}); }
void InputInjector::release_key(KeyCode key) { now_.push_back(KeyboardInput{key, ButtonState::Released, false}); }

void InputInjector::click(MouseButton button, Vec2 at) {
    // The move is queued before the press, so the cursor is already in place when the button goes
    // down.
    now_.push_back(CursorMoved{at});
    now_.push_back(MouseButtonInput{button, ButtonState::Pressed});
    later_.push_back(MouseButtonInput{button, ButtonState::Released});
}

void InputInjector::move_cursor(Vec2 to) { now_.push_back(CursorMoved{to}); }

void InputInjector::scroll(float x, float y, ScrollUnit unit) { now_.push_back(MouseWheel{unit, x, y}); }

void InputInjector::tap(Vec2 at) {
    // Each tap takes a fresh id, so taps queued together stay apart and each end finds its own
    // start.
    std::uint64_t id = next_touch_++;
    now_.push_back(TouchInput{TouchPhase::Started, at, id});
    later_.push_back(TouchInput{TouchPhase::Ended, at, id});
}

void InputInjector::type_text(std::string utf8) { text_.push_back(std::move(utf8)); }

void InputInjector::drain(PendingInput& out) {
    // Injected events go behind those already in `out`, so they are applied after the window's.
    out.events.insert(out.events.end(), now_.begin(), now_.end());
    for (std::string& t : text_) out.text.push_back(std::move(t));
    text_.clear();
    // What was due later is now due next. After the swap `later_` holds the events just delivered,
    // and clearing it keeps them from coming round again.
    now_.swap(later_);
    later_.clear();
}

void apply_input(World& world) {
    auto& keys = world.resource_mut<ButtonInput<KeyCode>>();
    auto& buttons = world.resource_mut<ButtonInput<MouseButton>>();
    auto& touches = world.resource_mut<Touches>();
    // Last frame's changes are dropped before new events are applied; held keys and active touches
    // carry over.
    keys.clear_just();
    buttons.clear_just();
    touches.just_pressed.clear();
    touches.just_released.clear();

    PendingInput pending;
    // The swap leaves the resource empty, so no event is applied twice and whatever arrives
    // afterwards waits for the next frame.
    std::swap(pending, world.resource_mut<PendingInput>());
    world.resource_mut<InputInjector>().drain(pending);

    for (InputEvent& ev : pending.events) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, KeyboardInput>) {
                    // `repeat` is not looked at: pressing a key already held changes nothing in
                    // the sets. A key that goes down and up in one frame ends as not held, but
                    // both just pressed and just released.
                    if (e.state == ButtonState::Pressed)
                        keys.press(e.key);
                    else
                        keys.release(e.key);
                } else if constexpr (std::is_same_v<E, MouseButtonInput>) {
                    if (e.state == ButtonState::Pressed)
                        buttons.press(e.button);
                    else
                        buttons.release(e.button);
                } else if constexpr (std::is_same_v<E, CursorMoved>) {
                    world.resource_mut<CursorPosition>().position = e.position;
                } else if constexpr (std::is_same_v<E, CursorLeft>) {
                    world.resource_mut<CursorPosition>().position.reset();
                } else if constexpr (std::is_same_v<E, TouchInput>) {
                    // Looked up by id for the move and end phases. If the id is unknown, those
                    // leave the touch lists alone, though the message still goes out.
                    auto it = std::find_if(touches.active.begin(), touches.active.end(), [&](const Touch& t) { return t.id == e.id; });
                    if (e.phase == TouchPhase::Started) {
                        // `start` and `position` begin equal; later events change only `position`,
                        // so the distance dragged can be read from the two.
                        Touch t{e.id, e.position, e.position};
                        touches.active.push_back(t);
                        touches.just_pressed.push_back(t);
                    } else if (it != touches.active.end()) {
                        it->position = e.position;
                        if (e.phase != TouchPhase::Moved) {
                            // Copied before the erase, and after the position update, so the
                            // released touch carries its final position. A cancelled touch ends
                            // here just like a lifted one.
                            touches.just_released.push_back(*it);
                            touches.active.erase(it);
                        }
                    }
                }
                // Comes last because it moves from the event. Wheel events match no branch above
                // and exist only as messages.
                world.write_message(std::move(e));
            },
            ev);
    }
    // Text follows all other events of the frame, so its order relative to key presses is not
    // kept.
    for (std::string& t : pending.text) world.write_message(ReceivedText{std::move(t)});
    if (auto* focus = world.get_resource<InterfaceFocus>()) {
        // A chord typed quickly can go down and up within one frame: a modifier let go in this
        // frame still counts.
        const auto held = [&](KeyCode k) { return keys.pressed(k) || keys.just_released(k); };
        // Worked out after the loop, from the frame's final key sets, so it does not matter
        // whether the modifier or the other key came first.
        const bool chord = held(KeyCode::ControlLeft) || held(KeyCode::ControlRight) || held(KeyCode::AltLeft) ||
                           held(KeyCode::AltRight) || held(KeyCode::SuperLeft) || held(KeyCode::SuperRight);
        if (focus->chord != chord) world.resource_mut<InterfaceFocus>().chord = chord;
    }
}

// Without an InterfaceFocus resource nothing can claim the input, so the game has it.
bool game_has_pointer(OptRes<InterfaceFocus> focus) { return !focus || !focus->pointer(); }
bool game_has_keyboard(OptRes<InterfaceFocus> focus) { return !focus || !focus->keyboard(); }

void InputPlugin::build(App& app) const {
    // apply_input takes these resources without checking for them, InterfaceFocus excepted, so
    // they must exist before its first run.
    app.init_resource<ButtonInput<KeyCode>>()
        .init_resource<InterfaceFocus>()
        .init_resource<ButtonInput<MouseButton>>()
        .init_resource<Touches>()
        .init_resource<CursorPosition>()
        .init_resource<PendingInput>()
        .init_resource<InputInjector>()
        .add_message<KeyboardInput>()
        .add_message<MouseButtonInput>()
        .add_message<MouseWheel>()
        .add_message<CursorMoved>()
        .add_message<CursorLeft>()
        .add_message<TouchInput>()
        .add_message<ReceivedText>();
    app.add_systems(Schedule::PreUpdate, systems(apply_input).in_set(InputSystems::Apply));
}

}  // namespace engine
