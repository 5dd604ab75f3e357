// The login screen's state and the flow behind it, as plain logic the login systems drive: how a
// session begins (developer switches or the form), what each account answer does to the form,
// and which request or connection follows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/login/login.hpp"
#include "client/login/login_guest.hpp"
#include "client/login/login_request.hpp"
#include "client/login/oneshot.hpp"
#include "net/udp.hpp"

namespace client::login {

// Resource: the whole state of the login screen; written only by the login systems.
struct LoginForm {
    std::optional<oneshot::Receiver<AccountOutcome>> pending;  // present exactly while busy
    std::string username;
    std::string password;
    std::string new_name;
    std::optional<std::string> error;  // a language key or a plain description
    std::optional<SessionReply> session;
    bool auto_play = false;
    bool stored_guest = false;
    bool playing = false;
    // The guest file's hold, from reading the stored guest until the answer to its request.
    std::optional<GuestHold> guest_hold;
    // Another game holds the guest file: play as guest is asked again each frame (resume_guest).
    bool guest_waiting = false;

    bool busy() const { return pending.has_value() || guest_waiting; }
};

// The developer switches the start reads (all absent in a release build).
struct StartSwitches {
    std::optional<std::string> user, pass, register_, guest;
    bool bot = false;
    static StartSwitches from_env();  // through shared::dev_env_var / dev_env_var_os
};

// Where the flow holds, reads, keeps and sets aside the guest file; the defaults are the real file.
struct GuestStore {
    std::function<std::optional<GuestHold>()> hold = [] { return hold_guest_file(); };
    std::function<StoredGuest()> read = [] { return read_guest_account(); };
    std::function<base::Status(const Credentials&)> keep = [](const Credentials& c) { return keep_guest_account(c); };
    std::function<base::Result<std::optional<std::filesystem::path>>()> set_aside = [] {
        return set_guest_account_aside();
    };
};

// A guest login's first step: the stored account's login, or a new guest without a file. A file
// that cannot be read is set aside and no request goes out: the form says so
// ("login.guest_unreadable", or "login.guest_unreadable_stays" when it could not be moved
// either), and the next try starts a new guest, so the old account is never written over.
// The file is read under its hold, which a request keeps until its answer; while another game
// has the hold nothing is read and the start waits.
struct GuestStart {
    std::optional<AccountRequest> request;
    bool stored_guest = false;
    std::optional<std::string> error;
    std::optional<GuestHold> hold;
    bool waiting = false;
};
GuestStart start_guest(const GuestStore& store);

// How the session begins.
struct StartPlan {
    std::optional<AccountRequest> request;
    bool auto_play = false;
    bool stored_guest = false;
    bool direct = false;  // the development connection, without the account service
    std::optional<std::string> error;  // shown by the form when the guest file is unreadable
    std::optional<GuestHold> guest_hold;
    bool guest_waiting = false;
};
StartPlan plan_start(const StartSwitches& s, const GuestStore& store);

// The name of an automatically made character: TOVEL_USER (developer builds), else the form's.
std::string auto_character_name(const LoginForm& form, const StartSwitches& s);

// What the network start needs once a play answer is accepted.
struct PlayStart {
    std::vector<std::uint8_t> token;  // a connect token the networking layer has read
    std::string name;                 // the character, for the log line
    net::Address server;
    // Present when a session was held: the account resources to insert.
    std::optional<std::string> session;
    bool is_guest = false;
    std::optional<std::int64_t> character_id;
};

// What an answer asks of the caller next.
struct AnswerEffects {
    std::optional<AccountRequest> send;  // the next request (auto-play)
    std::optional<PlayStart> play;       // start the network client
};

// Applies one answer to the form; the guest file's hold goes once it is handled. `fallback` is the game server when the reply names none.
// A worker that ended without answering arrives as Failed "login.unreachable". A new guest that
// cannot be kept stops the automatic play on the character list with "login.guest_unsaved", so
// the player reads it before playing on.
AnswerEffects apply_answer(LoginForm& form, AccountOutcome answer, const StartSwitches& switches,
                           const net::Address& fallback, const GuestStore& store = {});

// Clears the error and keeps `pending` as the running request (dropping any earlier one).
void begin_request(LoginForm& form, oneshot::Receiver<AccountOutcome> pending);

// The form's actions; each returns the request to start, if any.
std::optional<AccountRequest> log_in(const LoginForm& form);
std::optional<AccountRequest> create_account(const LoginForm& form);
// Play as guest: start_guest's request with auto-play on, or its message on the form; while
// another game holds the guest file, the form waits (busy, "login.guest_waiting").
std::optional<AccountRequest> play_as_guest(LoginForm& form, const GuestStore& store = {});
// Each frame: a guest start that waits asks for the hold again; its request once it has it.
std::optional<AccountRequest> resume_guest(LoginForm& form, const GuestStore& store = {});
std::optional<AccountRequest> play_character(const LoginForm& form, std::size_t slot);
// Trims the name; empty: "login.name_empty" on the form; refused by the name rules: the error
// key; else empties new_name.
std::optional<AccountRequest> create_character(LoginForm& form);
void log_out(LoginForm& form);

// The status line: "login.guest_waiting" while waiting for another game's guest, "login.busy"
// while busy, else the error, else none.
std::optional<std::string> status_key(const LoginForm& form);

}  // namespace client::login
