// Reconnection decisions: which drops are retried, ignored or final, the delays, and the steps
// that keep the link moving when a dial or a worker fails.
#include <gtest/gtest.h>

#include "client/login/reconnect.hpp"

namespace {

using namespace client::reconnect;

TEST(Reconnect, drops_are_judged_by_the_decision_table) {
    // The baseline is a drop 50 s after the dial, on a link that had connected and has something
    // to rejoin. The variants below start from it and change the facts their rows are about, so a
    // failing name points at one rule.
    auto connected = [](DropCause cause) {
        DropFacts f;
        f.since_dial_s = 50;
        f.was_connected = true;
        f.has_rejoin = true;
        f.cause = cause;
        return f;
    };
    struct Case {
        const char* name;
        Phase phase;
        DropFacts facts;
        DropDecision want;
    };
    DropFacts early = connected(DropCause::NotStarted);
    early.was_connected = false;
    // Half a second after the dial counts as inside the grace, where a dial that has not started
    // is ignored. A refusal at the same 0.5 s is retried, so the cause is weighed as well as the
    // age.
    early.since_dial_s = 0.5;
    DropFacts refused_early = early;
    refused_early.cause = DropCause::Refused;
    DropFacts late = early;
    late.since_dial_s = 1.5;
    late.cause = DropCause::TimedOut;
    DropFacts no_rejoin = connected(DropCause::TimedOut);
    no_rejoin.has_rejoin = false;
    DropFacts kick29 = connected(DropCause::TimedOut);
    // The kick notice limit is exclusive: at 29 s it still turns a timeout into giving up, at 30 s
    // the timeout is retried as usual.
    kick29.kick_age_s = 29;
    DropFacts kick30 = kick29;
    kick30.kick_age_s = 30;
    DropFacts restart179 = connected(DropCause::ClosedByPeer);
    // A close by the server normally ends the session, and a restart notice younger than 180 s
    // turns that into a retry.
    restart179.restart_age_s = 179;
    DropFacts restart180 = restart179;
    restart180.restart_age_s = 180;
    DropFacts no_dialing = connected(DropCause::TimedOut);
    no_dialing.since_dial_s.reset();
    const Case cases[] = {
        {"timed out while connected", Phase::Live, connected(DropCause::TimedOut), DropDecision::Retry},
        {"closed by the server", Phase::Live, connected(DropCause::ClosedByPeer), DropDecision::GiveUp},
        {"restart notice 179 s old", Phase::Live, restart179, DropDecision::Retry},
        {"restart notice 180 s old", Phase::Live, restart180, DropDecision::GiveUp},
        {"kick notice 29 s old", Phase::Live, kick29, DropDecision::GiveUp},
        {"kick notice 30 s old", Phase::Live, kick30, DropDecision::Retry},
        {"not started, inside the grace", Phase::Waiting, early, DropDecision::Ignore},
        {"refused inside the grace", Phase::Waiting, refused_early, DropDecision::Retry},
        {"after the grace, never connected", Phase::Waiting, late, DropDecision::Retry},
        {"nothing played yet", Phase::Live, no_rejoin, DropDecision::Ignore},
        {"final phases stay", Phase::Expired, connected(DropCause::TimedOut), DropDecision::Ignore},
        {"no dialing but connected", Phase::Live, no_dialing, DropDecision::Retry},
        {"another protocol while playing", Phase::Live, connected(DropCause::ProtocolMismatch), DropDecision::Outdated},
        {"another protocol while retrying", Phase::Waiting, connected(DropCause::ProtocolMismatch),
         DropDecision::Outdated},
        {"another protocol after a kick", Phase::Kicked, connected(DropCause::ProtocolMismatch), DropDecision::Ignore},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_drop(c.phase, c.facts), c.want) << c.name;
}

TEST(Reconnect, repeated_drops_wait_1_4_6_8_then_10_seconds_and_a_welcome_resets) {
    Link link;
    std::vector<float> delays;
    std::vector<std::uint32_t> tries;
    // The phase is not set to Live between drops, so the attempts add up. From the second on the
    // delay is twice the attempt, capped at 10: attempt 4 waits 8 s, attempt 7 waits 10 s and not
    // 14.
    for (int i = 0; i < 7; ++i) {
        link.on_retryable_drop();
        delays.push_back(link.delay);
        tries.push_back(link.attempt);
    }
    EXPECT_EQ(delays, (std::vector<float>{1, 4, 6, 8, 10, 10, 10}));
    EXPECT_EQ(tries, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    link.phase = Phase::Live;  // the server's welcome
    link.on_retryable_drop();
    EXPECT_EQ(link.attempt, 1u);
    EXPECT_EQ(link.delay, 1.0f);
}

TEST(Reconnect, the_link_asks_dials_and_rearms_on_every_failure) {
    Link link;
    link.on_retryable_drop();
    // Ticks add up against the 1 s delay: 0.5 s is too early, and the second 0.5 s reaches it
    // exactly, which is enough. The flag picks asking the service here and dialling directly at
    // the end.
    EXPECT_EQ(link.tick(0.5f, true), Link::Due::Nothing);
    EXPECT_EQ(link.tick(0.5f, true), Link::Due::AskService);
    EXPECT_EQ(link.phase, Phase::Requesting);

    // A worker that failed (or closed its channel without answering) re-arms a 2 s wait.
    EXPECT_EQ(link.on_rejoin_answer(std::uint16_t{0}), Link::Next::RetryLater);
    EXPECT_EQ(link.phase, Phase::Waiting);
    EXPECT_EQ(link.delay, 2.0f);
    EXPECT_EQ(link.tick(2.0f, true), Link::Due::AskService);

    // An empty answer carries no error code, so the link goes on to dial. Code 0 above means try
    // later, and 401 below is final.
    EXPECT_EQ(link.on_rejoin_answer(std::nullopt), Link::Next::Dial);
    EXPECT_TRUE(link.dialled);
    EXPECT_EQ(link.tick(100.0f, true), Link::Due::Nothing);  // waiting for the dial's result

    // The token did not build a client: nothing will ever drop, so wait and ask again.
    link.on_dial_failed();
    // Clearing this matters: while it is set, even 100 s of ticks asked for nothing, so a failed
    // dial would leave the link stuck.
    EXPECT_FALSE(link.dialled);
    EXPECT_EQ(link.delay, 2.0f);
    EXPECT_EQ(link.tick(2.0f, true), Link::Due::AskService);
    EXPECT_EQ(link.on_rejoin_answer(std::uint16_t{401}), Link::Next::Expired);
    EXPECT_EQ(link.phase, Phase::Expired);
    EXPECT_TRUE(is_final(link.phase));

    Link direct;
    direct.on_retryable_drop();
    EXPECT_EQ(direct.tick(1.0f, false), Link::Due::DialDirect);
    EXPECT_TRUE(direct.dialled);
}

}  // namespace
