// The loading curtain: a dark full-screen cover with the title, one status line and three
// pulsing dots, up while the player enters the world, travels far, or the link is being
// re-established; when play cannot go on, its final message stands with two buttons instead of
// the dots, one back to the login screen and one to quit.
//
// decide and fade run in Update (they read this frame's player and link); paint runs in the
// immediate-mode pass (Gui), over everything else, and only where a window exists. A final
// curtain is a full-screen window in front of every other, so its buttons take the pointer and
// the keys and nothing under it does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/common/curtain.hpp"
#include "client/login/reconnect.hpp"
#include "engine/app.hpp"
#include "shared/lang.hpp"

namespace client::loading {

inline constexpr float kHoldSecs = 0.45f;    // the text stays at least this long
inline constexpr float kGiveUpSecs = 4.0f;   // longest wait for pictures still loading
inline constexpr float kTravelDistance = 256.0f;
inline constexpr float kRiseRate = 8.0f;     // opacity per second
inline constexpr float kFallRate = 3.0f;
inline constexpr std::uint32_t kRestartNoticeSecs = 180;

// The resource Loading: common/curtain.hpp.

// What decide reads of the world this frame.
struct Scene {
    float now = 0.0f;
    std::optional<std::array<float, 2>> player;  // the one local player's position
    bool client_exists = false;                  // a network client entity exists
    reconnect::Phase link = reconnect::Phase::Live;
    std::uint32_t attempt = 0;                   // the reconnection's try
    std::optional<float> restart_notice_age;     // seconds since the server announced a restart
    bool images_loading = false;                 // some sprite's picture is still loading
};

// Raises the curtain at once with `key`; logs "loading screen: {key}".
void show_curtain(Loading& loading, float now, std::string_view key);

// Chooses this frame's text.
void decide(Loading& loading, const Scene& scene, const shared::lang::Lang& lang);

// Moves the opacity towards shown (text present) or hidden over the frame's `dt` seconds.
void fade(Loading& loading, float dt);

// What the player did on a final curtain's buttons this frame.
struct CurtainInput {
    bool next = false;      // Tab, or an arrow key: the other button is chosen
    bool press = false;     // Enter or Space: the chosen one is pressed
    std::optional<CurtainButton> clicked;
};
// Moves the chosen button, or gives the button pressed (a click, else the keys' press).
std::optional<CurtainButton> choose(Loading& loading, const CurtainInput& input);

// Creates Loading (and the link resources when nobody has yet); decide then fade, chained, in
// Update; paint in Gui, which on a final curtain's buttons asks the login screen back
// (leave_play::BackToLogin) or ends the program (engine::AppExit 0).
struct LoadingPlugin {
    void build(engine::App& app) const;
};

// ---- painting ------------------------------------------------------------------------------

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// What to paint this frame, in screen pixels; nothing when the curtain is fully down.
struct Plan {
    Rgba cover;
    float title_cx, title_cy;  // centre of the 36 px title
    Rgba title_colour;
    float text_top;            // top of the 16 px status text, centred on the screen
    float wrap_width;
    Rgba text_colour;
    std::array<std::array<float, 2>, 3> dots;  // centres, radius kDotRadius
    std::array<Rgba, 3> dot_colours;
    bool draw_dots = false;  // also: ask for another frame
};
inline constexpr float kDotRadius = 3.5f;
inline constexpr float kTitleSize = 36.0f;
inline constexpr float kTextSize = 16.0f;

std::optional<Plan> plan(const Loading& loading, float now, float screen_w, float screen_h);

}  // namespace client::loading
