// Touch controls as plain logic: the button bar's keys and labels, the interface scale for short
// screens, and the scripted test taps' schedule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace client::touch {

struct ButtonSpec {
    std::string_view key;    // the key the button presses, by name
    std::string_view label;
    float label_size;        // 20 for one character, 15 for longer labels
};
// Two columns, filled row by row.
const std::array<ButtonSpec, 9>& buttons();

inline constexpr float kReferenceHeight = 600.0f;
inline constexpr float kMinScale = 0.7f;
inline constexpr float kMaxScale = 1.0f;
inline constexpr float kScaleThreshold = 0.01f;
inline constexpr float kButtonPx = 50.0f;

// The interface scale for a window this many logical pixels high.
float fit_scale(float logical_height);
// Whether a scale this far from the current one is worth applying.
bool scale_changed(float current, float wanted);

struct Tap {
    float x = 0, y = 0;
    bool operator==(const Tap&) const = default;
};
// "x,y;x,y"; white space around numbers allowed; items that do not parse are skipped.
std::vector<Tap> parse_test_taps(std::string_view text);

inline constexpr double kTapsStartS = 6.0;
inline constexpr double kTapHoldS = 0.2;

struct TapEvent {
    enum class Kind : std::uint8_t { Start, End };
    Kind kind;
    std::size_t index;  // the touch id is index + 1
    bool operator==(const TapEvent&) const = default;
};
// What the frame that ends `since_start` seconds after start, `dt` long, sends.
std::optional<TapEvent> tap_event(double since_start, double dt, std::size_t tap_count);

}  // namespace client::touch
