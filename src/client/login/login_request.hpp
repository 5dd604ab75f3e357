// Account service exchanges, each a blocking HTTPS POST run on a worker thread of its own that
// answers exactly once through a one-shot channel: the login family (log in, register, guest,
// create character, play), the guest claim of an account binding, the top-up link and the
// rejoin after a dropped connection.
//
// Sections: service access · the login family · binding · top-up · rejoin · starting workers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "client/login/login.hpp"
#include "client/login/login_records.hpp"
#include "client/login/oneshot.hpp"
#include "http/client.hpp"
#include "net/udp.hpp"

namespace client::login {

// ---- service access ---------------------------------------------------------------------

// Connect within 10 s and finish within 30 s, so a service that never answers cannot keep a
// screen busy for ever; either bound running out counts as no answer.
inline constexpr long kConnectTimeoutS = 10;
inline constexpr long kFinishTimeoutS = 30;

// Everything a worker needs from the process, copied in when it starts.
struct ServiceAccess {
    std::string base;                  // the account service base address, used as given
    std::string files = "unchecked";   // the start-up patch outcome sent with play requests
    std::string ca_file;               // trusted authorities; empty for the system's roots
    long connect_timeout_s = kConnectTimeoutS;
    long finish_timeout_s = kFinishTimeoutS;
};
inline constexpr std::size_t kMaxReplyBytes = 10 * 1024 * 1024;
inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";

// POST of `body` to "{base}/{path}". An answer of any status comes back (a status of 300 or more
// is a refusal); no answer at all is the error.
[[nodiscard]] base::Result<http::client::Answer> post_json(const ServiceAccess& access, std::string_view path,
                                                           const BodyObject& body);

// ---- the login family -------------------------------------------------------------------

struct LoginRequest { std::string username, password; };
struct RegisterRequest { std::string username, password; };
struct GuestRequest {};
struct CreateCharacterRequest { std::string session, name; };
struct PlayRequest { std::string session; std::int64_t character_id = 0; };
using AccountRequest = std::variant<LoginRequest, RegisterRequest, GuestRequest, CreateCharacterRequest, PlayRequest>;

struct FailedOutcome {
    std::string text;  // a language key of the login family, or a reader's description
    bool operator==(const FailedOutcome&) const = default;
};
using AccountOutcome = std::variant<SessionReply, PlayReply, FailedOutcome>;

// The language key for a refusal of `request` with `status` (a status of 300 or more).
std::string_view refusal_key(const AccountRequest& request, long status);
inline constexpr std::string_view kUnreachable = "login.unreachable";

// Performs one exchange and returns its one answer.
AccountOutcome perform_request(const AccountRequest& request, const ServiceAccess& access);

// ---- binding ----------------------------------------------------------------------------

struct Bound { std::string session; bool operator==(const Bound&) const = default; };
using BindOutcome = std::variant<Bound, FailedOutcome>;

std::string_view bind_refusal_key(long status);

// The claim; on a 401, one login as the stored guest (`stored`, read on the worker) and one more
// claim with the new session.
BindOutcome bind_exchange(std::string_view username, std::string_view password, std::string_view session,
                          const ServiceAccess& access, const std::function<std::optional<Credentials>()>& stored);

// ---- top-up -----------------------------------------------------------------------------

struct Opened { std::string url; bool operator==(const Opened&) const = default; };
using TopUpOutcome = std::variant<Opened, FailedOutcome>;

// Asks for the top-up page and opens it with `open` (the OS seam's http(s) opener in the game).
TopUpOutcome topup_exchange(std::string_view session, const ServiceAccess& access,
                            const std::function<base::Status(std::string_view)>& open);

// ---- rejoin -----------------------------------------------------------------------------

struct Joined {
    std::vector<std::uint8_t> token;  // a connect token the networking layer has read
    net::Address server;
    bool operator==(const Joined&) const = default;
};
struct RejoinFailed {
    std::uint16_t status = 0;  // the HTTP status, 0 when none or the answer was unusable
    bool operator==(const RejoinFailed&) const = default;
};
using RejoinOutcome = std::variant<Joined, RejoinFailed>;

// `fallback` is the game server address when the reply names none (shared::server_addr()).
RejoinOutcome rejoin_exchange(std::string_view session, std::int64_t character_id, const ServiceAccess& access,
                              const net::Address& fallback);

// The game server of a reply: `server` read as "a.b.c.d:port" or "[v6]:port", else `fallback`.
net::Address reply_server(const std::optional<std::string>& server, const net::Address& fallback);

// ---- starting workers -------------------------------------------------------------------

// Runs `body` on a detached thread that answers through the returned receiver. When no thread can
// be started, the receiver holds `on_no_thread` at once.
template <class T>
oneshot::Receiver<T> start_worker(std::function<T()> body, T on_no_thread);

}  // namespace client::login

#include "client/login/login_request_impl.hpp"
