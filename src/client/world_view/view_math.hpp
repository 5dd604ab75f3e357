// The arithmetic of the pixel view: the zoom (its default, the developer override, key and wheel
// steps, the eased scale shown on screen), the size of the off-screen images, the depth of
// y-sorted sprites, the isometric projection of one point and the window position of a label.
// Plain functions of plain values, so the systems stay thin and these are tested alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/scene/math.hpp"

namespace client::view_math {

inline constexpr std::uint32_t kMinZoom = 1;
inline constexpr std::uint32_t kMaxZoom = 8;

// A zoom from anywhere (a saved setting, a sum of steps) brought into 1..8.
[[nodiscard]] std::uint32_t clamp_zoom(std::int64_t zoom);

// The zoom chosen when nothing decided one: 1 in the isometric view, else the logical window
// height / 360 rounded (halves away from zero), within 1..8.
[[nodiscard]] std::uint32_t default_zoom(float logical_height, bool iso);

// The developer override's text: an unsigned 32-bit decimal with an optional leading '+'; none
// when it does not parse. A parsed 0 gives 1; anything above 8 gives 8.
[[nodiscard]] std::optional<std::uint32_t> zoom_override(std::string_view text);

// This frame's zoom steps: one per wheel message (its vertical sign; a zero or not-a-number
// amount, a sideways scroll, is no step), plus one when a zoom-in key went down, minus one when
// a zoom-out key went down.
[[nodiscard]] int zoom_steps(std::span<const float> wheel_y, bool zoom_in_key, bool zoom_out_key);

// The shown scale one frame later: starts at the zoom when still 0, eases at 14 per second and
// snaps to the zoom within 0.01.
[[nodiscard]] float ease_shown_zoom(float shown, std::uint32_t zoom, float frame_secs);

struct ImageSize {
    std::uint32_t w = 64, h = 64;
    bool operator==(const ImageSize&) const = default;
};
// The off-screen images' size for a window of this logical size: rounded up, then up to even,
// at least 2 each.
[[nodiscard]] ImageSize fit_size(float logical_w, float logical_h);

// World positions whose drawing order is kept exactly: the largest map the data format lets a
// designer place comfortably (4096 tiles a side, either sign).
inline constexpr float kSortLimit = 131072.0f;
// Depth of a sprite whose feet are at world y `key`: 10 at key 0, larger keys further back.
// Keys within ±kSortLimit map into 2..18, above the shadows (z 1) and the ground (below 1),
// under the effects (z 20 and up); beyond it keys clamp. Not a number draws as key 0.
[[nodiscard]] float sort_depth(float key);

// One point of the isometric view: translation (tx, ty, tz) with an optional sort key.
[[nodiscard]] engine::Vec3 iso_project(engine::Vec3 t, std::optional<float> key);

// Window position (logical pixels, origin top left, y down) of world (x, y) lifted by `lift`,
// seen from a camera at `camera` with `shown_zoom` window pixels per world unit in a window
// of `window` logical pixels; `iso` follows the isometric view.
[[nodiscard]] engine::Vec2 label_position(float x, float y, float lift, engine::Vec2 camera, float shown_zoom,
                                          engine::Vec2 window, bool iso);

}  // namespace client::view_math
