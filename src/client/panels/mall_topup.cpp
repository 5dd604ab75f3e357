/*
 * Runs the top-up exchange on a worker thread and reports its outcome in the player's log.
 * run_topup_request stores the worker's receiver in TopUp::pending, and finish_topup polls that
 * field each Update until a value or a closed channel turns up. It then clears the field and
 * writes the line built by topup_notice.
 */
#include "client/panels/mall_topup.hpp"

#include "client/common/panel_io.hpp"
#include "engine/log.hpp"

namespace client::mall {

void run_topup_request(TopUp& topup, const AuthSession& session, const login::AccountAccess& access, PageOpener open) {
    // The lambda captures by value because the worker can still be running after this call has
    // returned. The last argument is the outcome to report when no thread starts.
    topup.pending = login::start_worker<TopUpOutcome>(
        [session = session.session, service = login::service_access(access), open = std::move(open)] {
            return login::topup_exchange(session, service, open);
        },
        login::FailedOutcome{"no worker thread could be started"});
}

loot::LogMessage topup_notice(const TopUpOutcome& outcome, const shared::lang::Lang& lang) {
    if (std::holds_alternative<login::Opened>(outcome)) return {std::string(lang.get("mall.topup_opening")), panel_io::kGood};
    return {lang.format("mall.topup_failed", {{"reason", std::get<login::FailedOutcome>(outcome).text}}), panel_io::kBad};
}

std::string_view without_query(std::string_view url) {
    // Without either mark find_first_of gives npos and the whole text is kept; "a/b?t=1#x" gives
    // "a/b".
    return url.substr(0, url.find_first_of("?#"));
}

void finish_topup(engine::ResMut<TopUp> topup, engine::Res<shared::lang::Lang> lang,
                  engine::MessageWriter<loot::LogMessage> log) {
    if (!topup->pending) return;
    auto poll = topup->pending->try_take();
    if (!poll.value && !poll.closed) return;
    // Cleared before reporting, so an outcome is told once and the top-up button becomes usable
    // again.
    topup->pending.reset();
    // A worker that ended without answering failed like one that could not reach the service.
    const TopUpOutcome outcome = poll.value ? std::move(*poll.value) : TopUpOutcome(login::FailedOutcome{"no answer"});
    // The page's address may carry a token in its query: the program's log keeps the rest.
    if (const auto* opened = std::get_if<login::Opened>(&outcome))
        engine::log::info("client::mall", "top-up page: {}", without_query(opened->url));
    log.write(topup_notice(outcome, *lang));
}

void TopUpPlugin::build(engine::App& app) const {
    app.init_resource<TopUp>();
    app.add_message<loot::LogMessage>();
    app.add_systems(engine::Schedule::Update, engine::systems(finish_topup));
}

}  // namespace client::mall
