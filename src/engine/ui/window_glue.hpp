// The retained UI and the immediate-mode layer in the running window: the pointer, the
// window's size and the host's text module go to the UI each frame; the UI is painted under
// the immediate-mode windows; typing meant for a text field is kept from the game's keys. When
// the window opens, the default family and the immediate-mode family get the engine's own face
// (window::text::builtin_font) unless a font was given for them already, so text never goes
// missing with the installed font.
//
// UiWindowPlugin adds UiPlugin and GuiPlugin; add it after DefaultPlugins. Its input systems run
// in PreUpdate right after the engine applies input (and before picking); the painting runs
// in Last, after every system that changed the tree has run and the layout is done.
#pragma once

#include "engine/app.hpp"

namespace engine::ui {

struct UiWindowPlugin {
    void build(App& app) const;
};

}  // namespace engine::ui
