// The mall's top-up link: the account session the login keeps, and the request that asks the
// account service for the top-up page and opens it in the browser. finish_topup polls the
// running request once a frame in Update and tells the player the outcome in the log.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/actors/loot.hpp"
#include "client/common/mall_state.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/login_request.hpp"
#include "client/login/oneshot.hpp"
#include "engine/app.hpp"
#include "os/web.hpp"
#include "shared/lang.hpp"

namespace client::mall {

// AuthSession, the logged-in account's session: common/mall_state.hpp.

using TopUpOutcome = login::TopUpOutcome;

// Resource: the top-up request that is running, if any.
struct TopUp {
    std::optional<oneshot::Receiver<TopUpOutcome>> pending;
};

// Opens a page for the player: the OS seam's http(s) opener in the game.
using PageOpener = std::function<base::Status(std::string_view)>;

// Starts the top-up request on a worker thread with a copy of the session; the worker opens the
// page with `open`. Replaces a running one.
void run_topup_request(TopUp& topup, const AuthSession& session, const login::AccountAccess& access,
                       PageOpener open = os::web::open_page);

// The page's address without its query or fragment, which may carry a token: for the log.
std::string_view without_query(std::string_view url);

// The log line an outcome gives: "mall.topup_opening" in the good colour, or "mall.topup_failed"
// with the reason in the bad one.
loot::LogMessage topup_notice(const TopUpOutcome& outcome, const shared::lang::Lang& lang);

void finish_topup(engine::ResMut<TopUp> topup, engine::Res<shared::lang::Lang> lang,
                  engine::MessageWriter<loot::LogMessage> log);

// finish_topup alone, for tests of the top-up request; the game has it through MallPlugin.
struct TopUpPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::mall
