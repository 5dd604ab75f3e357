// The account binding's systems: the reminder when a guest enters the world, the binding window,
// and taking up the claim's answer.
#include "client/common/play_end.hpp"
#include "client/login/account_ui.hpp"

#include <imgui.h>

#include "client/common/local_player.hpp"
#include "client/common/log_message.hpp"
#include "client/common/mall_state.hpp"
#include "client/login/account_bind.hpp"
#include "client/login/login_guest.hpp"
#include "client/login/login_panels.hpp"
#include "client/login/reconnect.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"
#include "shared/lang.hpp"
#include "shared/text.hpp"

namespace client::account_ui {

// The session and the access must belong to the account being bound at the time of the call; the
// worker gets its own copies and sees no later edits to the form.
void BindView::submit(std::string session, const login::AccountAccess& access) {
    if (auto failed = check_bind_form(name, password, confirmation)) {
        message = std::string(*failed);
        return;
    }
    message.reset();
    // The captures are evaluated here, before the worker starts, so it holds no reference to this
    // view or to the access resource. The guest account is passed as a function, which leaves
    // loading it to bind_exchange.
    pending = login::start_worker<BindOutcome>(
        [name = std::string(shared::trim(name)), password = password, session = std::move(session),
         service = login::service_access(access)] {
            return login::bind_exchange(name, password, session, service, [] { return login::load_guest_account(); });
        },
        login::FailedOutcome{"login.unreachable"});
}

namespace {

namespace gui = engine::imgui;

// The fallback is static because a reference to it is returned.
const login::AccountAccess& access_or_default(const engine::OptRes<login::AccountAccess>& access) {
    static const login::AccountAccess fallback;
    return access ? *access : fallback;
}

void on_enter(engine::Query<engine::Entity, engine::Added<player::LocalPlayer>> arrived, engine::Res<GuestAccount> guest,
              engine::OptRes<mall::AuthSession> session, engine::OptRes<login::AccountAccess> access,
              engine::Res<shared::lang::Lang> lang, engine::ResMut<BindView> view,
              engine::MessageWriter<loot::LogMessage> log) {
    // Added matches only when the local player has just appeared, so the reminder comes once for
    // each arrival, not each frame.
    if (arrived.count() == 0 || !guest->guest) return;
    log.write({std::string(lang->get("account.reminder")), kLogColour});
    const auto open_bind = shared::dev_env_var("TOVEL_OPEN_BIND");
    if (!open_bind) return;
    view->open = true;
    // "1" only opens the window; any other value also fills the form and, with a session, sends it
    // at once.
    if (*open_bind == "1") return;
    BindFill fill = parse_open_bind(*open_bind);
    view->name = fill.name;
    view->password = fill.password;
    view->confirmation = fill.password;
    if (session) view->submit(session->session, access_or_default(access));
}

// Takes the worker's answer without blocking, then carries out the effects that bind_effects
// chose.
void finish(engine::ResMut<BindView> view, engine::ResMut<GuestAccount> guest, engine::OptResMut<reconnect::Rejoin> rejoin,
            engine::Res<shared::lang::Lang> lang, engine::MessageWriter<loot::LogMessage> log,
            engine::Commands commands) {
    if (!view->pending) return;
    auto poll = view->pending->try_take();
    // No value and not closed means the worker is still running, so the next frame asks again.
    if (!poll.value && !poll.closed) return;
    // Cleared before the answer is used: busy() turns false, and the same claim is not polled
    // again after a failure leaves the window open.
    view->pending.reset();
    // A worker that ended without answering reached nobody.
    BindOutcome answer = poll.value ? std::move(*poll.value) : BindOutcome(login::FailedOutcome{"login.unreachable"});
    const auto* bound = std::get_if<login::Bound>(&answer);
    // The outcome is either Bound or FailedOutcome, so std::get holds once the first is ruled out.
    const std::string failed_key = bound ? std::string() : std::get<login::FailedOutcome>(answer).text;
    const BindEffects effects = bind_effects(bound ? std::optional(bound->session) : std::nullopt, failed_key);
    if (effects.forget_guest_file) login::forget_guest_account();
    if (effects.clear_guest_flag && guest->guest) guest->guest = false;
    if (effects.new_session) {
        commands.insert_resource(mall::AuthSession{*effects.new_session});
        // The claim ends the guest's session: a rejoin after a drop must play as the bound account.
        if (rejoin && rejoin->account) rejoin->account->session = *effects.new_session;
    }
    if (effects.message) view->message = *effects.message;
    if (effects.close_and_reset) {
        // Copied out of the view first, because reset() empties the field and the name is still
        // needed for the log.
        const std::string name(shared::trim(view->name));
        engine::log::info("client::account_ui", "guest account bound to {}", name);
        log.write({lang->format("account.bind.done", {{"username", name}}), kLogColour});
        view->reset();
    }
}

// Draws nothing until the panel art exists, even if the window is marked open.
void draw(engine::ResMut<BindView> view, engine::OptRes<mall::AuthSession> session,
          engine::OptRes<panel_kit::PanelArt> art, engine::OptRes<login::AccountAccess> access,
          engine::Res<shared::lang::Lang> lang) {
    if (!view->open || !art) return;
    BindView& v = *view;
    // The button press is only noted inside the window's callback and acted on after the panel is
    // finished, so the form does not change halfway through drawing.
    bool submit = false;
    const bool close = panel_kit::panel_window(*art, lang->get("account.bind.title"), panel_kit::ACCOUNT_BIND, [&] {
        submit = login_panels::bind_content(*lang, {v.name, v.password, v.confirmation, v.message}, v.busy(),
                                            static_cast<bool>(session));
    });
    // Without a session there is nothing to claim, and the press has no effect.
    if (submit && session) v.submit(session->session, access_or_default(access));
    // Closing is ignored while a claim runs: reset() would drop the receiver and lose the answer,
    // leaving the guest file and the old session in place after a successful claim.
    if (close && !v.busy()) v.reset();
}

}  // namespace

void AccountUiPlugin::build(engine::App& app) const {
    app.init_resource<BindView>();
    app.init_resource<GuestAccount>();
    // The binding window closes and forgets what was typed (a password among it); a claim on its
    // way is still taken, so a bound account still forgets its guest file.
    play_end::on_end(app, [](engine::World& world) {
        // The end of play can be signalled when the resource is absent from the world.
        if (!world.get_resource<BindView>()) return;
        world.resource_mut<BindView>().close_keeping_claim();
    });
    app.add_message<loot::LogMessage>();
    app.add_systems(engine::Schedule::Update, engine::systems(on_enter, finish));
    // ImGui calls need a current context, so the window is skipped where none exists.
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(gui::gui_context_exists));
}

}  // namespace client::account_ui
