/*
 * Pure arithmetic with no state between calls: the caller keeps the zoom and the shown scale and
 * passes them back in each frame. Float inputs are range-checked before they become integers,
 * because converting a float that does not fit is undefined. label_position repeats the isometric
 * mapping of iso_project without its rounding, so the two must change together.
 */
#include "client/world_view/view_math.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace client::view_math {

std::uint32_t clamp_zoom(std::int64_t zoom) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(zoom, kMinZoom, kMaxZoom));
}

std::uint32_t default_zoom(float logical_height, bool iso) {
    if (iso) return 1;
    // A height of 1080 gives 3, and 900 gives 2.5, which rounds to 3.
    float z = std::round(logical_height / 360.0f);
    if (!(z >= 1.0f)) return kMinZoom;  // also not a number
    if (z >= static_cast<float>(kMaxZoom)) return kMaxZoom;
    return static_cast<std::uint32_t>(z);
}

std::optional<std::uint32_t> zoom_override(std::string_view text) {
    // from_chars takes no plus sign, so one is removed here; the digit test below then refuses
    // "++3" and "+".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left after the digits, as in "3x", and numbers over 32 bits are both refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value == 0 ? kMinZoom : std::min(value, kMaxZoom);
}

int zoom_steps(std::span<const float> wheel_y, bool zoom_in_key, bool zoom_out_key) {
    int steps = 0;
    for (float y : wheel_y) steps += (y > 0.0f) - (y < 0.0f);
    return steps + (zoom_in_key ? 1 : 0) - (zoom_out_key ? 1 : 0);
}

float ease_shown_zoom(float shown, std::uint32_t zoom, float frame_secs) {
    float target = static_cast<float>(zoom);
    if (shown <= 0.0f) shown = target;
    // The share of the gap closed is capped at 1, so a frame longer than 1/14 s lands on the
    // target instead of passing it. At 1/60 s about 23% of the gap closes.
    shown += std::min(frame_secs * 14.0f, 1.0f) * (target - shown);
    return std::abs(shown - target) <= 0.01f ? target : shown;
}

namespace {
std::uint32_t even_at_least_2(float logical) {
    float up = std::ceil(logical);
    std::uint32_t v = 0;
    // The float constant is really 2^32, the first value that does not fit. Not a number fails
    // both tests, leaves v at 0 and ends as 2.
    if (up >= 4294967295.0f) {
        v = std::numeric_limits<std::uint32_t>::max();
    } else if (up > 0.0f) {
        v = static_cast<std::uint32_t>(up);
    }
    // The largest 32-bit value is odd and adding one would wrap to 0, so it alone steps down.
    if (v % 2 != 0) v = v == std::numeric_limits<std::uint32_t>::max() ? v - 1 : v + 1;
    return std::max<std::uint32_t>(v, 2);
}
}  // namespace

ImageSize fit_size(float logical_w, float logical_h) { return {even_at_least_2(logical_w), even_at_least_2(logical_h)}; }

float sort_depth(float key) {
    if (std::isnan(key)) key = 0.0f;
    key = std::clamp(key, -kSortLimit, kSortLimit);
    // One unit of key is 1/16384 of depth: key 16384 gives 9, and the limits give 2 and 18.
    return 10.0f - key * (8.0f / kSortLimit);
}

engine::Vec3 iso_project(engine::Vec3 t, std::optional<float> key) {
    // With a key, y splits into the ground position and a height above it. For t = (10, 25) and
    // key 20, ground is 20 and lift 5, giving x 60 and y 20.
    float ground = key ? *key : t.y;
    float lift = key ? t.y - *key : 0.0f;
    float x = std::round(2.0f * (t.x + ground));
    float y = std::round(2.0f * lift + (ground - t.x));
    // Depth follows the ground point alone, so lifting a sprite does not change its order: ground
    // 20 and x 10 give 9.9999.
    float z = key ? 10.0f - (ground - t.x) / 100000.0f : t.z;
    return {x, y, z};
}

engine::Vec2 label_position(float x, float y, float lift, engine::Vec2 camera, float shown_zoom, engine::Vec2 window,
                            bool iso) {
    float X = x, Y = y, L = lift, CX = camera.x, CY = camera.y;
    if (iso) {
        X = 2.0f * (x + y);
        Y = y - x;
        L = 2.0f * lift;
        // The camera goes through the same mapping as the point, or the difference below would mix
        // two coordinate systems.
        CX = 2.0f * (camera.x + camera.y);
        CY = camera.y - camera.x;
    }
    return {(X - CX) * shown_zoom + window.x / 2.0f, window.y / 2.0f - (Y + L - CY) * shown_zoom};
}

}  // namespace client::view_math
