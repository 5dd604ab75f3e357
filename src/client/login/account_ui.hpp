// Account binding: a guest who entered the world is reminded to bind the account, and the
// binding window turns the guest account into one with the player's own name and password.
// on_enter and finish run in Update (the player's arrival and the worker's answer); the window
// draws in the immediate-mode pass.
#pragma once

#include <optional>
#include <string>

#include "client/login/login_plugin.hpp"
#include "client/login/login_request.hpp"
#include "client/login/oneshot.hpp"
#include "engine/app.hpp"
#include "engine/scene/color.hpp"

namespace client::account_ui {

using BindOutcome = login::BindOutcome;

// Resource: the binding window's state. The window shows while `open` is set.
struct BindView {
    bool open = false;
    std::string name, password, confirmation;
    std::optional<std::string> message;  // a language key under the form
    std::optional<oneshot::Receiver<BindOutcome>> pending;

    bool busy() const { return pending.has_value(); }
    // Checks the form; the first failed check sets the message and nothing is sent. Otherwise
    // clears the message and starts the claim with the trimmed name on a worker thread,
    // replacing any running one.
    void submit(std::string session, const login::AccountAccess& access);
    // Closed, empty, nothing pending (a running answer is then lost).
    void reset() { *this = BindView{}; }
    // Closed and empty, but a claim on its way is still taken.
    void close_keeping_claim() {
        open = false;
        name.clear();
        password.clear();
        confirmation.clear();
        message.reset();
    }
};

// Resource: set while the account in play is a guest account.
struct GuestAccount {
    bool guest = false;
};

// The log line colour of the reminder and the confirmation (and of the mall's top-up notices).
inline constexpr engine::Srgba kLogColour{1.0f, 0.85f, 0.35f, 1.0f};

struct AccountUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::account_ui
