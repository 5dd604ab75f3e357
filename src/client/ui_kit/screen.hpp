// The one owner of what the game's windows share: the window order, the pointer and the room on
// screen. Immediate-mode windows and retained-UI windows (engine::ui::WindowLayer, hosted in the
// same order by the engine's window glue) stand in one order: a window that opens comes to the
// front, a click raises the window it lands on, and only the front-most window under the pointer
// takes it. The HUD (retained nodes outside any window layer, and the immediate-mode HUD windows
// opened here) draws under every window; a HUD window takes the pointer only where it draws
// something a player can act on, so the rest of its box belongs to whatever lies beneath.
//
// No plugin: the functions run in systems of the immediate-mode pass (Schedule::Gui) or of Update
// while a frame of the immediate-mode layer is open; without a layer (headless runs) they fall
// back to what a lone window would do.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace client::screen {

// The retained windows' names in the one order (their engine::ui::WindowLayer).
namespace windows {
inline constexpr std::string_view kBag = "bag", kMallBag = "mall_bag", kShop = "shop", kForge = "forge",
                                  kCraft = "craft", kTrade = "trade", kSettings = "settings", kFullMap = "full_map";
}  // namespace windows

// ---- the HUD's immediate-mode windows

// Begins the HUD window `name` (an ImGui window name) with `flags`: it is kept behind every
// window, never raised by focus, and takes the pointer only over what was marked actionable in it
// during its previous frame. Returns what ImGui::Begin returned; pair every call with
// end_hud_window, whatever it returned.
[[nodiscard]] bool begin_hud_window(const char* name, ImGuiWindowFlags flags);
// The last item submitted (a field, a button) can be acted on: the pointer over it is the window's.
void mark_actionable();
// The rectangle `min`-`max` (screen points) can be acted on (a scrollbar, a scrolling list).
void mark_actionable(ImVec2 min, ImVec2 max);
void end_hud_window();

// ---- the window order

// The immediate-mode window name of a retained window's host, for the keys of retained windows.
[[nodiscard]] std::string retained_window(std::string_view layer_name);

enum class KeyPress : std::uint8_t {
    Open,   // the window was closed: open it (it opens in front)
    Raise,  // open but covered by a window in front of it: it has been brought to the front
    Close,  // open and nothing covers it: close it
};
// What a press of the window's own key does to the window named `window` (an ImGui window name:
// "###friends", or retained_window("bag")) that is `open` now. Raise has already been carried out
// when it is returned; Open and Close are the caller's to do.
[[nodiscard]] KeyPress window_key(std::string_view window, bool open);

// Whether the window named `window` is open and another window in front of it overlaps it.
[[nodiscard]] bool covered(std::string_view window);

// ---- room on screen

// `pos`, moved so a window of `size` lies inside `screen` with `margin` to spare (its top-left
// corner first where it cannot: the title bar stays reachable).
[[nodiscard]] ImVec2 keep_inside(ImVec2 pos, ImVec2 size, ImVec2 screen, float margin);

}  // namespace client::screen
