/*
 * Serves a small account API on loopback, over HTTP or HTTPS, with accounts, sessions and
 * characters kept in memory. A POST to a known route goes through Impl::post, which under one
 * mutex logs and counts it, looks up a fault set for the route and, unless that fault replaces the
 * answer, lets Impl::handle do the work. After the lock is released, post sends the reply whole or
 * deliberately damaged. Tests prepare and inspect the same records through AccountService while
 * the server runs. The port is known only after start succeeds, and stop ends the server and joins
 * its thread.
 */
#include "account_service.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "http_server.hpp"

namespace standins {
namespace {

using json = nlohmann::ordered_json;

// Accepts 3 to 16 bytes of letters, digits and underscores: "ab" is refused and "ab_" passes. The
// loop uses unsigned char because std::isalnum is undefined for negative values.
bool valid_username(const std::string& name) {
    if (name.size() < 3 || name.size() > 16) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_')) return false;
    return true;
}

// Works on its own lower-cased copy, so "Guest_7" counts as well. register and guest/claim use it
// to keep players off the names that the guest route makes up.
bool starts_with_guest(std::string name) {
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.rfind("guest_", 0) == 0;
}

struct Character {
    std::int64_t id;
    std::string name;
    std::int32_t level;
};

// The user name is not stored here but is the key in Impl::accounts, so a rename has to move the
// whole entry.
struct Account {
    std::string password;
    bool guest = false;
    std::vector<Character> characters;
};

// The records of a reply with every object replaced by an array of its values.
json as_arrays(const json& j) {
    // Works from the outside in. The ordered json type keeps insertion order, so
    // {"id":1,"name":"Nok","level":1} becomes [1,"Nok",1].
    if (j.is_object()) {
        json out = json::array();
        for (auto& [k, v] : j.items()) out.push_back(as_arrays(v));
        return out;
    }
    if (j.is_array()) {
        json out = json::array();
        for (auto& v : j) out.push_back(as_arrays(v));
        return out;
    }
    return j;
}

// Puts an extra nested key first in every object of the reply, at every depth, and keeps the real
// keys and their order. A reader that skips unknown keys still finds everything it needs.
json with_unknown_keys(const json& j) {
    if (j.is_object()) {
        json out = json::object();
        out["zz_unknown"] = json{{"deep", json::array({1, 2.5, nullptr, "x"})}};
        for (auto& [k, v] : j.items()) out[k] = with_unknown_keys(v);
        return out;
    }
    if (j.is_array()) {
        json out = json::array();
        for (auto& v : j) out.push_back(with_unknown_keys(v));
        return out;
    }
    return j;
}

}  // namespace

// HTTP header names ignore case, so the comparison does too. The first match wins, and a missing
// header gives the same empty string as an empty one.
std::string RawRequest::header(const std::string& name) const {
    for (auto& [k, v] : headers) {
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return v;
    }
    return {};
}

struct AccountService::Impl {
    AccountOptions options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    // Atomic because a hanging request polls it without holding the mutex while stop sets it from
    // another thread.
    std::atomic<bool> stopping{false};

    // Guards the records below and options.game, which set_game_server may replace while requests
    // are running.
    mutable std::mutex mutex;
    std::map<std::string, RouteFault> faults;
    std::map<std::string, Account> accounts;
    std::map<std::string, std::string> sessions;  // session -> user name
    std::vector<RawRequest> log;
    std::map<std::string, std::size_t> counts;
    std::size_t tokens = 0;
    std::int64_t next_character = 1;
    std::uint64_t next_session = 1;
    // The fixed seed makes guest names and session strings repeat from run to run when the
    // requests come in the same order.
    std::mt19937_64 rng{12345};

    // The running number keeps sessions distinct even if the random part repeats. A user may hold
    // several sessions at once. The caller must hold the mutex.
    std::string new_session(const std::string& user) {
        std::string s = "sess-" + std::to_string(next_session++) + "-" + std::to_string(rng() % 1000000);
        sessions[s] = user;
        return s;
    }

