/*
 * Carries out the account service exchanges, each as blocking POSTs through `post_json`, and turns
 * what comes back into one outcome value. The exchanges check in the same order: no answer first,
 * then a refusing status, then an unreadable body, and only then the content. Failures are
 * returned as values for the screens to show or act on. Everything needed comes in through the
 * arguments, `ServiceAccess` above all, so the functions share no state and can run on separate
 * workers.
 */
#include "client/login/login_request.hpp"

#include "engine/log.hpp"
#include "net/netcode.hpp"
#include "patchkit/json_reader.hpp"

namespace client::login {
namespace {

constexpr std::string_view kLog = "client::login";

// The finish bound serves as both the stall and the total limit; only connecting has a bound of
// its own.
http::client::Options http_options(const ServiceAccess& access) {
    http::client::Options o;
    o.connect_timeout_s = access.connect_timeout_s;
    o.stall_timeout_s = access.finish_timeout_s;
    o.total_timeout_s = access.finish_timeout_s;
    o.ca_file = access.ca_file;
    return o;
}

// An unfollowed redirection counts with the refusals: its body is no reply.
bool refused(long status) { return status >= 300; }

// These three are sent without a session, whereas creating a character and playing carry one.
// `refusal_key` depends on this split to read the same status in two ways.
bool is_account_family(const AccountRequest& r) {
    return std::holds_alternative<LoginRequest>(r) || std::holds_alternative<RegisterRequest>(r) ||
           std::holds_alternative<GuestRequest>(r);
}

// Visiting instead of testing types makes a new request kind a compile error until it has a path
// here and a body in `body_of`.
std::string_view path_of(const AccountRequest& r) {
    struct {
        std::string_view operator()(const LoginRequest&) const { return "login"; }
        std::string_view operator()(const RegisterRequest&) const { return "register"; }
        std::string_view operator()(const GuestRequest&) const { return "guest"; }
        std::string_view operator()(const CreateCharacterRequest&) const { return "characters"; }
        std::string_view operator()(const PlayRequest&) const { return "play"; }
    } visit_path;
    return std::visit(visit_path, r);
}

// Registering sends the same two fields as logging in, so only the path tells them apart. The
// guest request has no members and goes out as "{}".
BodyObject body_of(const AccountRequest& r, const ServiceAccess& access) {
    struct {
        const ServiceAccess& access;
        BodyObject operator()(const LoginRequest& q) const { return login_body(q.username, q.password); }
        BodyObject operator()(const RegisterRequest& q) const { return login_body(q.username, q.password); }
        BodyObject operator()(const GuestRequest&) const { return {}; }
        BodyObject operator()(const CreateCharacterRequest& q) const { return character_body(q.session, q.name); }
        BodyObject operator()(const PlayRequest& q) const { return play_body(q.session, q.character_id, access.files); }
    } visit_body{access};
    return std::visit(visit_body, r);
}

}  // namespace

base::Result<http::client::Answer> post_json(const ServiceAccess& access, std::string_view path,
                                             const BodyObject& body) {
    // A new client per exchange: nothing is shared between workers.
    http::client::Client client(http_options(access));
    // The time limits apply to this one POST; an exchange that makes several can take
    // correspondingly longer.
    return client.post(access.base + "/" + std::string(path), kJsonContentType, write_body(body), kMaxReplyBytes);
}

// A 401 to a login means wrong credentials, but to a play request it means the session has
// expired. Statuses without a case, such as 302, 404 or 500, end as a server error.
std::string_view refusal_key(const AccountRequest& request, long status) {
    const bool account = is_account_family(request);
    switch (status) {
        case 400: return account ? "login.invalid" : "login.name_invalid";
        case 401: return account ? "login.wrong" : "login.expired";
        case 403: return "login.no_slot";
        case 409: return account ? "login.taken" : "login.name_taken";
        default: return "login.server_error";
    }
}

AccountOutcome perform_request(const AccountRequest& request, const ServiceAccess& access) {
    const std::string_view path = path_of(request);
    auto answer = post_json(access, path, body_of(request, access));
    if (!answer) {
        engine::log::warn(kLog, "cannot reach the account service at {}/{}: {}", access.base, path, answer.error());
        return FailedOutcome{std::string(kUnreachable)};
    }
    // Tested before `body_error`, so a refusal whose body could not be read still gets the message
    // for its status.
    if (refused(answer->status)) {
        const std::string_view key = refusal_key(request, answer->status);
        engine::log::info(kLog, "the account service refused {} with HTTP {} ({})", path, answer->status, key);
        return FailedOutcome{std::string(key)};
    }
    if (!answer->body_error.empty()) {
        engine::log::warn(kLog, "unreadable answer of the account service to {}: {}", path, answer->body_error);
        return FailedOutcome{answer->body_error};
    }
    // A reply with a play reply's keys is a play reply, whatever was asked.
    if (auto play = read_play_reply(answer->body)) return std::move(*play);
    // When neither record fits, the session reader's fault is the one reported: {"name":"Ann"}
    // yields the missing `session` field, not the missing `token`.
    auto session = read_session_reply(answer->body);
    if (!session) return FailedOutcome{session.error()};
    return std::move(*session);
}

// `bind_exchange` gets here with a 401 only after its second try was refused too or could not be
// made.
std::string_view bind_refusal_key(long status) {
    switch (status) {
        case 400: return "account.bind.bad_name";
        case 401: return "login.expired";
        case 403: return "account.bind.not_guest";
        case 409: return "login.taken";
        default: return "login.server_error";
    }
}

// Makes at most three POSTs: claim, login, claim. `stored` may be an empty function, and it is
// called only after a 401, so the stored credentials are not read when the first claim is answered
// otherwise.
BindOutcome bind_exchange(std::string_view username, std::string_view password, std::string_view session,
                          const ServiceAccess& access, const std::function<std::optional<Credentials>()>& stored) {
    auto claim = post_json(access, "guest/claim", claim_body(session, username, password));
    if (claim && claim->status == 401) {
        // The session ran out: log in once more as the stored guest and claim again.
        if (auto creds = stored ? stored() : std::nullopt) {
            auto login = post_json(access, "login", login_body(creds->username, creds->password));
            // If this login fails in any way, `claim` keeps the first 401 and the player is told
            // that the session expired.
            if (login && !refused(login->status) && login->body_error.empty()) {
                if (auto fresh = reply_string(login->body, "session")) {
                    // Replaces the first answer entirely: if this claim gets no answer, the
                    // outcome is unreachable, not expired.
                    claim = post_json(access, "guest/claim", claim_body(*fresh, username, password));
                }
            }
        }
    }
    if (!claim) return FailedOutcome{std::string(kUnreachable)};
    if (refused(claim->status)) return FailedOutcome{std::string(bind_refusal_key(claim->status))};
    // The session handed on is the one in the claim's reply, not the one the claim was made with.
    // A success without a session string counts as a server error.
    if (auto s = claim->body_error.empty() ? reply_string(claim->body, "session") : std::nullopt) return Bound{*s};
    return FailedOutcome{"login.server_error"};
}

// The failures here are plain texts or error descriptions, not language keys as in the binding.
TopUpOutcome topup_exchange(std::string_view session, const ServiceAccess& access,
                            const std::function<base::Status(std::string_view)>& open) {
    auto answer = post_json(access, "topup/link", session_body(session));
    if (!answer) return FailedOutcome{answer.error()};
    if (answer->status == 401) return FailedOutcome{"log in again"};
    if (answer->status == 503) return FailedOutcome{"top-ups are not open"};
    if (refused(answer->status)) return FailedOutcome{"the account service answered " + std::to_string(answer->status)};
    if (!answer->body_error.empty()) return FailedOutcome{answer->body_error};
    // Parsed here only for the error text, since `reply_string` gives none both for broken JSON
    // and for a missing key.
    auto tree = patchkit::json_reader::parse(answer->body);
    if (!tree) return FailedOutcome{tree.error()};
    auto url = reply_string(answer->body, "url");
    if (!url) return FailedOutcome{"no link"};
    // `Opened` is returned only after `open` has succeeded; its error becomes the outcome
    // otherwise.
    if (auto st = open(*url); !st) return FailedOutcome{st.error()};
    return Opened{*url};
}

// An address that cannot be parsed is treated like an absent one, so a bad `server` value does not
// fail the rejoin.
net::Address reply_server(const std::optional<std::string>& server, const net::Address& fallback) {
    if (server) {
        if (auto a = net::Address::parse(*server)) return *a;
    }
    return fallback;
}

// Reads single keys instead of a PlayReply, so a reply without `name` still serves. A refusal such
// as 401 keeps its status for the caller, while the other failures give 0.
RejoinOutcome rejoin_exchange(std::string_view session, std::int64_t character_id, const ServiceAccess& access,
                              const net::Address& fallback) {
    auto answer = post_json(access, "play", play_body(session, character_id, access.files));
    if (!answer) return RejoinFailed{0};
    if (refused(answer->status)) return RejoinFailed{static_cast<std::uint16_t>(answer->status)};
    if (!answer->body_error.empty() || !patchkit::json_reader::parse(answer->body)) return RejoinFailed{0};
    auto token = net::netcode::from_base64(reply_string(answer->body, "token").value_or(""));
    // The token must decode and also read as a connect token before it is handed on; the decoded
    // bytes are passed, not the parsed form.
    if (!token || !net::netcode::read_connect_token(*token)) return RejoinFailed{0};
    return Joined{std::move(*token), reply_server(reply_string(answer->body, "server"), fallback)};
}

}  // namespace client::login
