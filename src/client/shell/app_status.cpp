/*
 * Maps server answers, elapsed time and one optional setting text to status strings and timer
 * states, working only on its arguments. The caller keeps a WelcomeTimer and a ShotTimer between
 * frames and passes the time in seconds. apply_welcome arms or stops the first, and
 * expire_welcome, called ahead of it in a frame, clears it once. shot_delay yields the delay that
 * step_shot compares with the clock.
 */
#include "client/shell/app_status.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "client/shell/patcher.hpp"

namespace client::app {

std::string connecting_text(const shared::lang::Lang& lang) { return std::string(lang.get("status.connecting")); }
std::string waiting_text(const shared::lang::Lang& lang) { return std::string(lang.get("status.waiting")); }

std::string disconnected_text(const shared::lang::Lang& lang, std::string_view reason) {
    return lang.format("status.disconnected", {{"reason", reason}});
}

std::optional<std::string> expire_welcome(WelcomeTimer& timer, float now) {
    // Nothing returned means the line keeps its text, while the empty string below blanks it.
    if (!timer.running || !(now > timer.deadline)) return std::nullopt;
    timer.running = false;
    return std::string();
}

std::string apply_welcome(const shared::ServerWelcome& answer, WelcomeTimer& timer, reconnect::Link& link,
                          float now, const shared::lang::Lang& lang) {
    if (const auto* update = std::get_if<shared::ServerWelcome::UpdateRequired>(&answer.value)) {
        link.enter(reconnect::Phase::Outdated);
        timer.running = false;  // the notice must outlive an earlier welcome's timer
        return lang.format("status.update_required", {{"client", patcher::kProtocol}, {"server", update->protocol}});
    }
    link.enter(reconnect::Phase::Live);
    timer = {true, now + kWelcomeSecs};
    return std::string(lang.get("status.welcome"));  // the server's own text is not shown
}

ShotDelay shot_delay(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string_view t = *text;
    // from_chars rejects a leading plus, so one is dropped: "+5" reads as 5.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return {};
    // from_chars accepts "inf" and "nan", and 1e39 fits a double but not a float; all three end
    // here.
    if (!std::isfinite(value) || value < 0.0 || value > std::numeric_limits<float>::max())
        return {kDefaultShotDelaySecs,
                "TOVEL_SHOT_AFTER=" + *text + " is not a usable delay; taking the shot after 20 s"};
    return {static_cast<float>(value), std::nullopt};
}

ShotStep step_shot(ShotTimer& timer, float now, float delay) {
    // A shot taken at 20.5 gives Exit on each step later than 23.5.
    if (timer.taken) return now > timer.taken_at + kShotToExitSecs ? ShotStep::Exit : ShotStep::Wait;
    if (!(now >= delay)) return ShotStep::Wait;
    timer = {true, now};
    return ShotStep::Take;
}

}  // namespace client::app