    // Looks up the session, then its user. The result is null for an unknown session and also for
    // one whose account has since been renamed. The pointer leads into the accounts map and is
    // good only until that entry is erased.
    Account* by_session(const std::string& s, std::string* user = nullptr) {
        auto it = sessions.find(s);
        if (it == sessions.end()) return nullptr;
        if (user) *user = it->second;
        auto a = accounts.find(it->second);
        return a == accounts.end() ? nullptr : &a->second;
    }

    static json session_reply(const std::string& session, const Account& a) {
        json chars = json::array();
        for (auto& c : a.characters) chars.push_back(json{{"id", c.id}, {"name", c.name}, {"level", c.level}});
        return json{{"session", session}, {"characters", chars}, {"is_guest", a.guest}};
    }

    // Answers one POST route; `status` is set for a refusal. Runs under the mutex.
    json handle(const std::string& route, const json& body, int& status) {
        // A missing or non-string field reads as an empty string, so it fails the later checks
        // like any bad value. contains must come first, because indexing a const json with an
        // absent key is undefined.
        auto text = [&](const char* key) { return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string(); };
        if (route == "login") {
            std::string u = text("username"), p = text("password");
            auto a = accounts.find(u);
            // The comma expression sets the status and returns a null json, the form used for
            // every refusal here. An unknown name and a wrong password give the same 401.
            if (a == accounts.end() || a->second.password != p) return status = 401, json();
            return session_reply(new_session(u), a->second);
        }
        if (route == "register") {
            std::string u = text("username"), p = text("password");
            // The form is checked before the name is looked up, so a malformed name gives 400 and
            // only a well-formed one can give 409.
            if (!valid_username(u) || p.size() < 6 || starts_with_guest(u)) return status = 400, json();
            if (accounts.count(u)) return status = 409, json();
            accounts[u] = Account{p, false, {}};
            return session_reply(new_session(u), accounts[u]);
        }
        if (route == "guest") {
            // The remainder lies between 0 and 899999, so the number always has six digits, from
            // 100000 to 999999.
            std::string u = "guest_" + std::to_string(100000 + rng() % 900000);
            std::string p = "pw" + std::to_string(rng());
            accounts[u] = Account{p, true, {}};
            json r = session_reply(new_session(u), accounts[u]);
            // The generated password is sent only in this reply, so a client that wants to log in
            // again must keep it.
            r["guest"] = json{{"username", u}, {"password", p}};
            return r;
        }
        if (route == "characters") {
            Account* a = by_session(text("session"));
            if (!a) return status = 401, json();
            std::string name = text("name");
            if (name.size() < 3 || name.size() > 16) return status = 400, json();
            // Character names are unique across all accounts, compared exactly. This comes before
            // the limit of three, so a full account asking for a taken name gets 409, not 403.
            for (auto& [u, acc] : accounts)
                for (auto& c : acc.characters)
                    if (c.name == name) return status = 409, json();
            if (a->characters.size() >= 3) return status = 403, json();
            a->characters.push_back({next_character++, name, 1});
            return session_reply(text("session"), *a);
        }
        if (route == "play") {
            Account* a = by_session(text("session"));
            if (!a) return status = 401, json();
            // Only a JSON integer passes, so "1" and 1.0 are refused. An id that belongs to
            // another account also ends in 400, because the search below covers this account
            // alone.
            if (!body.contains("character_id") || !body["character_id"].is_number_integer()) return status = 400, json();
            auto id = body["character_id"].get<std::int64_t>();
            const Character* chosen = nullptr;
            for (auto& c : a->characters)
                if (c.id == id) chosen = &c;
            if (!chosen) return status = 400, json();
            // Mixes the id with the tokens issued so far, so repeated plays pass different
            // numbers: character 1 gives 1000003 for the first token and 1000004 for the next. The
            // count rises only after minting succeeds.
            auto token = mint_token(options.game, static_cast<std::uint64_t>(id) * 1000003u + tokens, chosen->name);
            if (!token) return status = 500, json();
            ++tokens;
            json r{{"character_id", id}, {"name", chosen->name}, {"token", *token}};
            if (options.game.name_server_in_reply) r["server"] = options.game.address.to_string();
            return r;
        }
        if (route == "guest/claim") {
            std::string old_user;
            Account* a = by_session(text("session"), &old_user);
            if (!a) return status = 401, json();
            if (!a->guest) return status = 403, json();
            std::string u = text("username"), p = text("password");
            if (!valid_username(u) || starts_with_guest(u) || p.size() < 6) return status = 400, json();
            if (accounts.count(u)) return status = 409, json();
            // The account is moved out before its entry is erased, since a points into that entry.
            // Characters go along to the new name. Sessions of the old name then find no account
            // and get 401, so the client must switch to the returned one.
            Account moved = std::move(*a);
            accounts.erase(old_user);
            moved.guest = false;
            moved.password = p;
            accounts[u] = std::move(moved);
            return json{{"session", new_session(u)}};
        }
        if (route == "topup/link") {
            if (!by_session(text("session"))) return status = 401, json();
            return json{{"url", options.topup_url}};
        }
        return status = 404, json();
    }

