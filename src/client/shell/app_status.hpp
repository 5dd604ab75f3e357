// The connection status line and the first exchange with the game server, as plain steps the
// engine's systems and observers call: which text the line shows, when the welcome text goes,
// and when the developer screenshot is taken and the program ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/login/reconnect.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/session.hpp"

namespace client::app {

// How long the welcome text stays.
inline constexpr float kWelcomeSecs = 6.0f;
inline constexpr float kDefaultShotDelaySecs = 20.0f;
// From the developer screenshot to the end of the program.
inline constexpr float kShotToExitSecs = 3.0f;

// The text of the status line after start-up, and after the connection comes up.
std::string connecting_text(const shared::lang::Lang& lang);
std::string waiting_text(const shared::lang::Lang& lang);
// "status.disconnected" with the layer's rendering of the reason.
std::string disconnected_text(const shared::lang::Lang& lang, std::string_view reason);

// The welcome handler's memory.
struct WelcomeTimer {
    bool running = false;
    float deadline = 0.0f;
};

// Before the frame's answers: the emptied text once a running timer is past its deadline.
std::optional<std::string> expire_welcome(WelcomeTimer& timer, float now);

// One answer of the server: moves the link and the timer, and gives the new status text. A
// welcome shows our own text for kWelcomeSecs; an update-required answer stops the timer, so
// its notice stays.
std::string apply_welcome(const shared::ServerWelcome& answer, WelcomeTimer& timer, reconnect::Link& link,
                          float now, const shared::lang::Lang& lang);

// TOVEL_SHOT_AFTER: seconds before the developer screenshot. Unset, not a number, not finite or
// negative reads as kDefaultShotDelaySecs; the last three with a warning for the log.
struct ShotDelay {
    float secs = kDefaultShotDelaySecs;
    std::optional<std::string> warning;
};
ShotDelay shot_delay(const std::optional<std::string>& text);

// The developer screenshot's memory and its step of one frame.
struct ShotTimer {
    bool taken = false;
    float taken_at = 0.0f;
};
enum class ShotStep : std::uint8_t { Wait, Take, Exit };
ShotStep step_shot(ShotTimer& timer, float now, float delay);

}  // namespace client::app
