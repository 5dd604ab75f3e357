// Touch controls: a bar of round on-screen buttons at the bottom right whose taps press keys for
// one frame, where the screen is touched, the interface scaled down on short screens, and
// scripted test taps. Reading touches and pressing keys run in PreUpdate (the test taps before
// the engine's input, the rest after it and after picking), so every Update system sees a tap
// as a key; the bar shows in Update once the player is in the world; the scaling runs in the
// immediate-mode pass, where the toolkit's zoom can be set.
#pragma once

#include <optional>

#include "engine/app.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"

namespace client::touch {

// Resource: touch mode is on; TOVEL_TOUCH "1" at start, or the first real touch.
struct TouchMode {
    bool on = false;
};

// Resource, rewritten every frame: the touch other modules treat like the pointer.
struct TouchPointer {
    std::optional<engine::ui::Vec2> position;  // logical pixels: a held touch, else one begun now
    bool down = false;
    bool began = false;           // some touch began this frame
    bool over_interface = false;  // the position is on a panel, a touch button or a button
};

struct TouchBar {};  // the bar's root node
struct TouchKey {    // a button of the bar and the key it presses
    engine::KeyCode key = engine::KeyCode::Unknown;
};
struct HeldByButton {  // a key a button pressed, released the next frame
    engine::KeyCode key = engine::KeyCode::Unknown;
};

// The engine key a button's key name stands for.
engine::KeyCode key_code(std::string_view name);

struct TouchPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::touch
