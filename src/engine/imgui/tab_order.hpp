// The keyboard's way through a window, shared by the text field and the buttons: each window's
// stops (fields, and buttons drawn inside a TabThroughButtons scope) in the order they were
// drawn this frame and the last, the stop Tab handed the keyboard to, and the button that holds
// the keyboard. Internal to the widget set.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/imgui/widgets.hpp"

namespace engine::imgui::detail {

struct TabStop {
    ImGuiID id = 0;
    bool enabled = true;  // a disabled button keeps the keyboard it has but Tab passes over it
};

struct TabOrder {
    int frame = -1;
    std::unordered_map<ImGuiID, std::vector<TabStop>> current, last;
    ImGuiID target = 0;          // takes the keyboard when next drawn
    ImGuiID focused_button = 0;  // the button Enter and Space press
    std::unordered_map<std::string, FieldRect> rects;
    int buttons_scope = 0;  // open TabThroughButtons scopes

    // Notes the stop as drawn in `window`; its place in the window's order.
    std::size_t note(int now, ImGuiID window, TabStop stop);
    // The enabled stop `step` places from `from` in the window's last order, round at the ends;
    // from a stop not in the order, Tab starts at the first and Shift+Tab at the last.
    [[nodiscard]] ImGuiID step(ImGuiID window, ImGuiID from, int step) const;
    // Called by each stop as it is drawn: Tab (or Shift+Tab) in the focused window where no
    // stop has the keyboard makes the first (or the last) stop the target.
    void start_from_nothing(ImGuiID window, std::size_t place);
};

TabOrder& tab_order();
// Tab pressed this frame, without Ctrl (Shift+Tab counts).
[[nodiscard]] bool tab_pressed();

}  // namespace engine::imgui::detail
