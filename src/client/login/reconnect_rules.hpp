// The reconnection's decisions as plain logic: whether a drop is retried, ignored or final, the
// delay before each try, and how the link steps while it waits, asks the account service again
// and dials. The reconnect plugin feeds it the networking layer's markers and the frame's time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace client::reconnect {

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

enum class DropDecision : std::uint8_t { Ignore, Retry, GiveUp };

// A never-connected entity's drop inside the dial grace is ignored only when it had not started;
// a real refusal there is a failed attempt like any other.
DropDecision judge_drop(Phase phase, const DropFacts& facts);

// Seconds before try n: 1 for the first, then min(2n, 10): 1, 4, 6, 8, 10, 10 ...
float retry_delay(std::uint32_t n);

// The retry bookkeeping of the link (the phase and its fields, without the worker's receiver).
struct LinkState {
    Phase phase = Phase::Live;
    std::uint32_t attempt = 0;
    float delay = 0;
    bool dialled = false;

    // A drop judged retryable: the next try and its delay.
    void on_retryable_drop();
    // A drop judged final.
    void on_final_drop() { phase = Phase::Kicked; }

    enum class Due : std::uint8_t { Nothing, DialDirect, AskService };
    // One frame of Waiting: counts the delay down; says what to start when it has run out.
    Due tick(float dt, bool has_session);
    // The rejoin worker's answer (or its closed channel, which counts as failed with 0).
    enum class Next : std::uint8_t { Dial, Expired, RetryLater };
    Next on_rejoin_answer(std::optional<std::uint16_t> failed_status);
    // A dial that could not start (the token did not build a client): wait and try again.
    void on_dial_failed();
    void on_dialled() { dialled = true; }
};

}  // namespace client::reconnect
