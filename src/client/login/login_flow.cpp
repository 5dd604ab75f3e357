/*
 * Decides what the login does next and leaves the sending and connecting to its caller. A first
 * request comes from plan_start or a form action, begin_request marks the form busy, and
 * apply_answer turns the answer into form changes plus, perhaps, a next request or a PlayStart.
 * With auto_play on, a session answer leads straight to playing or creating a character; otherwise
 * the player chooses. The guest file's hold travels in form.guest_hold from the start of a guest
 * login to apply_answer, which releases it. apply_answer does not touch form.pending, so the form
 * stays busy until the caller clears it.
 */
#include "client/login/login_flow.hpp"

#include <utility>

#include "client/login/login_guest.hpp"
#include "engine/log.hpp"
#include "net/netcode.hpp"
#include "shared/chat.hpp"
#include "shared/env.hpp"
#include "shared/text.hpp"

namespace client::login {
namespace {

constexpr std::string_view kLog = "client::login";

}  // namespace

StartSwitches StartSwitches::from_env() {
    StartSwitches s;
    s.user = shared::dev_env_var("TOVEL_USER");
    s.pass = shared::dev_env_var("TOVEL_PASS");
    s.register_ = shared::dev_env_var("TOVEL_REGISTER");
    s.guest = shared::dev_env_var("TOVEL_GUEST");
    // Only presence counts, so TOVEL_BOT=0 turns the bot on too.
    s.bot = shared::dev_env_var_os("TOVEL_BOT").has_value();
    return s;
}

GuestStart start_guest(const GuestStore& store) {
    GuestStart out;
    // Taken before the read, so that the file is looked at and later written under one hold.
    out.hold = store.hold();
    if (!out.hold) {
        out.waiting = true;
        return out;
    }
    StoredGuest stored = store.read();
    if (auto* creds = std::get_if<Credentials>(&stored)) {
        out.stored_guest = true;
        out.request = LoginRequest{creds->username, creds->password};
    } else if (std::holds_alternative<NoGuestFile>(stored)) {
        out.request = GuestRequest{};
    } else {
        // This tests whether the move failed, not whether a path came back: a success with an
        // empty path still counts as kept.
        auto kept = store.set_aside();
        out.error = kept ? "login.guest_unreadable" : "login.guest_unreadable_stays";
        out.hold.reset();  // no request follows
    }
    return out;
}

StartPlan plan_start(const StartSwitches& s, const GuestStore& store) {
    StartPlan plan;
    // The first match wins: a full user and password pair beats the guest switch, which beats the
    // bot. A user without a password falls through, yet still names an automatic character later.
    if (s.user && s.pass) {
        plan.auto_play = true;
        // An unset switch never equals "1", so unset and any other value both mean a plain login.
        if (s.register_ == "1") {
            plan.request = RegisterRequest{*s.user, *s.pass};
        } else {
            plan.request = LoginRequest{*s.user, *s.pass};
        }
    } else if (s.guest == "account") {
        GuestStart guest = start_guest(store);
        // Waiting counts as well, since the guest login is still to come; an unreadable file
        // leaves auto-play off and only the error to show.
        plan.auto_play = guest.request.has_value() || guest.waiting;
        plan.stored_guest = guest.stored_guest;
        plan.request = std::move(guest.request);
        plan.error = std::move(guest.error);
        plan.guest_hold = std::move(guest.hold);
        plan.guest_waiting = guest.waiting;
    } else if (s.bot || s.guest == "1") {
        plan.direct = true;
    }
    return plan;
}

std::string auto_character_name(const LoginForm& form, const StartSwitches& s) {
    return s.user ? *s.user : form.username;
}

void begin_request(LoginForm& form, oneshot::Receiver<AccountOutcome> pending) {
    form.error.reset();
    form.pending = std::move(pending);
}

AnswerEffects apply_answer(LoginForm& form, AccountOutcome answer, const StartSwitches& switches,
                           const net::Address& fallback, const GuestStore& store) {
    AnswerEffects out;
    // Let go when this answer is handled: a new guest is kept by then.
    const std::optional<GuestHold> hold = std::exchange(form.guest_hold, std::nullopt);
    if (auto* failed = std::get_if<FailedOutcome>(&answer)) {
        // Read before the flag is cleared, because the choice of message below depends on it.
        const bool was_stored = form.stored_guest;
        form.stored_guest = false;
        form.auto_play = false;
        // Only an expired session is dropped; after other failures the session and its characters
        // stay for another try.
        if (failed->text == "login.expired") form.session.reset();
        if (failed->text == "login.wrong" && was_stored) {
            // A wrong service address answers 401 as well: the file is set aside, never deleted.
            (void)store.set_aside();
            form.error = "login.guest_lost";
            return out;
        }
        form.error = std::move(failed->text);
        return out;
    }
    if (auto* reply = std::get_if<SessionReply>(&answer)) {
        bool unsaved = false;
        if (reply->guest) {
            // Written while the hold is still in scope, so another game cannot take the guest file
            // in between.
            unsaved = !store.keep(Credentials{reply->guest->username, reply->guest->password});
            // The credentials are dropped before the reply moves into the form, so the session
            // kept there does not carry them.
            reply->guest.reset();
        }
        form.stored_guest = false;
        if (unsaved) {
            // The account lives only in this session: say so on the character list rather than
            // play on into the world past it.
            form.auto_play = false;
            form.error = "login.guest_unsaved";
        }
        if (form.auto_play) {
            // The first character is played. With an empty list and the user switch "ann", a
            // character "ann" is requested instead, and a later session answer listing it comes
            // through here again and plays it.
            if (!reply->characters.empty()) {
                out.send = PlayRequest{reply->session, reply->characters.front().id};
            } else if (std::string name = auto_character_name(form, switches); !name.empty()) {
                out.send = CreateCharacterRequest{reply->session, std::move(name)};
            } else {
                // No name to give: the player names the character on the list, rather than being
                // told that a name they never typed is not allowed.
                form.auto_play = false;
            }
        }
        form.password.clear();
        // Moved last, because the requests above copy the session and character id out of the
        // reply.
        form.session = std::move(*reply);
        return out;
    }
    // The other two outcomes have returned by now; a new kind of outcome would make std::get
    // throw.
    auto& play = std::get<PlayReply>(answer);
    auto bytes = net::netcode::from_base64(play.token);
    if (!bytes) {
        form.error = bytes.error();
        return out;
    }
    // Read only as a check; the raw bytes are what travels on. Both token checks come before
    // playing is set, so a bad token leaves an error on the form instead.
    if (auto token = net::netcode::read_connect_token(*bytes); !token) {
        form.error = token.error();
        return out;
    }
    engine::log::info(kLog, "playing as {}", play.name);
    form.playing = true;
    PlayStart start{std::move(*bytes), play.name, reply_server(play.server, fallback), std::nullopt, false, std::nullopt};
    // Session and character id are set together, which is what start_connection needs to insert an
    // account Rejoin.
    if (form.session) {
        start.session = form.session->session;
        start.is_guest = form.session->is_guest;
        start.character_id = play.character_id;
    }
    out.play = std::move(start);
    return out;
}

std::optional<AccountRequest> log_in(const LoginForm& form) {
    if (form.busy()) return std::nullopt;
    // The name is trimmed, but the password goes out exactly as typed, spaces included.
    return LoginRequest{std::string(shared::trim(form.username)), form.password};
}

std::optional<AccountRequest> create_account(const LoginForm& form) {
    if (form.busy()) return std::nullopt;
    return RegisterRequest{std::string(shared::trim(form.username)), form.password};
}

std::optional<AccountRequest> play_as_guest(LoginForm& form, const GuestStore& store) {
    if (form.busy()) return std::nullopt;
    GuestStart guest = start_guest(store);
    form.auto_play = guest.request.has_value() || guest.waiting;
    form.stored_guest = guest.stored_guest;
    form.guest_hold = std::move(guest.hold);
    form.guest_waiting = guest.waiting;
    // Without a new error the old one stays until begin_request clears it.
    if (guest.error) form.error = std::move(guest.error);
    return std::move(guest.request);
}

std::optional<AccountRequest> resume_guest(LoginForm& form, const GuestStore& store) {
    if (!form.guest_waiting || form.pending) return std::nullopt;
    // Cleared first, because busy() includes this flag and play_as_guest would return at once. If
    // the hold is still taken, play_as_guest sets it again for the next frame.
    form.guest_waiting = false;
    return play_as_guest(form, store);
}

std::optional<AccountRequest> play_character(const LoginForm& form, std::size_t slot) {
    // The session is tested before its list is read; with two characters, slots 0 and 1 pass and 2
    // gives no request.
    if (form.busy() || !form.session || slot >= form.session->characters.size()) return std::nullopt;
    return PlayRequest{form.session->session, form.session->characters[slot].id};
}

std::optional<AccountRequest> create_character(LoginForm& form) {
    if (form.busy() || !form.session) return std::nullopt;
    std::string name(shared::trim(form.new_name));
    if (name.empty()) {
        form.error = "login.name_empty";  // Create with no name says why nothing happens
        return std::nullopt;
    }
    auto checked = shared::validate_name(name);
    if (auto* err = std::get_if<shared::NameError>(&checked)) {
        form.error = std::string(shared::name_error_key(*err));
        return std::nullopt;
    }
    // Emptied only once the name has passed, so a refused name stays in the field to be corrected.
    form.new_name.clear();
    return CreateCharacterRequest{form.session->session, name};
}

void log_out(LoginForm& form) {
    // Code drawing the character list in the same frame must test the session again after this.
    form.session.reset();
    form.error.reset();
}

std::optional<std::string> status_key(const LoginForm& form) {
    // Tested before busy(), which is also true while waiting and would hide this message.
    if (form.guest_waiting) return std::string("login.guest_waiting");
    if (form.busy()) return std::string("login.busy");
    return form.error;
}

}  // namespace client::login
