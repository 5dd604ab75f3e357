// The window order, the HUD's pass-through windows and the room on screen.
#include "client/ui_kit/screen.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "engine/imgui/gui.hpp"

namespace client::screen {

namespace {

// The HUD window being drawn and what it marked actionable so far this frame.
struct HudFrame {
    ImGuiWindow* window = nullptr;
    std::vector<ImRect> actionable;
};
HudFrame g_hud;

ImGuiWindow* find(std::string_view name) {
    if (!ImGui::GetCurrentContext()) return nullptr;
    return ImGui::FindWindowByName(std::string(name).c_str());
}

// Windows that stand in the order: shown this frame or the last, not a child or a tooltip.
bool stands(const ImGuiWindow* w) {
    // ImGui's implicit fallback window is active within every frame though nothing shows it.
    if (std::string_view(w->Name).starts_with("Debug##Default")) return false;
    return (w->Active || w->WasActive) && !w->Hidden &&
           !(w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip));
}

}  // namespace

bool begin_hud_window(const char* name, ImGuiWindowFlags flags) {
    flags |= ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;
    const bool shown = ImGui::Begin(name, nullptr, flags);
    g_hud.window = ImGui::GetCurrentWindow();
    g_hud.actionable.clear();
    return shown;
}

void mark_actionable() { mark_actionable(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

void mark_actionable(ImVec2 min, ImVec2 max) {
    if (g_hud.window) g_hud.actionable.emplace_back(min, max);
}

void end_hud_window() {
    ImGuiWindow* window = g_hud.window;
    ImGui::End();
    g_hud.window = nullptr;
    if (!window) return;
    ImGui::BringWindowToDisplayBack(window);
    // Whether it takes the pointer is settled for the next frame's hover, which ImGui works out
    // from these flags before anything is drawn: over no actionable place, the window and its
    // children let the pointer through.
    const ImGuiContext& g = *GImGui;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool held_here = g.ActiveId != 0 && g.ActiveIdWindow && g.ActiveIdWindow->RootWindow == window;
    const bool over = std::any_of(g_hud.actionable.begin(), g_hud.actionable.end(),
                                  [&](const ImRect& r) { return r.Contains(mouse); });
    if (held_here || over) return;
    for (ImGuiWindow* w : g.Windows)
        if (w == window || w->RootWindow == window) w->Flags |= ImGuiWindowFlags_NoMouseInputs;
}

std::string retained_window(std::string_view layer_name) {
    return std::string(engine::imgui::kRetainedHostPrefix) + std::string(layer_name);
}

bool covered(std::string_view name) {
    ImGuiWindow* window = find(name);
    if (!window || !stands(window)) return false;
    const ImGuiContext& g = *GImGui;
    const ImRect mine = window->Rect();
    bool in_front = false;
    for (ImGuiWindow* other : g.Windows) {
        if (other == window) {
            in_front = true;
            continue;
        }
        if (in_front && stands(other) && other->RootWindow == other && other->Rect().Overlaps(mine)) return true;
    }
    return false;
}

KeyPress window_key(std::string_view name, bool open) {
    if (!open) return KeyPress::Open;
    if (!covered(name)) return KeyPress::Close;
    ImGui::FocusWindow(find(name));
    return KeyPress::Raise;
}

ImVec2 keep_inside(ImVec2 pos, ImVec2 size, ImVec2 screen, float margin) {
    // Right and bottom first, then left and top, so a window larger than the room keeps its
    // top-left corner (its title and close button) on screen.
    pos.x = std::min(pos.x, screen.x - margin - size.x);
    pos.y = std::min(pos.y, screen.y - margin - size.y);
    pos.x = std::max(pos.x, margin);
    pos.y = std::max(pos.y, margin);
    return pos;
}

}  // namespace client::screen
