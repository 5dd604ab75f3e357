// Input as resources and messages. Each frame, in PreUpdate (set InputSystems::Apply), the
// events the window delivered and the ones injected since the last frame are applied: the
// held / just pressed / just released sets, the cursor, touches, and the messages
// KeyboardInput, MouseButtonInput, MouseWheel, TouchInput and ReceivedText.
//
// Tests and developer switches inject through InputInjector: press_key() holds a key for
// exactly one frame (pressed in the next frame, released in the one after), tap() touches a
// point the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/math.hpp"

namespace engine {

// Physical keys by their position on a US keyboard.
enum class KeyCode : std::uint16_t {
    Unknown,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Enter, Tab, Space, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
    ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
    Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Backquote, Comma, Period, Slash,
    CapsLock,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadEnter, NumpadDecimal,
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

enum class ButtonState : std::uint8_t { Pressed, Released };

// What is held, and what changed this frame.
template <class T>
class ButtonInput {
public:
    void press(T b) {
        if (pressed_.insert(b).second) just_pressed_.insert(b);
    }
    void release(T b) {
        if (pressed_.erase(b)) just_released_.insert(b);
    }
    void release_all() {
        for (T b : pressed_) just_released_.insert(b);
        pressed_.clear();
    }
    // Start of a frame: nothing has just changed yet.
    void clear_just() {
        just_pressed_.clear();
        just_released_.clear();
    }
    bool pressed(T b) const { return pressed_.contains(b); }
    bool just_pressed(T b) const { return just_pressed_.contains(b); }
    bool just_released(T b) const { return just_released_.contains(b); }
    template <class... B>
    bool any_just_pressed(B... b) const {
        return (just_pressed(b) || ...);
    }
    const std::set<T>& get_pressed() const { return pressed_; }

private:
    std::set<T> pressed_;
    std::set<T> just_pressed_;
    std::set<T> just_released_;
};

struct KeyboardInput {
    KeyCode key = KeyCode::Unknown;
    ButtonState state = ButtonState::Pressed;
    bool repeat = false;  // the system's key repeat; held sets ignore it
};
struct MouseButtonInput {
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Pressed;
};
enum class ScrollUnit : std::uint8_t { Line, Pixel };
struct MouseWheel {
    ScrollUnit unit = ScrollUnit::Line;
    float x = 0, y = 0;  // y > 0: away from the user
};
struct CursorMoved {
    Vec2 position;  // logical pixels, origin top-left, y down
};
struct CursorLeft {};
enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Canceled };
struct TouchInput {
    TouchPhase phase = TouchPhase::Started;
    Vec2 position;  // logical pixels
    std::uint64_t id = 0;
};
// Typed text (already composed by the input method), UTF-8; for text fields.
struct ReceivedText {
    std::string text;
};

using InputEvent = std::variant<KeyboardInput, MouseButtonInput, MouseWheel, CursorMoved, CursorLeft, TouchInput>;

// The cursor over the primary window, logical pixels; none when outside.
struct CursorPosition {
    std::optional<Vec2> position;
};

struct Touch {
    std::uint64_t id = 0;
    Vec2 start;
    Vec2 position;
};
struct Touches {
    std::vector<Touch> active;
    std::vector<Touch> just_pressed;
    std::vector<Touch> just_released;
    const Touch* get(std::uint64_t id) const;
};

// Events on their way in: the window writes raw ones; InputInjector schedules made-up ones.
struct PendingInput {
    std::vector<InputEvent> events;
    std::vector<std::string> text;  // ReceivedText, in order
};

class InputInjector {
public:
    // The key is pressed next frame and released the frame after.
    void press_key(KeyCode key);
    void hold_key(KeyCode key);     // pressed next frame until release_key
    void release_key(KeyCode key);
    void click(MouseButton button, Vec2 at);  // moves the cursor there; one frame, like press_key
    void move_cursor(Vec2 to);
    void scroll(float x, float y, ScrollUnit unit = ScrollUnit::Line);
    // A touch at the point, started next frame and ended the frame after.
    void tap(Vec2 at);
    void type_text(std::string utf8);

    // Moves what is due this frame into `out` (the input system calls it).
    void drain(PendingInput& out);

private:
    std::vector<InputEvent> now_;
    std::vector<InputEvent> later_;  // due the frame after
    std::vector<std::string> text_;
    std::uint64_t next_touch_ = 1ull << 32;  // apart from the system's touch ids
};

// Resource: whether the interface has the pointer or the keyboard this frame. This is the one
// rule every game key, click and wheel of the game follows:
//   - while `pointer()` holds, the wheel and mouse clicks belong to the interface: nothing in the
//     world zooms, moves or is clicked (run game pointer systems with `.run_if(game_has_pointer)`
//     or test `pointer()` where a system does more than that);
//   - while `keyboard()` holds, no game hot key acts (`.run_if(game_has_keyboard)`, or test
//     `keyboard()`). Keys of the program itself (full screen, mute) still act, except while
//     `typing`: then the held and pressed key sets are empty and only the text field sees keys.
//     A key pressed with Ctrl, Alt or Super held makes a chord (Ctrl+M mutes), which is never
//     also the bare key's game action.
// Written before Update by those who know: the immediate-mode layer (its windows under the
// pointer, a text field or popup with the keys), the retained UI's picking (a node that takes
// the pointer: one with Interaction or a RelativeCursorPosition), a screen that covers the
// game (the login screen takes both while it shows), and the input system (the chord keys held).
// Each writer keeps to its own fields.
struct InterfaceFocus {
    bool gui_pointer = false;  // over an immediate-mode window (or dragging in one)
    bool typing = false;       // a text field or a popup of the immediate-mode layer has the keys
    bool ui_pointer = false;   // over (or pressing) a retained-UI node that takes the pointer
    bool screen = false;       // a screen over the game has the pointer and the keys
    bool chord = false;        // Ctrl, Alt or Super is held: the keys pressed now make a chord
    bool operator==(const InterfaceFocus&) const = default;

    bool pointer() const { return gui_pointer || ui_pointer || screen; }
    bool keyboard() const { return typing || screen || chord; }
};
// Run conditions of the rule above: true while the game may act on the pointer / its keys.
bool game_has_pointer(OptRes<InterfaceFocus> focus);
bool game_has_keyboard(OptRes<InterfaceFocus> focus);

enum class InputSystems : std::uint8_t { Apply };

// Applies PendingInput and InputInjector to the resources and messages above.
void apply_input(World& world);

struct InputPlugin {
    void build(App& app) const;
};

}  // namespace engine
