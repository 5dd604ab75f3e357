// Text context, fonts, the look, colours and the input flags of the immediate-mode layer.
#include "engine/imgui/gui.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scene/input.hpp"
#include "window/colour.hpp"

namespace engine::imgui {
namespace {

TextSettings g_text;
Look g_look;
// The zoom already multiplied into g_text.scale and ImGui's style sizes. set_zoom relies on this
// to apply only the ratio between new and old.
float g_zoom = 1;

// What a pushed window zoom replaced, to be put back by its pop.
struct SavedZoom {
    // The whole style is kept because ScaleAllSizes rounds sizes down to whole pixels, so scaling
    // back by the inverse would not restore them.
    ImGuiStyle style;
    float text_scale = 1;
    float zoom = 1;
};
std::vector<SavedZoom> g_window_zooms;

ImVec4 v4(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

// Publishes what ImGui wants of the input as a resource, and mirrors the pointer and typing flags
// into InterfaceFocus where that exists. Without an ImGui context both keep their last values.
void read_input(ResMut<GuiInput> input, OptResMut<InterfaceFocus> focus) {
    if (!ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    GuiInput next;
    next.wants_keyboard = io.WantCaptureKeyboard;
    next.wants_text = io.WantTextInput;
    // Over a retained window's host, or dragging from one, the pointer is the retained tree's.
    const ImGuiContext& g = *GImGui;
    // Compared by root window, so a child region counts as part of the window it sits in.
    const ImGuiWindow* hovered = g.HoveredWindow ? g.HoveredWindow->RootWindow : nullptr;
    const ImGuiWindow* held = g.ActiveId != 0 && g.ActiveIdWindow ? g.ActiveIdWindow->RootWindow : nullptr;
    // Either one is enough: a slider dragged from an immediate window keeps the pointer even while
    // it passes over a retained host.
    const bool immediate_window =
        (held && !is_retained_host(held->Name)) || (hovered && !is_retained_host(hovered->Name));
    next.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    // WantCaptureMouse alone is not enough, since it is also set over retained hosts. An open
    // popup claims the pointer wherever it is.
    next.wants_pointer = io.WantCaptureMouse && (immediate_window || next.popup_open);
    if (input->wants_keyboard != next.wants_keyboard || input->wants_text != next.wants_text ||
        input->wants_pointer != next.wants_pointer || input->popup_open != next.popup_open)
        *input = next;
    // Compared through read(), which does not mark a change; the arrow access below does, so it is
    // used only when a flag really differs.
    if (focus && (focus.read().gui_pointer != next.wants_pointer || focus.read().typing != next.typing_blocked())) {
        focus->gui_pointer = next.wants_pointer;
        focus->typing = next.typing_blocked();
    }
}

}  // namespace

bool is_retained_host(const char* window_name) {
    return window_name && std::string_view(window_name).starts_with(kRetainedHostPrefix);
}

void set_text(const TextSettings& settings) { g_text = settings; }
TextSettings& text() { return g_text; }
float scaled(float size) { return size * g_text.scale; }

float zoom() { return g_zoom; }

void set_zoom(float zoom) {
    // Written as a negation so that NaN is refused along with 0 and negative values.
    if (!(zoom > 0) || zoom == g_zoom) return;
    if (ImGui::GetCurrentContext()) ImGui::GetStyle().ScaleAllSizes(zoom / g_zoom);
    // Going from zoom 1.5 to 2 multiplies by 1.333, so a text scale of 1.8 becomes 2.4, the same
    // as 1.2 at zoom 1 taken straight to 2.
    g_text.scale *= zoom / g_zoom;
    g_zoom = zoom;
}

float zoomed(float points) { return points * g_zoom; }

// Scales on top of the current zoom, so 1.5 with 2 pushed inside it gives 3. Each push needs its
// own pop_window_zoom, in reverse order.
void push_window_zoom(float factor) {
    if (!(factor > 0)) factor = 1;
    SavedZoom saved{ImGui::GetCurrentContext() ? ImGui::GetStyle() : ImGuiStyle{}, g_text.scale, g_zoom};
    // Saved even when the factor is 1, so that the matching pop does not take an outer window's
    // entry.
    g_window_zooms.push_back(saved);
    if (factor == 1) return;
    if (ImGui::GetCurrentContext()) ImGui::GetStyle().ScaleAllSizes(factor);
    g_text.scale *= factor;
    g_zoom *= factor;
}

void pop_window_zoom() {
    // A pop without a push changes nothing.
    if (g_window_zooms.empty()) return;
    const SavedZoom& saved = g_window_zooms.back();
    // Puts back the full style, which also undoes any other style edit made since the push,
    // colours included.
    if (ImGui::GetCurrentContext()) ImGui::GetStyle() = saved.style;
    g_text.scale = saved.text_scale;
    g_zoom = saved.zoom;
    g_window_zooms.pop_back();
}

// Registers the files as "family/0", "family/1" and so on, then groups them under the family name.
// It stops at the first error, and fonts added before that stay registered.
base::Status install_fonts(window::text::Fonts& fonts, const std::string& family,
                           std::span<const std::span<const std::byte>> files, std::span<const float> imgui_sizes) {
    if (files.empty()) return base::error("no font files for family " + family);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        names.push_back(family + "/" + std::to_string(i));
        if (auto st = fonts.add_font(names.back(), files[i]); !st) return st;
    }
    if (auto st = fonts.set_family(family, names); !st) return st;
    // ImGui gets only the first file, once for each requested size; the other files serve the text
    // layer alone.
    if (ImGui::GetCurrentContext()) {
        ImGuiIO& io = ImGui::GetIO();
        ImFontConfig config;
        // The atlas neither copies nor frees the data, so the bytes must stay alive as long as it
        // may read them.
        config.FontDataOwnedByAtlas = false;  // the caller keeps the bytes
        for (float size : imgui_sizes)
            io.Fonts->AddFontFromMemoryTTF(const_cast<std::byte*>(files[0].data()), static_cast<int>(files[0].size()), size,
                                           &config);
    }
    return {};
}

ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return window::from_premultiplied(r, g, b, a);
}

// Takes 0xRRGGBB and makes it opaque: 0x336699 becomes 51, 102, 153. Bits above the low 24 are
// ignored.
ImU32 rgb(std::uint32_t hex) { return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 255); }

