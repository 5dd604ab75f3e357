// The immediate-mode layer: Dear ImGui 1.86 in the engine, with every text it shows shaped by
// the shared text module (ImGui's own text drawing loses Thai tone marks over upper vowels).
//
// This header: the text context the widgets draw with, fonts from bytes, the look set in one
// place, colour helpers, the keyboard-routing flags and GuiPlugin. The widget set is in
// widgets.hpp, the painting helpers and windows in painting.hpp.
//
// GuiPlugin reads ImGui's wishes into GuiInput in First, so every system of the frame knows
// whether typing belongs to a text field; immediate-mode systems go in Schedule::Gui with
// `.run_if(gui_context_exists)`, so they skip in headless runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "window/text.hpp"

namespace engine::imgui {

// ---- text context

// Where the widgets shape their text: the text module, the family, and the sizes before the
// global text scale. Set once the window exists (UiWindowPlugin keeps it on the host's text
// module) and cleared before the text module goes; widgets draw no text without it.
struct TextSettings {
    window::text::Fonts* fonts = nullptr;
    std::string family = "ui";
    float body = 16;
    float heading = 22;
    float small = 13;
    float scale = 1;  // the global text scale
};
void set_text(const TextSettings& settings);
TextSettings& text();
// A size in points after the global text scale.
float scaled(float size);

// Registers the font files (kept alive by the caller) as the family `family`, Kanit first and
// the rest as fallbacks, and gives ImGui the first one for what it draws itself (numbers in
// its colour picker), at each of `imgui_sizes`. Call before the first frame.
[[nodiscard]] base::Status install_fonts(window::text::Fonts& fonts, const std::string& family,
                                         std::span<const std::span<const std::byte>> files,
                                         std::span<const float> imgui_sizes);

// The zoom of every immediate-mode window: text and the look's sizes are drawn `zoom` times
// their designed size (1: as designed). Setting it scales the current style by the change; not
// between push_window_zoom and its pop. Inside a pushed window zoom, zoom() includes it.
float zoom();
void set_zoom(float zoom);
// `points` of designed size at the current zoom: for fixed sizes a window draws itself.
float zoomed(float points);

// A further zoom (> 0) for what is laid out until the matching pop: the style's sizes and the
// text are scaled by `factor`, and pop puts the style and text scale back exactly as they were
// (scaling back by 1 / factor would drift, the style rounds its sizes down). Pairs nest; a
// window's own font scale is its own (ImGui::SetWindowFontScale after its Begin).
void push_window_zoom(float factor);
void pop_window_zoom();

// ---- colours

// A colour given premultiplied (0..255 each), as ImGui's straight alpha.
ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
ImU32 rgb(std::uint32_t hex);  // 0xRRGGBB, opaque
// sRGB <-> linear light, per channel 0..1.
float srgb_to_linear(float c);
float linear_to_srgb(float c);

// ---- the look

// The game's window look, applied to ImGui's style in one place.
struct Look {
    ImU32 window_fill = rgb(0x1F1C1A);
    ImU32 window_border = rgb(0x4A453F);
    float border_width = 2;
    float rounding = 0;
    ImU32 text = rgb(0xEDE0C7);
    ImU32 weak_text = rgb(0x9E8F78);
    ImU32 accent = rgb(0xD6A03E);
    ImU32 extreme_background = rgb(0x141211);  // text fields, sunken areas
    ImU32 widget = premultiplied(14, 14, 14, 14);
    ImU32 widget_hovered = premultiplied(30, 30, 30, 30);
    ImU32 widget_active = premultiplied(48, 48, 48, 48);
    ImU32 link = rgb(0x7FB7E6);
    ImVec2 item_spacing{8, 6};
    ImVec2 window_padding{12, 10};
};
void apply_look(const Look& look);
const Look& look();

// ---- keyboard routing

// Resource: what ImGui asked for in the last frame. While a text field has the keyboard or a
// popup is open, game keys must not react to typing. GuiPlugin copies it into the engine's
// InterfaceFocus (engine/scene/input.hpp), the rule game systems read.
struct GuiInput {
    bool wants_keyboard = false;
    bool wants_text = false;
    bool wants_pointer = false;
    bool popup_open = false;
    bool typing_blocked() const { return wants_keyboard || wants_text || popup_open; }
};

bool gui_context_exists();

// Retained-UI windows take part in the immediate-mode window order through an empty host window
// of this name prefix (engine::ui's window glue makes them). Over a host the pointer belongs to
// the retained tree, not to the immediate-mode layer.
inline constexpr std::string_view kRetainedHostPrefix = "###ui:";
[[nodiscard]] bool is_retained_host(const char* window_name);

struct GuiPlugin {
    void build(App& app) const;
};

}  // namespace engine::imgui
