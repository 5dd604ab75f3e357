// The panel window frame: the toolkit window under the painted chrome.
#include "client/ui_kit/panel_kit.hpp"
#include "client/ui_kit/screen.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/imgui/gui.hpp"

namespace client::panel_kit {

namespace {

namespace gui = engine::imgui;

// Points kept free between a window and the game window's edges.
constexpr float kScreenMargin = 4;
// A window drawn smaller goes in steps of 1/32, so a viewport dragged wider or narrower shapes
// its text at a few sizes, not a new one every frame; and never below a quarter.
constexpr float kZoomSteps = 32, kSmallestZoom = 0.25f;
// While the game's window keeps its size a window only grows back by more than this, so the
// rounding of a smaller drawing (its text, its style's sizes) cannot make its zoom swing.
constexpr float kZoomSettle = 2 / kZoomSteps;

float fraction(Horizontal h) { return h == Horizontal::Left ? 0.0f : h == Horizontal::Centre ? 0.5f : 1.0f; }
float fraction(Vertical v) { return v == Vertical::Top ? 0.0f : v == Vertical::Centre ? 0.5f : 1.0f; }

// What a panel remembers between frames, in its window's own storage (so it goes with the
// context): its size at zoom 1, the zoom it was drawn at and the room it was fitted to.
struct Fit {
    ImVec2 natural{0, 0};
    float zoom = 1;
    ImVec2 room{0, 0};
};

ImGuiID fit_key(const ImGuiWindow& window, const char* part) { return ImHashStr(part, 0, window.ID); }

Fit read_fit(const ImGuiWindow& window) {
    const ImGuiStorage& st = window.StateStorage;
    return {{st.GetFloat(fit_key(window, "panel natural x")), st.GetFloat(fit_key(window, "panel natural y"))},
            st.GetFloat(fit_key(window, "panel zoom"), 1),
            {st.GetFloat(fit_key(window, "panel room x")), st.GetFloat(fit_key(window, "panel room y"))}};
}

void write_fit(ImGuiWindow& window, const Fit& fit) {
    ImGuiStorage& st = window.StateStorage;
    st.SetFloat(fit_key(window, "panel natural x"), fit.natural.x);
    st.SetFloat(fit_key(window, "panel natural y"), fit.natural.y);
    st.SetFloat(fit_key(window, "panel zoom"), fit.zoom);
    st.SetFloat(fit_key(window, "panel room x"), fit.room.x);
    st.SetFloat(fit_key(window, "panel room y"), fit.room.y);
}

// The zoom at which a window of the last drawing's natural size (at zoom 1) fits whole in
// `room`: 1 when it fits as designed. The natural size is the last drawing divided by its zoom,
// so it does not depend on the zoom chosen here: no loop where smaller makes larger.
float fit_zoom(const Fit& last, ImVec2 room) {
    const ImVec2 natural = last.natural;
    if (!(natural.x > 0) || !(natural.y > 0) || !(room.x > 0) || !(room.y > 0)) return 1;
    float zoom = std::min({1.0f, room.x / natural.x, room.y / natural.y});
    if (zoom < 1) zoom = std::max(kSmallestZoom, std::floor(zoom * kZoomSteps) / kZoomSteps);
    const bool same_room = last.room.x == room.x && last.room.y == room.y;
    if (same_room && last.zoom < zoom && zoom - last.zoom <= kZoomSettle) return last.zoom;
    return zoom;
}

}  // namespace

bool begin_panel(std::string_view title, const PanelSettings& s) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoSavedSettings;
    // Everything after "###" is the identity; the title itself is painted on the plate, shaped.
    const std::string name = "###" + std::string(s.identity.empty() ? title : s.identity);
    const ImVec2 screen_size = ImGui::GetIO().DisplaySize;
    const ImVec2 room{screen_size.x - 2 * kScreenMargin, screen_size.y - 2 * kScreenMargin};
    // Last frame's drawing: its size at zoom 1 sets the zoom that fits it in the game's window,
    // and its size at that zoom keeps it inside, so its plate and close button can always be
    // reached, whatever the window's size or the drag. (The toolkit's own size of an auto-sized
    // window is cut at the screen's size and lags a frame behind its content; it is not used.)
    const ImGuiWindow* last = ImGui::FindWindowByName(name.c_str());
    const Fit before = last && last->WasActive ? read_fit(*last) : Fit{};
    const bool known = before.natural.x > 0 && before.natural.y > 0;
    const float zoom = known ? fit_zoom(before, room) : 1;
    const ImVec2 size = ImFloor({before.natural.x * zoom, before.natural.y * zoom});
    if (s.placement == Placement::Anchored) {
        // The anchor's alignment doubles as the pivot: a right-anchored window's right edge sits
        // on the screen's right edge (plus the offset).
        const ImVec2 pivot{fraction(s.horizontal), fraction(s.vertical)};
        const ImVec2 anchor{screen_size.x * pivot.x + s.offset.x, screen_size.y * pivot.y + s.offset.y};
        if (known) {
            const ImVec2 at{anchor.x - pivot.x * size.x, anchor.y - pivot.y * size.y};
            ImGui::SetNextWindowPos(screen::keep_inside(at, size, screen_size, kScreenMargin), ImGuiCond_Always);
        } else {
            ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, pivot);
        }
        flags |= ImGuiWindowFlags_NoMove;
    } else if (known) {
        const ImVec2 inside = screen::keep_inside(last->Pos, size, screen_size, kScreenMargin);
        if (inside.x != last->Pos.x || inside.y != last->Pos.y) ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
    } else {
        ImGui::SetNextWindowPos({s.offset.x, s.offset.y}, ImGuiCond_FirstUseEver);
    }
    // The whole window at one zoom: the style's sizes, the text, the chrome (which reads
    // gui::zoom()) and the toolkit's own font.
    gui::push_window_zoom(zoom);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const bool shown = ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleVar(2);
    ImGui::SetWindowFontScale(zoom);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    write_fit(*window, {before.natural, zoom, room});
    return shown;
}

void end_panel() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window->SkipItems) {
        // This frame's content, the chrome included (the window has no padding), at zoom 1.
        Fit fit = read_fit(*window);
        const ImVec2 end = ImMax(window->DC.CursorMaxPos, window->DC.IdealMaxPos);
        fit.natural = {(end.x - window->DC.CursorStartPos.x) / fit.zoom, (end.y - window->DC.CursorStartPos.y) / fit.zoom};
        write_fit(*window, fit);
    }
    ImGui::End();
    gui::pop_window_zoom();
}

}  // namespace client::panel_kit
