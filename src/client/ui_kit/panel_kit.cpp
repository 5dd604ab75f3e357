// The panel window frame: the toolkit window under the painted chrome.
#include "client/ui_kit/panel_kit.hpp"

#include <imgui.h>

#include <string>

namespace client::panel_kit {

namespace {

float fraction(Horizontal h) { return h == Horizontal::Left ? 0.0f : h == Horizontal::Centre ? 0.5f : 1.0f; }
float fraction(Vertical v) { return v == Vertical::Top ? 0.0f : v == Vertical::Centre ? 0.5f : 1.0f; }

}  // namespace

bool begin_panel(std::string_view title, const PanelSettings& s) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings;
    if (s.placement == Placement::Anchored) {
        // The anchor's alignment doubles as the pivot: a right-anchored window's right edge sits
        // on the screen's right edge (plus the offset).
        const ImVec2 screen = ImGui::GetIO().DisplaySize;
        const ImVec2 pivot{fraction(s.horizontal), fraction(s.vertical)};
        ImGui::SetNextWindowPos({screen.x * pivot.x + s.offset.x, screen.y * pivot.y + s.offset.y},
                                ImGuiCond_Always, pivot);
        flags |= ImGuiWindowFlags_NoMove;
    } else {
        ImGui::SetNextWindowPos({s.offset.x, s.offset.y}, ImGuiCond_FirstUseEver);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // Everything after "###" is the identity; the title itself is painted on the plate, shaped.
    const std::string name = "###" + std::string(s.identity.empty() ? title : s.identity);
    const bool shown = ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleVar(2);
    return shown;
}

void end_panel() { ImGui::End(); }

}  // namespace client::panel_kit
