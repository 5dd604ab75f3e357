// The launcher window's look: fonts, style, banner and the painter of one frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "window/host.hpp"
#include "window/text.hpp"
#include "window/texture.hpp"

namespace launcher::ui {

// The status bar's look.
enum class Tone : std::uint32_t {
    Animated = 0,  // a check is running: a block swings along the bar
    Filled = 1,    // the bar filled to `progress`
    NoBar = 2,     // a failure: no bar at all
};

// What one frame shows; built from the status by the application every frame.
struct StatusView {
    std::string status_text;
    Tone tone = Tone::Animated;
    float progress = 0;  // read only with Tone::Filled
    std::string play_label;
    std::optional<std::string> detail;         // small grey line under the bar
    std::optional<std::string> download_page;  // shown as a link
    std::optional<std::string> retry_label;    // the Retry button exists only with this
    bool failed = false;
    bool can_play = false;
    bool operator==(const StatusView&) const = default;
};

struct Clicks {
    bool play = false;
    bool retry = false;
};

// Text families the painter uses.
inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";
inline constexpr std::string_view kTitle = "title";

// Registers the built-in Kanit fonts and the three families, and sets the launcher's style.
void install_fonts(window::text::Fonts& fonts);

// The built-in banner as a texture; none when it does not decode as RGB or RGBA.
std::optional<window::texture::Texture> load_banner();

// Paints the window into the current ImGui window's draw list over the panel rectangle
// `min`..`max`, and reports the two buttons. `time` drives the animated bar (seconds).
Clicks paint_launcher(window::text::Fonts& fonts, ImVec2 min, ImVec2 max, const window::texture::Texture* banner,
                      const StatusView& view, double time);

// One four-vertex mesh blending linearly from `top` to `bottom`.
void vertical_gradient(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom);

// The banner's texture coordinates when it covers a target of the given size, cropped evenly.
struct Crop {
    ImVec2 uv0, uv1;
};
Crop cover_crop(float target_w, float target_h, float texture_w, float texture_h);

// Left edge and width of the progress fill inside an inner area of width `inner`, or a width
// of 0 when nothing is drawn.
struct Fill {
    float left, width;
};
Fill bar_fill(Tone tone, float progress, float inner_left, float inner, double time);

// An sRGB colour given premultiplied, as the straight colour ImGui blends to the same result.
ImU32 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace launcher::ui
