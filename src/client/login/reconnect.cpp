/*
 * Brings the game connection back after a drop, or settles that it is over. When a client entity
 * is marked disconnected, on_dropped gathers the facts, judge_drop rules on them, and the shared
 * Link resource takes the matching step. try_again then runs each frame: it counts the delay down
 * and either dials directly or has a worker ask the account service, polls for the answer and
 * dials with the token it brings. While dialled is set it stays idle, and a further retryable drop
 * clears the flag and starts the next round.
 */
#include "client/login/reconnect.hpp"

#include <algorithm>
#include <cmath>

#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "engine/log.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/metadata.hpp"
#include "shared/env.hpp"

namespace client::reconnect {
namespace {

constexpr std::string_view kLog = "client::reconnect";

double seconds_between(engine::Duration from, engine::Duration to) {
    return std::chrono::duration<double>(to - from).count();
}
// Whole seconds since a notice, or none without one.
std::optional<double> notice_age(const std::optional<engine::Duration>& at, engine::Duration now) {
    if (!at) return std::nullopt;
    // Rounding down does not move the limits: 29.9 s counts as 29 and is inside a 30 s window,
    // 30.0 s is outside.
    return std::floor(seconds_between(*at, now));
}

// The mismatch is tested ahead of ByPeer, since a reason that fits both would otherwise be judged
// as the server closing the connection. A null link only skips the refusal test.
DropCause cause_of(const net::DisconnectReason& reason, const net::Link* link) {
    if (net::metadata::is_protocol_mismatch(reason)) return DropCause::ProtocolMismatch;
    if (reason.kind == net::DisconnectReason::Kind::ByPeer) return DropCause::ClosedByPeer;
    if (link && link->transport && link->transport->refused()) return DropCause::Refused;
    return DropCause::Other;
}

// The mark is what lets on_dropped tell a lost connection from a dial that never got through.
void on_connected(engine::Trigger<engine::OnAdd<net::Connected>> trigger, engine::Commands commands) {
    commands.entity(trigger.target()).insert(WasConnected{});
}

void on_dropped(engine::Trigger<engine::OnAdd<net::Disconnected>> trigger,
                engine::Query<const net::Disconnected, engine::Opt<const Dialing>, engine::Has<WasConnected>,
                              engine::Opt<const net::Link>, engine::With<net::ClientMarker>>
                    clients,
                engine::OptRes<Rejoin> rejoin, engine::Res<RestartNotice> restart, engine::Res<KickNotice> kick,
                engine::ResMut<Link> link, engine::Res<engine::Time> time, engine::Commands commands) {
    const engine::Entity entity = trigger.target();
    auto found = clients.get(entity);
    // Entities without ClientMarker are not in the query, so their disconnects are passed over.
    if (!found) return;
    auto [dropped, dialing, was_connected, net_link] = *found;
    const engine::Duration now = time->elapsed;
    DropFacts facts;
    if (dialing) facts.since_dial_s = seconds_between(dialing->at, now);
    facts.was_connected = was_connected;
    facts.has_rejoin = static_cast<bool>(rejoin);
    facts.kick_age_s = notice_age(kick->at, now);
    facts.restart_age_s = notice_age(restart->at, now);
    facts.cause = cause_of(dropped.reason, net_link);
    switch (judge_drop(link->phase, facts)) {
        case DropDecision::Ignore: return;
        case DropDecision::Retry: {
            Link& l = *link;
            l.on_retryable_drop();
            // Logged after on_retryable_drop, so the number is that of the coming try.
            engine::log::info(kLog, "connection lost ({}); trying again (try {})", dropped.reason.text(), l.attempt);
            commands.entity(entity).despawn();
            return;
        }
        case DropDecision::GiveUp:
            engine::log::info(kLog, "sent off by the server ({}); not trying again", dropped.reason.text());
            link->on_final_drop();
            return;
        case DropDecision::Outdated:
            engine::log::warn(kLog, "{}; not trying again: this version cannot play on this server",
                              dropped.reason.text());
            link->enter(Phase::Outdated);
            return;
    }
}

// One dial; a dial that could not start waits and tries again rather than waiting for a
// disconnect that will never come.
void dial(Link& link, bool started) {
    if (started)
        link.on_dialled();
    else
        link.on_dial_failed();
}

void try_again(engine::Res<engine::Time> time, engine::ResMut<Link> link_res, engine::OptRes<Rejoin> rejoin,
               engine::Res<login::AccountAccess> access, engine::Commands commands) {
    if (!rejoin) return;
    Link& link = *link_res;
    // A dial is under way once dialled is set; its outcome comes through on_dropped or a phase set
    // from elsewhere.
    if (!link.reconnecting() || link.dialled) return;
    if (link.phase == Phase::Requesting) {
        if (!link.answer) {
            link.on_rejoin_answer(0);  // nothing to wait for: count it as a failed request
            return;
        }
        auto poll = link.answer->try_take();
        // Neither a value nor a closed channel means the worker is still busy, so look again next
        // frame.
        if (!poll.value && !poll.closed) return;
        // on_rejoin_answer does not clear the receiver, so it is dropped here to keep answer set
        // only while Requesting.
        link.answer.reset();
        // A worker that ended without answering is a failed request like any other.
        RejoinOutcome outcome = poll.value ? std::move(*poll.value) : RejoinOutcome(login::RejoinFailed{0});
        if (const auto* failed = std::get_if<login::RejoinFailed>(&outcome)) {
            if (link.on_rejoin_answer(failed->status) == Link::Next::Expired)
                engine::log::warn(kLog, "the account service refused the stored session (HTTP 401): the login has to be done again");
            else if (failed->status != 0)
                engine::log::warn(kLog, "the account service refused the rejoin (HTTP {}); trying again in {} s",
                                  failed->status, link.delay);
            else
                engine::log::warn(kLog, "no usable answer from the account service for the rejoin; trying again in {} s",
                                  link.delay);
            return;
        }
        auto& joined = std::get<login::Joined>(outcome);
        (void)link.on_rejoin_answer(std::nullopt);
        // on_rejoin_answer has already set dialled as if the dial had begun. If connect reports
        // that it could not start, on_dial_failed clears the flag again, and after the delay a new
        // token is asked for.
        dial(link, login::connect(commands, net::ConnectTokenAuth{std::move(joined.token)}, "the same character",
                                  time->elapsed));
        return;
    }
    switch (link.tick(time->delta_secs(), rejoin->account.has_value())) {
        case Link::Due::Nothing: return;
        case Link::Due::DialDirect:
            dial(link, login::connect_direct(commands, time->elapsed));
            return;
        case Link::Due::AskService: {
            login::ServiceAccess service;
            service.base = shared::auth_base_url();
            service.files = access->files;
            service.ca_file = access->ca_file;
            const net::Address fallback = net::Address::from(shared::server_addr());
            // tick has already moved the phase to Requesting, so the next run polls this receiver.
            // The worker holds its own copies of the account and addresses and does not touch
            // Rejoin. If no thread can be started, the failure with status 0 is already waiting in
            // the channel.
            link.answer = login::start_worker<RejoinOutcome>(
                [account = *rejoin->account, service = std::move(service), fallback] {
                    return login::rejoin_exchange(account.session, account.character_id, service, fallback);
                },
                login::RejoinFailed{0});
            return;
        }
    }
}

}  // namespace

DropDecision judge_drop(Phase phase, const DropFacts& f) {
    // Comes before the has_rejoin test, so a mismatch is reported even when there is nothing to
    // replay.
    if (f.cause == DropCause::ProtocolMismatch) return is_final(phase) ? DropDecision::Ignore : DropDecision::Outdated;
    if (f.since_dial_s) {
        if (!f.has_rejoin) return DropDecision::Ignore;
        if (!f.was_connected && *f.since_dial_s <= kDialGraceS && f.cause == DropCause::NotStarted) {
            return DropDecision::Ignore;
        }
    } else if (!f.was_connected || !f.has_rejoin) {
        return DropDecision::Ignore;
    }
    if (is_final(phase)) return DropDecision::Ignore;
    // The notices below are weighed only for a connection that had been up; a failed dial is
    // retried whatever their age.
    if (!f.was_connected) return DropDecision::Retry;
    // A fresh kick outranks both the cause and a restart notice: a kick 10 s ago ends the link
    // even if a restart was announced 5 s ago.
    if (f.kick_age_s && *f.kick_age_s < kKickWindowS) return DropDecision::GiveUp;
    if (f.cause != DropCause::ClosedByPeer) return DropDecision::Retry;
    // A close by the server 120 s after a restart notice is retried; at 200 s, or with no notice,
    // it is final.
    if (f.restart_age_s && *f.restart_age_s < kRestartWindowS) return DropDecision::Retry;
    return DropDecision::GiveUp;
}

float retry_delay(std::uint32_t n) {
    if (n <= 1) return 1.0f;
    return static_cast<float>(std::min<std::uint32_t>(2 * n, 10));
}

void Link::on_retryable_drop() {
    answer.reset();
    // The old phase must be read before it is overwritten. A drop from Live starts at try 1 with a
    // delay of 1 s; if that dial drops too, the phase is still Waiting, so it becomes try 2 with 4
    // s.
    attempt = phase == Phase::Live ? 1 : attempt + 1;
    phase = Phase::Waiting;
    delay = retry_delay(attempt);
    dialled = false;
}

Link::Due Link::tick(float dt, bool has_session) {
    if (phase != Phase::Waiting || dialled) return Due::Nothing;
    delay -= dt;
    if (delay > 0) return Due::Nothing;
    if (!has_session) {
        // Set here so that the next tick does not start a second dial; on_dial_failed undoes it.
        dialled = true;
        return Due::DialDirect;
    }
    phase = Phase::Requesting;
    return Due::AskService;
}

Link::Next Link::on_rejoin_answer(std::optional<std::uint16_t> failed_status) {
    // Success also leaves the phase at Waiting, with dialled set, until Live is entered from
    // elsewhere.
    phase = Phase::Waiting;
    if (!failed_status) {
        dialled = true;
        return Next::Dial;
    }
    // Only 401 ends the retries; another status, or 0 for no usable answer, leads to a new
    // request.
    if (*failed_status == 401) {
        phase = Phase::Expired;
        return Next::Expired;
    }
    // A failed request does not raise attempt, so the wait stays the same until the next drop: 2 s
    // at try 1, 6 s at try 3, 10 s from try 5 on.
    delay = static_cast<float>(std::min<std::uint32_t>(2 * attempt, 10));
    return Next::RetryLater;
}

void Link::on_dial_failed() {
    phase = Phase::Waiting;
    dialled = false;
    // Counting attempt as at least 1 keeps the wait at 2 s or more, so a dial that keeps failing
    // to start is not repeated every frame.
    delay = static_cast<float>(std::min<std::uint32_t>(2 * std::max<std::uint32_t>(attempt, 1), 10));
}

void ReconnectPlugin::build(engine::App& app) const {
    // The observers and try_again take these as required resources, so they are created up front.
    // Rejoin is not, and try_again does nothing while it is absent.
    app.init_resource<Link>().init_resource<RestartNotice>().init_resource<KickNotice>();
    app.init_resource<login::AccountAccess>();
    app.add_observer(on_connected);
    app.add_observer(on_dropped);
    app.add_systems(engine::Schedule::Update, try_again);
}

}  // namespace client::reconnect
