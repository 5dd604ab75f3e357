#include "client/login/login_plugin.hpp"

#include "client/common/mall_state.hpp"
#include "client/common/patch_status.hpp"
#include "client/common/settings_state.hpp"
#include "client/login/account_ui.hpp"
#include "client/login/leave_play.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_screen.hpp"
#include "engine/imgui/gui.hpp"
#include "shared/env.hpp"

namespace client::login {
namespace {

void start(engine::ResMut<LoginForm> form, engine::Res<Switches> switches, engine::Res<AccountAccess> access,
           engine::Commands commands) {
    StartPlan plan = plan_start(switches->values, GuestStore{});
    form->auto_play = plan.auto_play;
    form->stored_guest = plan.stored_guest;
    form->guest_hold = std::move(plan.guest_hold);
    form->guest_waiting = plan.guest_waiting;
    if (plan.error) form->error = std::move(plan.error);
    if (plan.request) send_request(*form, std::move(*plan.request), *access);
    if (plan.direct) {
        form->playing = true;
        commands.insert_resource(DirectConnection{});
    }
}

void finish_request(engine::ResMut<LoginForm> form, engine::Res<Switches> switches, engine::Res<AccountAccess> access,
                    engine::Commands commands) {
    // Another game on this folder made its guest: read it now and play on as that guest.
    if (form->guest_waiting) {
        if (auto request = resume_guest(*form)) send_request(*form, std::move(*request), *access);
        return;
    }
    if (!form->pending) return;
    auto poll = form->pending->try_take();
    if (!poll.value && !poll.closed) return;
    form->pending.reset();
    // A worker that ended without answering is a failed exchange, not a screen busy for ever.
    AccountOutcome answer = poll.value ? std::move(*poll.value) : AccountOutcome(FailedOutcome{std::string(kUnreachable)});
    auto effects = apply_answer(*form, std::move(answer), switches->values, net::Address::from(shared::server_addr()));
    if (effects.send) send_request(*form, std::move(*effects.send), *access);
    if (!effects.play) return;
    // The account resources of the session being played; the reconnection takes its own from
    // the hand-off.
    if (effects.play->session) {
        commands.insert_resource(mall::AuthSession{*effects.play->session});
        commands.insert_resource(account_ui::GuestAccount{effects.play->is_guest});
    }
    commands.insert_resource(PendingConnection{std::move(*effects.play)});
}

}  // namespace

ServiceAccess service_access(const AccountAccess& access) {
    ServiceAccess service;
    service.base = shared::auth_base_url();
    service.files = access.files;
    service.ca_file = access.ca_file;
    return service;
}

void send_request(LoginForm& form, AccountRequest request, const AccountAccess& access) {
    auto rx = start_worker<AccountOutcome>(
        [request = std::move(request), service = service_access(access)] { return perform_request(request, service); },
        FailedOutcome{"no worker thread could be started"});
    begin_request(form, std::move(rx));
}

void LoginPlugin::build(engine::App& app) const {
    // Every immediate-mode window of the game draws through the toolkit this plugin brings.
    if (!app.has_plugin<engine::imgui::GuiPlugin>()) app.add_plugins(engine::imgui::GuiPlugin{});
    app.init_resource<LoginForm>();
    // The play request reports how the start-up check found the files.
    if (!app.world().has_resource<AccountAccess>()) app.insert_resource(AccountAccess{std::string(patcher::outcome_text()), {}});
    app.init_resource<engine::ui::FontFiles>();
    app.insert_resource(Switches{StartSwitches::from_env()});
    app.add_systems(engine::Schedule::PostStartup,
                    engine::systems(attach_ui_camera, start, hide_hud, load_portrait).chain());
    app.add_systems(engine::Schedule::First, engine::systems(claim_input));
    // Hidden again when play ends and the login screen comes back.
    app.add_systems(engine::Schedule::Update, engine::systems(show_hud, hide_hud));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(frame_spawn).in_set(render::DrawPhase::Camera));
    // The screen steps aside while the settings window is open over it (O works here too).
    const auto settings_closed = [](engine::OptRes<settings::SettingsOpen> s) { return !s || !s->open; };
    app.add_systems(engine::Schedule::Gui,
                    engine::systems(setup_ui_look, engine::systems(draw_form).run_if(engine::Condition(settings_closed)))
                        .chain()
                        .run_if(engine::imgui::gui_context_exists));
    app.add_systems(engine::Schedule::Update, engine::systems(finish_request));
    app.add_systems(engine::Schedule::Update, start_connection);  // the network client, on a hand-over
    app.add_plugins(leave_play::LeavePlayPlugin{});
}

}  // namespace client::login