    void post(const std::string& route, const httplib::Request& q, httplib::Response& res) {
        RouteFault fault;
        json reply;
        int status = 0;
        res.set_header("X-Standin-Route", route);  // logged here, not again by the error handler
        {
            // Held only for this block. The fault is copied out, so a hanging request does not
            // block other requests or the methods that take the mutex.
            std::lock_guard lock(mutex);
            RawRequest raw{q.method, q.path, {}, q.body};
            for (auto& [k, v] : q.headers) raw.headers.emplace(k, v);
            log.push_back(std::move(raw));
            ++counts[route];
            if (auto f = faults.find(route); f != faults.end()) fault = f->second;
            // A status, redirect or hang fault skips handle, so nothing changes in the records. A
            // body fault does not: the account or character is really created, and only the reply
            // is damaged.
            if (!fault.status && fault.redirect_to.empty() && !fault.hang_seconds) {
                // With exceptions turned off, broken JSON comes back as a discarded value, which
                // is answered with 400 like any body that is not an object.
                json body = json::parse(q.body, nullptr, false);
                if (body.is_discarded() || !body.is_object()) {
                    status = 400;
                } else {
                    reply = handle(route, body, status);
                }
            }
        }
        if (fault.hang_seconds) {
            // Waits in steps of 20 ms and watches the stopping flag, so stop need not wait out the
            // whole hang.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(fault.hang_seconds);
            while (!stopping && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            res.status = 500;
            return;
        }
        if (!fault.redirect_to.empty()) {
            // 307 tells the client to repeat the same method and body at the new place, so a POST
            // stays a POST.
            res.status = 307;
            res.set_header("Location", fault.redirect_to);
            return;
        }
        // A hang wins over a redirect, a redirect over a status, and a status over a body fault.
        // If handle itself refused, the refusal is sent and the body fault has no effect.
        if (fault.status) status = fault.status;
        if (status) {
            res.status = status;
            res.set_content("refused", "text/plain");
            return;
        }
        std::string body;
        switch (fault.body) {
            case BodyFault::None: body = reply.dump(); break;
            case BodyFault::Empty: body = ""; break;
            case BodyFault::EmptyObject: body = "{}"; break;
            case BodyFault::BadJson: body = "{\"session\": "; break;
            case BodyFault::TrailingText: body = reply.dump() + " extra"; break;
            case BodyFault::UnknownKeys: body = with_unknown_keys(reply).dump(); break;
            case BodyFault::ArrayForm: body = as_arrays(reply).dump(); break;
            // Lays the keys of a play reply and of a session reply over the real one, so the
            // client sees both shapes in one object.
            case BodyFault::PlayAndSession: {
                json both = reply;
                both["name"] = "Both";
                both["token"] = "AAAA";
                both["session"] = "s";
                both["characters"] = json::array();
                body = both.dump();
                break;
            }
            case BodyFault::FloatLevel: {
                // Edits the dumped text, where dump puts no space after the colon. Each value up
                // to the next comma or brace is replaced, so "level":12} becomes "level":3.0}.
                // Searching from at + 1 keeps the loop from finding the same place again.
                std::string d = reply.dump();
                for (std::size_t at = d.find("\"level\":"); at != std::string::npos; at = d.find("\"level\":", at + 1)) {
                    std::size_t end = d.find_first_of(",}", at);
                    d.replace(at, end - at, "\"level\":3.0");
                }
                body = d;
                break;
            }
        }
        res.status = 200;
        res.set_content(body, "application/json");
    }

    // Version requests are neither logged nor counted.
    void version(httplib::Response& res) {
        json j{{"protocol", options.protocol}, {"download_url", options.download_url}};
        res.set_content(j.dump(), "application/json");
    }
};

AccountService::AccountService(AccountOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

// A std::thread that is still joinable ends the program when destroyed, so stop must run first.
// Calling it again after an explicit stop is harmless.
AccountService::~AccountService() { stop(); }

base::Status AccountService::start() {
    auto& im = *impl_;
    im.server = http_server::make(im.options.tls);
    if (!im.server) return base::error("the account stand-in cannot start (certificate?)");
    im.server->Get("/a/version", [&im](const httplib::Request&, httplib::Response& r) { im.version(r); });
    for (const char* route : {"login", "register", "guest", "characters", "play", "guest/claim", "topup/link"}) {
        // Copied into a string that the handler captures by value, since the handler outlives this
        // loop. im is captured by reference, which holds because Impl stays at one address until
        // the thread is joined.
        std::string name = route;
        im.server->Post("/a/" + name, [&im, name](const httplib::Request& q, httplib::Response& r) { im.post(name, q, r); });
    }
    // Anything else (a double slash, an unknown route) is logged too, and refused.
    im.server->set_error_handler([&im](const httplib::Request& q, httplib::Response& r) {
        // post has released the mutex by the time this runs, so locking again cannot deadlock.
        // Requests recorded here enter the log but not the counts.
        std::lock_guard lock(im.mutex);
        if (q.method == "POST" && !r.has_header("X-Standin-Route")) {
            RawRequest raw{q.method, q.path, {}, q.body};
            for (auto& [k, v] : q.headers) raw.headers.emplace(k, v);
            im.log.push_back(std::move(raw));
        }
    });
    auto port = http_server::serve_on_loopback(*im.server, im.thread, "the account stand-in");
    if (!port) return base::error(port.error());
    im.port = *port;
    return {};
}

void AccountService::stop() {
    auto& im = *impl_;
    // Set before the server is stopped, so that hanging handlers return and the join can finish.
    // It is not reset afterwards.
    im.stopping = true;
    if (im.server) im.server->stop();
    if (im.thread.joinable()) im.thread.join();
}

std::string AccountService::base() const {
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + "/a";
}
int AccountService::port() const { return impl_->port; }

// Replaces any earlier fault for the route and applies to every later request there until
// clear_faults.
void AccountService::set_fault(const std::string& route, RouteFault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[route] = std::move(fault);
}
void AccountService::clear_faults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}
// Accounts stay, so an old session gets 401 while logging in again still works.
void AccountService::expire_sessions() {
    std::lock_guard lock(impl_->mutex);
    impl_->sessions.clear();
}

// Skips the checks that register makes, so a test can use any name, level or number of characters.
// An account with the same name is replaced. The returned session is ready for use.
std::string AccountService::add_account(const std::string& username, const std::string& password, bool guest,
                                        const std::vector<std::pair<std::string, std::int32_t>>& characters) {
    std::lock_guard lock(impl_->mutex);
    Account a{password, guest, {}};
    for (auto& [name, level] : characters) a.characters.push_back({impl_->next_character++, name, level});
    impl_->accounts[username] = std::move(a);
    return impl_->new_session(username);
}

// Returns a copy, so the caller can go through it while new requests are being logged.
std::vector<RawRequest> AccountService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}
// Includes requests that were refused or hit by a fault. For play it can therefore be higher than
// tokens_issued, which counts only tokens really minted.
std::size_t AccountService::count(const std::string& route) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->counts.find(route);
    return it == impl_->counts.end() ? 0 : it->second;
}
std::size_t AccountService::tokens_issued() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tokens;
}
// Takes effect from the next play request, and tokens already given out stay as they are.
void AccountService::set_game_server(const GameServerTarget& target) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.game = target;
}

}  // namespace standins