// The sRGB curve is a straight line near black and a power above it; 0.5 comes out as about 0.214.
// Values outside 0..1 are clamped first.
float srgb_to_linear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Inverse of srgb_to_linear within 0..1, so about 0.214 gives 0.5 again.
float linear_to_srgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

void apply_look(const Look& look) {
    // Stored before the context check, so look() answers correctly even where ImGui is not
    // running.
    g_look = look;
    if (!ImGui::GetCurrentContext()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = s.ChildRounding = s.PopupRounding = look.rounding;
    s.FrameRounding = 4;
    s.GrabRounding = 3;
    s.WindowBorderSize = look.border_width;
    s.FrameBorderSize = 1;
    s.ItemSpacing = look.item_spacing;
    s.WindowPadding = look.window_padding;
    ImVec4* c = s.Colors;
    c[ImGuiCol_WindowBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ChildBg] = v4(look.window_fill);
    // Must follow the line above, which sets an alpha as well. At alpha 0 a child region shows its
    // parent's fill instead of painting over it.
    c[ImGuiCol_ChildBg].w = 0;
    c[ImGuiCol_Border] = v4(look.window_border);
    c[ImGuiCol_Text] = v4(look.text);
    c[ImGuiCol_TextDisabled] = v4(look.weak_text);
    c[ImGuiCol_FrameBg] = v4(look.extreme_background);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = v4(look.extreme_background);
    c[ImGuiCol_Button] = v4(look.widget);
    c[ImGuiCol_ButtonHovered] = v4(look.widget_hovered);
    c[ImGuiCol_ButtonActive] = v4(look.widget_active);
    c[ImGuiCol_Header] = v4(look.widget);
    c[ImGuiCol_HeaderHovered] = v4(look.widget_hovered);
    c[ImGuiCol_HeaderActive] = v4(look.widget_active);
    c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = c[ImGuiCol_CheckMark] = v4(look.accent);
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = v4(look.extreme_background);
    c[ImGuiCol_Separator] = v4(look.window_border);
    c[ImGuiCol_TextSelectedBg] = v4(premultiplied(146, 123, 74, 160));
}

const Look& look() { return g_look; }

bool gui_context_exists() { return ImGui::GetCurrentContext() != nullptr; }

void GuiPlugin::build(App& app) const {
    // init_resource provides the GuiInput that read_input compares against and writes.
    app.init_resource<GuiInput>().add_systems(Schedule::First, read_input);
}

}  // namespace engine::imgui
