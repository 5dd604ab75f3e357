// The combat display's floating world texts: their motion, which the UI kit's floating text node
// carries (ui_kit/ui_kit.hpp) and the combat display raises and fades.
#pragma once

namespace client::combat_ui {

// A text floating over a world point; the combat display raises and fades it over 0.9 s.
struct Floater {
    float x = 0;
    float y = 0;
    float age = 0;  // seconds
};

}  // namespace client::combat_ui
