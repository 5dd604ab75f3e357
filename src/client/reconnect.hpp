// The state of the link to the game server, as the status line and the loading curtain read it.
// The reconnection plugin moves it while it retries; the status line sets it when the server's
// welcome arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace client::reconnect {

// Resource.
struct Link {
    enum class State : std::uint8_t {
        Normal,        // at start, and after the server's welcome
        Reconnecting,  // waiting before a retry, or a retry under way
        Outdated,      // the server speaks another protocol
        Expired,       // the repeated play request was refused
        Kicked,
    };
    State state = State::Normal;
    std::uint32_t attempt = 0;  // while reconnecting
    float wait_secs = 0.0f;     // while reconnecting: before the next try

    // Outdated, expired and kicked end play for good.
    bool is_final() const { return state == State::Outdated || state == State::Expired || state == State::Kicked; }
    bool operator==(const Link&) const = default;
};

// Resource: when the server announced a restart, if it did.
struct RestartNotice {
    std::optional<std::chrono::steady_clock::time_point> at;
};

}  // namespace client::reconnect
