// Ending play without ending the program: back to the login form, whether the account service
// forgot the session (the reconnection's expired state) or the player chose it on a curtain that
// ends play. The network client goes (saying goodbye to the server), and with it the world it
// replicated; the session's resources go, the link and the curtain start over, every module's
// end-of-play step runs (client::play_end: the world's windows close), and the form
// shows the login window with the user name kept and the reason beside it. Its system runs in
// Update and acts through a queued command at the end of it, so no system of the frame sees half
// a world.
#pragma once

#include <optional>
#include <string>

#include "client/login/login_flow.hpp"
#include "engine/app.hpp"

namespace client::leave_play {

// Message: end play now; `notice` is the language key the form shows (none: nothing).
struct BackToLogin {
    std::optional<std::string> notice;
};

// The form as play ends: the login window (no session, nothing pending, not playing, no
// password) with `notice` as its message; the user name stays, or is the start-up switches' when
// the form never held one.
void reset_form(login::LoginForm& form, const login::StartSwitches& switches, std::optional<std::string> notice);

// Ends play in `world` as described above; logs "back to the login screen: {why}".
void leave(engine::World& world, std::optional<std::string> notice, std::string_view why);

// Registers BackToLogin and the system that answers it and the expired state.
struct LeavePlayPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::leave_play
