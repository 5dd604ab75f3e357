/*
 * Drives the login form's exchanges with the account service without blocking a frame. The start
 * plan may send a request at once or open a direct connection; send_request runs the exchange on a
 * worker, and finish_request polls for its answer each Update. Applying an answer can send a
 * further request or insert a PendingConnection resource.
 */
#include "client/login_plugin.hpp"

#include "client/login_connect.hpp"
#include "shared/env.hpp"

namespace client::login {
namespace {

void start(engine::ResMut<LoginForm> form, engine::Res<Switches> switches, engine::Res<AccountAccess> access,
           engine::Commands commands) {
    StartPlan plan = plan_start(switches->values, [] { return load_guest_account(); });
    form->auto_play = plan.auto_play;
    form->stored_guest = plan.stored_guest;
    if (plan.request) send_request(*form, std::move(*plan.request), *access);
    if (plan.direct) {
        form->playing = true;
        commands.insert_resource(DirectConnection{});
    }
}

void finish_request(engine::ResMut<LoginForm> form, engine::Res<Switches> switches, engine::Res<AccountAccess> access,
                    engine::Commands commands) {
    if (!form->pending) return;
    auto poll = form->pending->try_take();
    // No value and a channel still open means the worker is busy, so the form is looked at again
    // next frame.
    if (!poll.value && !poll.closed) return;
    // Cleared before the answer is applied, because a follow-up send_request hands the form a new
    // receiver that a later reset would drop.
    form->pending.reset();
    // A worker that ended without answering is a failed exchange, not a screen busy for ever.
    AccountOutcome answer = poll.value ? std::move(*poll.value) : AccountOutcome(FailedOutcome{std::string(kUnreachable)});
    auto effects = apply_answer(*form, std::move(answer), switches->values, net::Address::from(shared::server_addr()));
    if (effects.send) send_request(*form, std::move(*effects.send), *access);
    if (effects.play) commands.insert_resource(PendingConnection{std::move(*effects.play)});
}

}  // namespace

void send_request(LoginForm& form, AccountRequest request, const AccountAccess& access) {
    ServiceAccess service;
    service.base = shared::auth_base_url();
    service.files = access.files;
    service.ca_file = access.ca_file;
    // The lambda owns the request and the service settings, as both locals are gone once this
    // function returns while the worker may still run.
    auto rx = start_worker<AccountOutcome>(
        [request = std::move(request), service = std::move(service)] { return perform_request(request, service); },
        FailedOutcome{"no worker thread could be started"});
    begin_request(form, std::move(rx));
}

void LoginPlugin::build(engine::App& app) const {
    app.init_resource<LoginForm>();
    app.init_resource<AccountAccess>();
    app.insert_resource(Switches{StartSwitches::from_env()});
    app.add_systems(engine::Schedule::PostStartup, start);
    app.add_systems(engine::Schedule::Update, finish_request);
    app.add_systems(engine::Schedule::Update, start_connection);  // the network client, on a hand-over
}

}  // namespace client::login
