// The login plugin: how the session begins and how each account answer is taken up, with the
// screen of login_screen.hpp. `start` runs once in post-startup (after the shell has fixed the
// patch outcome), between the interface camera and hiding the HUD; `finish_request` polls the
// running request once a frame in Update, never waiting; the screen draws in the
// immediate-mode pass.
#pragma once

#include <optional>
#include <string>

#include "client/login/login_flow.hpp"
#include "engine/app.hpp"

namespace client::login {

// Resource: what every account request carries besides the base address, which is read from
// TOVEL_AUTH_URL (or the built-in address) when each request starts.
struct AccountAccess {
    std::string files = "unchecked";  // the start-up patch outcome
    std::string ca_file;              // extra trusted authorities (tests); empty: the system's
};

// Resource: the play answer accepted and waiting for the network client start; taken by it.
struct PendingConnection {
    PlayStart start;
};

// Resource: the start-up developer switches, read once when the plugin is built.
struct Switches {
    StartSwitches values;
};

// Resource, present once a session started by the development connection is chosen.
struct DirectConnection {};

struct LoginPlugin {
    void build(engine::App& app) const;
};

// What a worker of any account exchange needs: the base address read now, and `access`.
ServiceAccess service_access(const AccountAccess& access);

// Starts one account request on a worker thread, replacing any running one.
void send_request(LoginForm& form, AccountRequest request, const AccountAccess& access);

}  // namespace client::login
