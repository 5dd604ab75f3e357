// Reconnection: the state of the link to the game server and the plugin that keeps it alive
// across drops. Its observers run when the networking layer marks the client entity connected
// or disconnected (they see each change as it is applied); try_again runs in Update, where it
// counts the frame's time down and polls the rejoin worker without blocking. The status line
// sets the link when the server's welcome arrives; the loading curtain shows it.
#pragma once

#include <optional>
#include <string>

#include "client/login/login_request.hpp"
#include "client/login/oneshot.hpp"
#include "client/login/reconnect_rules.hpp"
#include "engine/app.hpp"

namespace client::reconnect {

using login::RejoinOutcome;

// Resource: the phase and its retry bookkeeping; `Live` at start.
struct Link : LinkState {
    std::optional<oneshot::Receiver<RejoinOutcome>> answer;  // only while Requesting

    bool reconnecting() const { return phase == Phase::Waiting || phase == Phase::Requesting; }
    bool is_final() const { return reconnect::is_final(phase); }
    // Moves to `to`, dropping a pending answer: an answer sent later is lost.
    void enter(Phase to) {
        answer.reset();
        phase = to;
    }
};

// Resource, absent until the first connection starts: what a retry replays. Without an account
// the connection was a direct development one and is dialled again directly.
struct Rejoin {
    struct Account {
        std::string session;
        std::int64_t character_id = 0;
    };
    std::optional<Account> account;
};

// Instants below are the engine's elapsed time: monotonic, and stepped by tests' clocks.
// Component of the client entity: when it was made.
struct Dialing {
    engine::Duration at{};
};
// Marker of a client entity that the layer reported connected at least once.
struct WasConnected {};

// Resources: when the server last announced a restart / that it is sending this player off.
struct RestartNotice {
    std::optional<engine::Duration> at;
};
struct KickNotice {
    std::optional<engine::Duration> at;
};

// Inserts Link (Live), RestartNotice and KickNotice; the connected and dropped observers; and
// try_again in Update.
struct ReconnectPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::reconnect
