/*
 * Holds the touch bar's table, the scale for short windows and the timing of scripted taps, free
 * of engine state. parse_test_taps turns the text into a list, and tap_event needs only that
 * list's length and the frame's times to tell which tap starts or ends.
 */
#include "client/login/touch_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "shared/text.hpp"

namespace client::touch {

const std::array<ButtonSpec, 9>& buttons() {
    static const std::array<ButtonSpec, 9> table{{
        {"F", "F", 20},
        {"E", "E", 20},
        {"I", "I", 20},
        {"C", "C", 20},
        {"T", "T", 20},
        {"Enter", "\xe0\xb9\x81\xe0\xb8\x8a\xe0\xb8\x97", 15},  // "chat" in Thai, three characters
        {"L", "L", 20},
        {"G", "G", 20},
        {"O", "O", 20},
    }};
    return table;
}

// A height of 480 gives 0.8; 360 would give 0.6 and is held at 0.7; anything above 600 stays at 1.
float fit_scale(float logical_height) { return std::clamp(logical_height / kReferenceHeight, kMinScale, kMaxScale); }

bool scale_changed(float current, float wanted) { return std::fabs(current - wanted) > kScaleThreshold; }

namespace {
std::optional<float> number(std::string_view s) {
    s = shared::trim(s);
    if (s.empty()) return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole item must be a finite number, so "12px" is refused rather than read as 12.
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

std::vector<Tap> parse_test_taps(std::string_view text) {
    std::vector<Tap> taps;
    while (true) {
        auto semi = text.find(';');
        std::string_view item = text.substr(0, semi);
        auto comma = item.find(',');
        if (comma != std::string_view::npos) {
            auto x = number(item.substr(0, comma)), y = number(item.substr(comma + 1));
            if (x && y) taps.push_back({*x, *y});
        }
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
    return taps;
}

std::optional<TapEvent> tap_event(double since_start, double dt, std::size_t tap_count) {
    const double t = since_start - kTapsStartS;
    if (t < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(std::floor(t));
    if (index >= tap_count) return std::nullopt;
    const double f = t - static_cast<double>(index);
    // One tap a second from second 6. With dt 0.016, a frame at 7.01 has index 1 and f 0.01, a
    // Start; at 7.21 f is 0.21 and the frame before was at 0.194, so the 0.2 mark was just
    // crossed: an End.
    if (f < dt) return TapEvent{TapEvent::Kind::Start, index};
    if (f >= kTapHoldS && f - dt < kTapHoldS) return TapEvent{TapEvent::Kind::End, index};
    return std::nullopt;
}

}  // namespace client::touch
