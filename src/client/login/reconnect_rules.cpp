/*
 * Sorts connection drops into ignore, retry or give up, and steps the link through its retries. A
 * drop judged Retry goes to on_retryable_drop, which starts a wait; tick counts it down and asks
 * for a direct dial or a fresh answer from the service. An accepted answer returns to Waiting with
 * dialled set, which keeps tick quiet until a failure clears it.
 */
#include "client/login/reconnect_rules.hpp"

#include <algorithm>

namespace client::reconnect {

DropDecision judge_drop(Phase phase, const DropFacts& f) {
    if (f.since_dial_s) {
        if (!f.has_rejoin) return DropDecision::Ignore;
        if (!f.was_connected && *f.since_dial_s <= kDialGraceS && f.cause == DropCause::NotStarted) {
            return DropDecision::Ignore;
        }
    } else if (!f.was_connected || !f.has_rejoin) {
        return DropDecision::Ignore;
    }
    if (is_final(phase)) return DropDecision::Ignore;
    if (!f.was_connected) return DropDecision::Retry;
    // Tested before the cause, so a kick notice 29 s old ends the retries even when the drop
    // itself was a timeout; at 30 s it no longer counts.
    if (f.kick_age_s && *f.kick_age_s < kKickWindowS) return DropDecision::GiveUp;
    if (f.cause != DropCause::ClosedByPeer) return DropDecision::Retry;
    if (f.restart_age_s && *f.restart_age_s < kRestartWindowS) return DropDecision::Retry;
    return DropDecision::GiveUp;
}

float retry_delay(std::uint32_t n) {
    if (n <= 1) return 1.0f;
    return static_cast<float>(std::min<std::uint32_t>(2 * n, 10));
}

void LinkState::on_retryable_drop() {
    // Only a drop from Live restarts the count. Drops while still retrying go 1, 2, 3, so the
    // delays grow 1, 4, 6 s.
    attempt = phase == Phase::Live ? 1 : attempt + 1;
    phase = Phase::Waiting;
    delay = retry_delay(attempt);
    dialled = false;
}

LinkState::Due LinkState::tick(float dt, bool has_session) {
    if (phase != Phase::Waiting || dialled) return Due::Nothing;
    delay -= dt;
    if (delay > 0) return Due::Nothing;
    if (!has_session) {
        dialled = true;
        return Due::DialDirect;
    }
    phase = Phase::Requesting;
    return Due::AskService;
}

LinkState::Next LinkState::on_rejoin_answer(std::optional<std::uint16_t> failed_status) {
    phase = Phase::Waiting;
    if (!failed_status) {
        dialled = true;
        return Next::Dial;
    }
    if (*failed_status == 401) {
        phase = Phase::Expired;
        return Next::Expired;
    }
    delay = static_cast<float>(std::min<std::uint32_t>(2 * attempt, 10));
    return Next::RetryLater;
}

void LinkState::on_dial_failed() {
    phase = Phase::Waiting;
    dialled = false;
    delay = static_cast<float>(std::min<std::uint32_t>(2 * std::max<std::uint32_t>(attempt, 1), 10));
}

}  // namespace client::reconnect
