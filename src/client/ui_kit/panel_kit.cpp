// The panel window frame: the toolkit window under the painted chrome.
#include "client/ui_kit/panel_kit.hpp"
#include "client/ui_kit/screen.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace client::panel_kit {

namespace {

// Points kept free between a window and the game window's edges.
constexpr float kScreenMargin = 4;

float fraction(Horizontal h) { return h == Horizontal::Left ? 0.0f : h == Horizontal::Centre ? 0.5f : 1.0f; }
float fraction(Vertical v) { return v == Vertical::Top ? 0.0f : v == Vertical::Centre ? 0.5f : 1.0f; }

}  // namespace

bool begin_panel(std::string_view title, const PanelSettings& s) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings;
    // Everything after "###" is the identity; the title itself is painted on the plate, shaped.
    const std::string name = "###" + std::string(s.identity.empty() ? title : s.identity);
    const ImVec2 screen_size = ImGui::GetIO().DisplaySize;
    // Last frame's size and place: the window is kept inside the game's window by them, so its
    // plate and close button can always be reached, whatever the window's size or the drag.
    const ImGuiWindow* last = ImGui::FindWindowByName(name.c_str());
    const bool known = last && last->WasActive;
    if (s.placement == Placement::Anchored) {
        // The anchor's alignment doubles as the pivot: a right-anchored window's right edge sits
        // on the screen's right edge (plus the offset).
        const ImVec2 pivot{fraction(s.horizontal), fraction(s.vertical)};
        const ImVec2 anchor{screen_size.x * pivot.x + s.offset.x, screen_size.y * pivot.y + s.offset.y};
        // The pivot is applied to this frame's size, so a window keeps its place while its size
        // settles; only one that would leave the screen is moved in, by last frame's size.
        const ImVec2 at = known ? ImVec2{anchor.x - pivot.x * last->Size.x, anchor.y - pivot.y * last->Size.y} : anchor;
        const ImVec2 inside = known ? screen::keep_inside(at, last->Size, screen_size, kScreenMargin) : at;
        if (inside.x != at.x || inside.y != at.y) ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
        else ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, pivot);
        flags |= ImGuiWindowFlags_NoMove;
    } else if (known) {
        const ImVec2 inside = screen::keep_inside(last->Pos, last->Size, screen_size, kScreenMargin);
        if (inside.x != last->Pos.x || inside.y != last->Pos.y) ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
    } else {
        ImGui::SetNextWindowPos({s.offset.x, s.offset.y}, ImGuiCond_FirstUseEver);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const bool shown = ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleVar(2);
    return shown;
}

void end_panel() { ImGui::End(); }

}  // namespace client::panel_kit
