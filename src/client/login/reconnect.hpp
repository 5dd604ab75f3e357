// Reconnection: the state of the link to the game server, its decisions as plain logic, and the
// plugin that keeps it alive across drops. Whether a drop is retried, ignored or final, the delay
// before each try, and how the link steps while it waits, asks the account service again and
// dials are Link's own steps and judge_drop, testable without an app. Its observers run when the
// networking layer marks the client entity connected or disconnected (they see each change as it
// is applied); try_again runs in Update, where it counts the frame's time down and polls the
// rejoin worker without blocking. The status line sets the link when the server's welcome
// arrives; the loading curtain shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/login/login_request.hpp"
#include "client/login/oneshot.hpp"
#include "engine/app.hpp"

namespace client::reconnect {

using login::RejoinOutcome;

enum class Phase : std::uint8_t { Waiting = 0, Requesting = 1, Live = 2, Outdated = 4, Expired = 5, Kicked = 6 };
inline bool is_final(Phase p) { return static_cast<std::uint8_t>(p) > 3; }

inline constexpr double kDialGraceS = 1.0;
inline constexpr double kRestartWindowS = 180.0;
inline constexpr double kKickWindowS = 30.0;

// Why the client entity became disconnected, as far as the decision cares.
enum class DropCause : std::uint8_t {
    NotStarted,    // the marker of an entity that has not tried yet
    ClosedByPeer,  // the server ended the connection
    Refused,       // the server denied the request or the token
    TimedOut,      // nothing heard
    ProtocolMismatch,  // the two sides' message, component or channel lists differ
    Other,
};

struct DropFacts {
    std::optional<double> since_dial_s;  // none: the entity has no Dialing
    bool was_connected = false;
    bool has_rejoin = false;
    std::optional<double> kick_age_s;     // whole seconds since the kick notice
    std::optional<double> restart_age_s;  // seconds since the restart notice
    DropCause cause = DropCause::Other;
};

enum class DropDecision : std::uint8_t { Ignore, Retry, GiveUp, Outdated };

// A never-connected entity's drop inside the dial grace is ignored only when it had not started;
// a real refusal there is a failed attempt like any other. A protocol mismatch is Outdated
// whenever it comes (unless a final phase stands): no retry can mend it.
[[nodiscard]] DropDecision judge_drop(Phase phase, const DropFacts& facts);

// Seconds before try n: 1 for the first, then min(2n, 10): 1, 4, 6, 8, 10, 10 ...
float retry_delay(std::uint32_t n);

// Resource: the phase and its retry bookkeeping; `Live` at start. Every step that leaves
// Requesting drops a pending answer: an answer sent later is lost.
struct Link {
    Phase phase = Phase::Live;
    std::uint32_t attempt = 0;
    float delay = 0;
    bool dialled = false;
    std::optional<oneshot::Receiver<RejoinOutcome>> answer;  // only while Requesting

    bool reconnecting() const { return phase == Phase::Waiting || phase == Phase::Requesting; }
    bool is_final() const { return reconnect::is_final(phase); }
    // Moves to `to` (the server's welcome or its refusal of this version).
    void enter(Phase to) {
        answer.reset();
        phase = to;
    }

    // A drop judged retryable: the next try and its delay.
    void on_retryable_drop();
    // A drop judged final.
    void on_final_drop() { enter(Phase::Kicked); }

    enum class Due : std::uint8_t { Nothing, DialDirect, AskService };
    // One frame of Waiting: counts the delay down; says what to start when it has run out.
    [[nodiscard]] Due tick(float dt, bool has_session);
    // The rejoin worker's answer (or its closed channel, which counts as failed with 0).
    enum class Next : std::uint8_t { Dial, Expired, RetryLater };
    Next on_rejoin_answer(std::optional<std::uint16_t> failed_status);
    // A dial that could not start (the token did not build a client): wait and try again.
    void on_dial_failed();
    void on_dialled() { dialled = true; }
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
