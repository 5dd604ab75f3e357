// The status line's texts, the welcome timer and the developer screenshot's timing.
#include <gtest/gtest.h>

#include <cmath>

#include "client/shell/app_status.hpp"
#include "client/shell/broken.hpp"

namespace {

using namespace client::app;
using client::reconnect::Link;
using client::reconnect::Phase;
using shared::ServerWelcome;

// The language is built on the first call and kept for the whole run, so the returned reference
// stays valid in every test.
const shared::lang::Lang& en() {
    static const auto lang = client::broken::built_in_lang("en");
    return lang;
}

// The server's own words differ from the text expected on the status line, which shows that the
// client displays its own greeting instead.
ServerWelcome welcome() { return {ServerWelcome::Welcome{"hello from the server"}}; }
ServerWelcome update(std::uint32_t protocol) { return {ServerWelcome::UpdateRequired{protocol}}; }

TEST(StatusLine, DisconnectReasonsFillThePlaceholder) {
    // Several reasons contain a colon themselves; each must land in the placeholder whole and
    // unaltered.
    for (const char* reason : {"Unknown", "Link failed: connection token expired", "User requested",
                               "User requested: quit", "Disconnected by peer", "Disconnected by peer: server full",
                               "Transport error: Connection refused"})
        EXPECT_EQ(disconnected_text(en(), reason), std::string("Disconnected: ") + reason);
    EXPECT_EQ(connecting_text(en()), "Connecting...");
    EXPECT_EQ(waiting_text(en()), "Connected, waiting for server...");
    EXPECT_EQ(disconnected_text(client::broken::built_in_lang("th"), "Unknown"), "ขาดการเชื่อมต่อ: Unknown");
}

TEST(StatusLine, WelcomeShowsOurTextForSixSecondsThenEmpties) {
    WelcomeTimer timer;
    Link link;
    // The link starts as a waiting retry, so the change to Live below can only come from the
    // welcome.
    link.phase = Phase::Waiting, link.attempt = 2, link.delay = 1.0f;
    EXPECT_EQ(apply_welcome(welcome(), timer, link, 10.0f, en()), "Welcome to Dunmarsh Online!");
    EXPECT_EQ(link.phase, Phase::Live);
    EXPECT_EQ(expire_welcome(timer, 16.0f), std::nullopt);  // strictly later than the deadline
    // The two results mean different things: an empty string tells the caller to blank the line,
    // while nullopt tells it to leave the line as it is. Welcomed at 10, the text runs until 16.
    EXPECT_EQ(expire_welcome(timer, 16.01f), std::string());
    EXPECT_EQ(expire_welcome(timer, 30.0f), std::nullopt);  // once
}

TEST(StatusLine, ASecondWelcomeRestartsTheTimer) {
    WelcomeTimer timer;
    Link link;
    (void)apply_welcome(welcome(), timer, link, 1.0f, en());
    (void)apply_welcome(welcome(), timer, link, 5.0f, en());
    // The first welcome alone would have run out at 1 + 6 = 7, so silence at 7.5 shows that the
    // second moved the deadline to 11.
    EXPECT_EQ(expire_welcome(timer, 7.5f), std::nullopt);
    EXPECT_EQ(expire_welcome(timer, 11.5f), std::string());
}

TEST(StatusLine, UpdateNoticeStaysAfterAnEarlierWelcome) {
    WelcomeTimer timer;
    Link link;
    (void)apply_welcome(welcome(), timer, link, 1.0f, en());
    // The server's number comes from the message, the client's from the client itself.
    EXPECT_EQ(apply_welcome(update(38), timer, link, 3.0f, en()), "Please update the game (client v37, server v38)");
    EXPECT_EQ(link.phase, Phase::Outdated);
    // The welcome at 1 would expire at 7 and blank the line. Nothing at 7.5 or 100 shows that the
    // update notice cancelled that timer.
    for (float t : {7.5f, 100.0f}) EXPECT_EQ(expire_welcome(timer, t), std::nullopt);
    // 4000000000 is above the largest signed 32-bit value, 2147483647, so it would print as
    // negative if it were narrowed to a signed int.
    EXPECT_EQ(client::broken::built_in_lang("th").format("status.update_required", {{"client", 37}, {"server", 4000000000u}}),
              "โปรดอัปเดตเกม (ไคลเอนต์ v37, เซิร์ฟเวอร์ v4000000000)");
}

TEST(DevShot, DelayReadsDecimalSecondsAndRefusesWhatNeverComes) {
    struct Case {
        std::optional<std::string> text;
        float secs;
        bool warned;
    };
    // 20 seconds is the fallback in every refused case. Text that does not read as a number,
    // including an empty one or one with a leading blank, falls back silently; a number that reads
    // but cannot serve as a delay also brings a warning. 1e300 belongs to the second kind because
    // it is beyond the range of float.
    for (const auto& c : std::initializer_list<Case>{{std::nullopt, 20.0f, false},
                                                      {"2.5", 2.5f, false},
                                                      {"+3", 3.0f, false},
                                                      {"0", 0.0f, false},
                                                      {"1e1", 10.0f, false},
                                                      {"soon", 20.0f, false},
                                                      {"", 20.0f, false},
                                                      {" 2", 20.0f, false},
                                                      {"NaN", 20.0f, true},
                                                      {"inf", 20.0f, true},
                                                      {"-1", 20.0f, true},
                                                      {"1e300", 20.0f, true}}) {
        const ShotDelay d = shot_delay(c.text);
        EXPECT_EQ(d.secs, c.secs) << c.text.value_or("(unset)");
        EXPECT_EQ(d.warning.has_value(), c.warned) << c.text.value_or("(unset)");
    }
}

TEST(DevShot, TakenAtTheDelayAndExitsStrictlyThreeSecondsLater) {
    ShotTimer timer;
    std::vector<std::pair<float, ShotStep>> steps;
    // Steps of 0.5 are exact in binary, so the sum reaches 20.0 without rounding error and the
    // times can be compared for equality.
    for (float now = 0.0f; now < 30.0f; now += 0.5f) {
        const ShotStep s = step_shot(timer, now, 20.0f);
        if (s != ShotStep::Wait) steps.emplace_back(now, s);
        if (s == ShotStep::Exit) break;
    }
    // Exactly two steps also proves that the picture is taken once, although the clock stays past
    // the delay on the following calls.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], std::make_pair(20.0f, ShotStep::Take));
    EXPECT_EQ(steps[1], std::make_pair(23.5f, ShotStep::Exit));  // 23.0 is not later than 23.0
}

}  // namespace
