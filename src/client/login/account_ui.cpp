// The account binding's systems: the reminder when a guest enters the world, the binding window,
// and taking up the claim's answer.
#include "client/login/account_ui.hpp"

#include <imgui.h>

#include "client/login/account_bind.hpp"
#include "client/ui_kit/egui_kit.hpp"
#include "client/login/login_guest.hpp"
#include "client/actors/loot.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/actors/player.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"
#include "shared/lang.hpp"
#include "shared/text.hpp"

namespace client::account_ui {

void BindView::submit(std::string session, const login::AccountAccess& access) {
    if (auto failed = check_bind_form(name, password, confirmation)) {
        message = std::string(*failed);
        return;
    }
    message.reset();
    pending = login::start_worker<BindOutcome>(
        [name = std::string(shared::trim(name)), password = password, session = std::move(session),
         service = login::service_access(access)] {
            return login::bind_exchange(name, password, session, service, [] { return login::load_guest_account(); });
        },
        login::FailedOutcome{"login.unreachable"});
}

namespace {

namespace gui = engine::imgui;

const login::AccountAccess& access_or_default(const engine::OptRes<login::AccountAccess>& access) {
    static const login::AccountAccess fallback;
    return access ? *access : fallback;
}

void on_enter(engine::Query<engine::Entity, engine::Added<player::LocalPlayer>> arrived, engine::Res<GuestAccount> guest,
              engine::OptRes<mall::AuthSession> session, engine::OptRes<login::AccountAccess> access,
              engine::Res<shared::lang::Lang> lang, engine::ResMut<BindView> view,
              engine::MessageWriter<loot::LogMessage> log) {
    if (arrived.count() == 0 || !guest->guest) return;
    log.write({std::string(lang->get("account.reminder")), kLogColour});
    const auto open_bind = shared::dev_env_var("TOVEL_OPEN_BIND");
    if (!open_bind) return;
    view->open = true;
    if (*open_bind == "1") return;
    BindFill fill = parse_open_bind(*open_bind);
    view->name = fill.name;
    view->password = fill.password;
    view->confirmation = fill.password;
    if (session) view->submit(session->session, access_or_default(access));
}

void finish(engine::ResMut<BindView> view, engine::ResMut<GuestAccount> guest, engine::Res<shared::lang::Lang> lang,
            engine::MessageWriter<loot::LogMessage> log, engine::Commands commands) {
    if (!view->pending) return;
    auto poll = view->pending->try_take();
    if (!poll.value && !poll.closed) return;
    view->pending.reset();
    // A worker that ended without answering reached nobody.
    BindOutcome answer = poll.value ? std::move(*poll.value) : BindOutcome(login::FailedOutcome{"login.unreachable"});
    const auto* bound = std::get_if<login::Bound>(&answer);
    const std::string failed_key = bound ? std::string() : std::get<login::FailedOutcome>(answer).text;
    const BindEffects effects = bind_effects(bound ? std::optional(bound->session) : std::nullopt, failed_key);
    if (effects.forget_guest_file) login::forget_guest_account();
    if (effects.clear_guest_flag && guest->guest) guest->guest = false;
    if (effects.new_session) commands.insert_resource(mall::AuthSession{*effects.new_session});
    if (effects.message) view->message = *effects.message;
    if (effects.close_and_reset) {
        const std::string name(shared::trim(view->name));
        engine::log::info("client::account_ui", "guest account bound to {}", name);
        log.write({lang->format("account.bind.done", {{"username", name}}), kLogColour});
        view->reset();
    }
}

gui::TextFieldOptions field(bool password) {
    gui::TextFieldOptions o;
    o.width = 360;
    o.password = password;
    return o;
}

// The form; true when a submission was asked for.
bool bind_form(BindView& view, const shared::lang::Lang& lang, bool has_session) {
    gui::label_wrapped(lang.get("account.bind.intro"), 360);
    gui::label(lang.get("login.username"));
    gui::text_field("bind_name", view.name, field(false));
    gui::label(lang.get("login.password"));
    gui::text_field("bind_password", view.password, field(true));
    gui::label(lang.get("account.bind.confirm"));
    const auto confirm = gui::text_field("bind_confirm", view.confirmation, field(true));
    const bool clicked = gui::button(lang.get("account.bind.submit"), !view.busy() && has_session);
    if (view.busy())
        gui::label(lang.get("login.busy"));
    else if (view.message)
        gui::label_wrapped(lang.get(*view.message), 360, IM_COL32(240, 120, 100, 255));
    return !view.busy() && (clicked || confirm.submitted);
}

void draw(engine::ResMut<BindView> view, engine::OptRes<mall::AuthSession> session,
          engine::OptRes<egui_kit::EguiArt> art, engine::OptRes<login::AccountAccess> access,
          engine::Res<shared::lang::Lang> lang) {
    if (!view->open) return;
    BindView& v = *view;
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const std::string_view title = lang->get("account.bind.title");
    gui::WindowOptions options;
    options.anchored = true;
    options.anchor = ImVec2(screen.x / 2, screen.y / 2 - 20);
    options.pivot = ImVec2(0.5f, 0.5f);
    bool submit = false, close = false;
    if (art) {
        // The UI kit's panel frame, title plate and close button, like every panel window.
        options.title_bar = false;
        options.frame = false;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        if (gui::begin_window("", "bind_account", options))
            close = egui_kit::decorated_window(title, true, *art, [&] { submit = bind_form(v, *lang, static_cast<bool>(session)); });
        gui::end_window();
        ImGui::PopStyleVar();
    } else {
        bool open = true;
        options.open = &open;
        if (gui::begin_window(title, "bind_account", options)) submit = bind_form(v, *lang, static_cast<bool>(session));
        gui::end_window();
        close = !open;
    }
    if (submit && session) v.submit(session->session, access_or_default(access));
    if (close && !v.busy()) v.reset();
}

}  // namespace

void AccountUiPlugin::build(engine::App& app) const {
    app.init_resource<BindView>();
    app.init_resource<GuestAccount>();
    app.add_message<loot::LogMessage>();
    app.add_systems(engine::Schedule::Update, engine::systems(on_enter, finish));
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(gui::gui_context_exists));
}

}  // namespace client::account_ui
