// Stand-in for the account service on loopback, over HTTP or HTTPS: GET version and the POST
// routes login, register, guest, characters, play, guest/claim and topup/link under "/a", with
// accounts, sessions and characters kept in memory, the service's validation, a play answer that
// carries a real connect token for a game server, per-route fault controls and a log of every
// request's raw bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "game_token.hpp"
#include "tls.hpp"

namespace standins {

// What a route answers instead of its normal reply.
enum class BodyFault : std::uint8_t {
    None,
    Empty,           // status 200, no body
    EmptyObject,     // status 200, "{}"
    BadJson,         // status 200, not JSON
    TrailingText,    // the normal reply followed by text
    UnknownKeys,     // the normal reply with extra keys at every depth
    ArrayForm,       // the normal reply's records written as arrays of their values
    PlayAndSession,  // a reply with both a play reply's and a session reply's keys
    FloatLevel,      // characters' levels written as 3.0
};

struct RouteFault {
    int status = 0;            // answer with this status and a short text body (0: normally)
    BodyFault body = BodyFault::None;
    int hang_seconds = 0;      // accept, then answer nothing for this long
    std::string redirect_to;   // answer 307 with this Location
};

struct AccountOptions {
    std::optional<tls::Pki> tls;
    std::uint32_t protocol = 37;
    std::string download_url = "https://www.dunmarsh.example/downloads";
    std::string topup_url = "https://shop.dunmarsh.example/topup";
    GameServerTarget game;
};

// One request as it arrived.
struct RawRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;  // names as sent
    std::string body;
    std::string header(const std::string& name) const;  // first value, names compared without case
};

class AccountService {
public:
    explicit AccountService(AccountOptions options = {});
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    base::Status start();  // 127.0.0.1, a free port, its own thread
    void stop();

    std::string base() const;  // "http(s)://127.0.0.1:port/a"
    int port() const;

    // Route names without the "/a/" prefix: "login", "guest/claim" ...
    void set_fault(const std::string& route, RouteFault fault);
    void clear_faults();
    // Every session given out so far stops being valid (the next use is refused with 401).
    void expire_sessions();

    // Accounts made directly, for tests: returns the account's session.
    std::string add_account(const std::string& username, const std::string& password, bool guest = false,
                            const std::vector<std::pair<std::string, std::int32_t>>& characters = {});

    std::vector<RawRequest> requests() const;
    std::size_t count(const std::string& route) const;  // requests seen on a route
    std::size_t tokens_issued() const;
    void set_game_server(const GameServerTarget& target);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace standins
