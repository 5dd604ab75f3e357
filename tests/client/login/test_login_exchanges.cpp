// Account service exchanges against the stand-in: exact request bytes, every refusal's language
// key, reply faults, redirections, time-outs, binding, top-up and rejoin.
#include <gtest/gtest.h>

#include <filesystem>

#include "account_service.hpp"
#include "client/login/login_request.hpp"
#include "net/netcode.hpp"
#include "tls.hpp"

namespace {

using namespace client::login;
using standins::AccountService;
using standins::BodyFault;
using standins::RouteFault;

class Exchanges : public ::testing::Test {
protected:
    // A failed start is a fatal failure, so gtest skips the test body instead of running it
    // without a service.
    void SetUp() override { ASSERT_TRUE(service.start()); }
    // Every call builds a new value, so a test can change the base or the time-out of its copy
    // without touching later exchanges.
    ServiceAccess access() const {
        ServiceAccess a;
        a.base = service.base();
        // The same text has to come back as "files" in the body of a play request.
        a.files = "verified";
        return a;
    }
    AccountService service;
};

// This and the next three builders set one field and leave the others at their defaults, so a
// route misbehaves in one way at a time.
RouteFault refuse(int status) {
    RouteFault f;
    f.status = status;
    return f;
}
RouteFault reply(BodyFault body) {
    RouteFault f;
    f.body = body;
    return f;
}
RouteFault hang(int seconds) {
    RouteFault f;
    f.hang_seconds = seconds;
    return f;
}
RouteFault redirect(std::string to) {
    RouteFault f;
    f.redirect_to = std::move(to);
    return f;
}

// Reads the failure text without throwing on another alternative. The marker equals no language
// key, so an unexpected success fails the comparison with a readable message.
std::string failed_text(const AccountOutcome& o) {
    auto* f = std::get_if<FailedOutcome>(&o);
    return f ? f->text : "(not failed)";
}

// The outcomes are ignored here, since some of these requests may well be refused; what counts is
// the bytes the service logged.
TEST_F(Exchanges, request_bodies_arrive_byte_exact_with_sorted_keys_and_one_content_type) {
    std::string session = service.add_account("alice", "secret1", false, {{"Aria", 4}});
    struct Case {
        AccountRequest request;
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {LoginRequest{"al\"ice\\", "p\b\t\n\f\r\x01/\x1f" "\xe0\xb8\x81"}, "/a/login",
         "{\n  \"password\": \"p\\b\\t\\n\\f\\r\\u0001/\\u001f\xe0\xb8\x81\",\n  \"username\": \"al\\\"ice\\\\\"\n}"},
        {RegisterRequest{"bob", "secret2"}, "/a/register", "{\n  \"password\": \"secret2\",\n  \"username\": \"bob\"\n}"},
        {GuestRequest{}, "/a/guest", "{}"},
        {CreateCharacterRequest{session, "Brin"}, "/a/characters",
         "{\n  \"name\": \"Brin\",\n  \"session\": \"" + session + "\"\n}"},
        {PlayRequest{session, -5}, "/a/play",
         "{\n  \"character_id\": -5,\n  \"client\": \"0.1.0\",\n  \"files\": \"verified\",\n  \"session\": \"" + session +
             "\"\n}"},
    };
    for (const auto& c : cases) (void)perform_request(c.request, access());
    auto log = service.requests();
    // One log entry per case shows that nothing was retried. It must be fatal, because the loop
    // pairs log[i] with cases[i].
    ASSERT_EQ(log.size(), std::size(cases));
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(log[i].method, "POST");
        EXPECT_EQ(log[i].path, cases[i].path);
        EXPECT_EQ(log[i].body, cases[i].body);
        EXPECT_EQ(log[i].header("content-type"), "application/json; charset=utf-8");
    }
}

// The path is joined without tidying: a base ending in "/a/" plus "/login" gives "/a//login".
TEST_F(Exchanges, a_base_ending_in_a_slash_posts_to_a_double_slash) {
    ServiceAccess a = access();
    a.base += "/";
    (void)perform_request(LoginRequest{"x", "y"}, a);
    auto log = service.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/a//login");
}

// The same status means different things to the two families. Account requests carry credentials
// or nothing, so 401 reads as wrong credentials; character requests carry a session, so 401 reads
// as an expired one. 400 and 409 differ likewise, being about the account in one family and the
// character's name in the other.
TEST_F(Exchanges, every_refusal_maps_to_its_key_per_request_family) {
    const AccountRequest account_family[] = {LoginRequest{"u", "p"}, RegisterRequest{"u", "p"}, GuestRequest{}};
    const AccountRequest character_family[] = {CreateCharacterRequest{"s", "n"}, PlayRequest{"s", 1}};
    // The pair holds the account family's key first and the character family's second. 404 and 402
    // have no key of their own and end in the same general key as 500.
    const std::pair<int, std::pair<std::string, std::string>> table[] = {
        {400, {"login.invalid", "login.name_invalid"}}, {401, {"login.wrong", "login.expired"}},
        {403, {"login.no_slot", "login.no_slot"}},     {409, {"login.taken", "login.name_taken"}},
        {500, {"login.server_error", "login.server_error"}}, {404, {"login.server_error", "login.server_error"}},
        {402, {"login.server_error", "login.server_error"}},
    };
    const char* routes[] = {"login", "register", "guest", "characters", "play"};
    for (auto& [status, keys] : table) {
        // The five requests go to five different routes, so the status is set on all of them
        // before either family is tried.
        for (const char* r : routes) service.set_fault(r, refuse(status));
        for (const auto& q : account_family) EXPECT_EQ(failed_text(perform_request(q, access())), keys.first) << status;
        for (const auto& q : character_family) EXPECT_EQ(failed_text(perform_request(q, access())), keys.second) << status;
    }
}

TEST_F(Exchanges, no_answer_is_unreachable_whether_refused_connection_or_a_hang) {
    ServiceAccess closed = access();
    // Port 1 on loopback is expected to have no listener, so the connection is refused rather than
    // timed out.
    closed.base = "http://127.0.0.1:1/a";
    EXPECT_EQ(failed_text(perform_request(GuestRequest{}, closed)), "login.unreachable");

    // The five second hang outlasts the one second limit set below, so the client gives up before
    // a reply can come.
    service.set_fault("guest", hang(5));
    ServiceAccess quick = access();
    quick.finish_timeout_s = 1;
    EXPECT_EQ(failed_text(perform_request(GuestRequest{}, quick)), "login.unreachable");
}

// Broken JSON and wrongly typed values fail with the reader's own description in place of a
// language key, while extra keys and another layout of the same data are accepted.
TEST_F(Exchanges, reply_faults_fail_with_the_readers_description_or_read_leniently) {
    service.add_account("alice", "secret1", false, {{"Aria", 4}});
    auto login = [&] { return perform_request(LoginRequest{"alice", "secret1"}, access()); };

    service.set_fault("login", reply(BodyFault::Empty));
    EXPECT_NE(failed_text(login()).find("parse error"), std::string::npos) << failed_text(login());
    service.set_fault("login", reply(BodyFault::BadJson));
    EXPECT_NE(failed_text(login()).find("parse error"), std::string::npos);
    service.set_fault("login", reply(BodyFault::TrailingText));
    EXPECT_NE(failed_text(login()).find("parse error"), std::string::npos);
    // A whole number written as 3.0 is still refused for a level, and the message gives the path
    // to the value, including the index in the list.
    service.set_fault("login", reply(BodyFault::FloatLevel));
    EXPECT_NE(failed_text(login()).find("characters[0].level: 3.0 is not a plain integer"), std::string::npos)
        << failed_text(login());

    // Both forms must yield the same character as a plain reply. The size check is fatal because
    // the first element is read next.
    for (auto fault : {BodyFault::UnknownKeys, BodyFault::ArrayForm}) {
        service.set_fault("login", reply(fault));
        auto o = login();
        auto* s = std::get_if<SessionReply>(&o);
        ASSERT_NE(s, nullptr) << failed_text(o);
        ASSERT_EQ(s->characters.size(), 1u);
        EXPECT_EQ(s->characters[0].name, "Aria");
        EXPECT_EQ(s->characters[0].level, 4);
    }
    // When a reply fits both shapes, the play reading wins over the session.
    service.set_fault("login", reply(BodyFault::PlayAndSession));
    EXPECT_TRUE(std::holds_alternative<PlayReply>(login()));
}

// The second service's empty log is the real proof: had the client followed the redirection, the
// username and password would have been sent there. The redirection itself ends as a general
// server error.
TEST_F(Exchanges, redirections_are_not_followed_for_requests_with_credentials) {
    AccountService other;
    ASSERT_TRUE(other.start());
    service.set_fault("login", redirect(other.base() + "/login"));
    EXPECT_EQ(failed_text(perform_request(LoginRequest{"alice", "secret1"}, access())), "login.server_error");
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(Exchanges, a_guest_creates_plays_and_gets_a_connect_token_over_https) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // certificates.
    auto dir = std::filesystem::temp_directory_path() / ("login_pki_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto pki = standins::tls::make_test_pki(dir);
    ASSERT_TRUE(pki);
    standins::AccountOptions options;
    options.tls = *pki;
    // Nothing connects to this port; it only has to reappear in the play reply and inside the
    // token.
    options.game.address = net::Address::loopback(45678);
    AccountService secure(options);
    ASSERT_TRUE(secure.start());
    ServiceAccess a;
    a.base = secure.base();
    // The client is told to accept the test authority, without which the handshake would fail, as
    // the last exchange shows.
    a.ca_file = pki->ca_cert.string();

    auto guest = perform_request(GuestRequest{}, a);
    auto* s = std::get_if<SessionReply>(&guest);
    ASSERT_NE(s, nullptr) << failed_text(guest);
    ASSERT_TRUE(s->guest);
    EXPECT_TRUE(s->is_guest);
    EXPECT_TRUE(s->characters.empty());

    // Each step uses the session from the reply before it, so the order guest, create, play cannot
    // change.
    auto created = perform_request(CreateCharacterRequest{s->session, "Nok"}, a);
    auto* c = std::get_if<SessionReply>(&created);
    ASSERT_NE(c, nullptr) << failed_text(created);
    ASSERT_EQ(c->characters.size(), 1u);

    auto played = perform_request(PlayRequest{c->session, c->characters[0].id}, a);
    auto* p = std::get_if<PlayReply>(&played);
    ASSERT_NE(p, nullptr) << failed_text(played);
    EXPECT_EQ(p->name, "Nok");
    EXPECT_EQ(p->character_id, c->characters[0].id);
    EXPECT_EQ(p->server, "127.0.0.1:45678");
    // The token travels as base64 text: it is decoded to bytes first and then read as a connect
    // token, whose first server must be the game address given in the options.
    auto bytes = net::netcode::from_base64(p->token);
    ASSERT_TRUE(bytes);
    auto token = net::netcode::read_connect_token(*bytes);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->servers.at(0), net::Address::loopback(45678));

    a.ca_file.clear();  // the system's roots do not know the test authority
    EXPECT_EQ(failed_text(perform_request(GuestRequest{}, a)), "login.unreachable");
    std::filesystem::remove_all(dir);
}

// The route counts add up over the whole test, so each expected number includes the calls made
// before it.
TEST_F(Exchanges, binding_maps_refusals_and_logs_in_once_more_after_a_401) {
    std::string session = service.add_account("guest_1", "gpass12", true);
    auto no_file = [] { return std::optional<Credentials>(); };
    auto stored = [] { return std::optional<Credentials>(Credentials{"guest_1", "gpass12"}); };

    // Expiring the session makes the next claim answer 401. Without stored credentials there is
    // nothing to log in with, so the exchange stops after one claim.
    service.expire_sessions();
    EXPECT_EQ(bind_exchange("newname", "newpass", session, access(), no_file),
              BindOutcome(FailedOutcome{"login.expired"}));
    EXPECT_EQ(service.count("guest/claim"), 1u);
    EXPECT_EQ(service.count("login"), 0u);

    // With stored credentials the same 401 leads to a login and a second claim with the new
    // session: 1 earlier claim plus 2 gives 3, with a single login.
    auto bound = bind_exchange("newname", "newpass", session, access(), stored);
    auto* b = std::get_if<Bound>(&bound);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(service.count("guest/claim"), 3u);
    EXPECT_EQ(service.count("login"), 1u);
    EXPECT_FALSE(b->session.empty());

    // The session now belongs to a bound account, so another claim is refused because it is no
    // longer a guest.
    EXPECT_EQ(bind_exchange("other", "newpass", b->session, access(), stored),
              BindOutcome(FailedOutcome{"account.bind.not_guest"}));

    // 401 is absent because it starts the extra login rather than mapping straight to a key. 418
    // stands for any status without its own key.
    const std::pair<int, std::string> table[] = {{400, "account.bind.bad_name"}, {403, "account.bind.not_guest"},
                                                 {409, "login.taken"}, {500, "login.server_error"},
                                                 {418, "login.server_error"}};
    for (auto& [status, key] : table) {
        service.set_fault("guest/claim", refuse(status));
        EXPECT_EQ(bind_exchange("n", "p", "s", access(), stored), BindOutcome(FailedOutcome{key})) << status;
    }
    // A valid guest session leaves the empty reply as the only cause of failure: success without a
    // session in the body counts as a server error.
    std::string fresh = service.add_account("guest_2", "gpass12", true);
    service.set_fault("guest/claim", reply(BodyFault::EmptyObject));
    EXPECT_EQ(bind_exchange("newname2", "newpass", fresh, access(), stored),
              BindOutcome(FailedOutcome{"login.server_error"}));
}

TEST_F(Exchanges, top_up_opens_the_link_or_says_why_not) {
    std::string session = service.add_account("alice", "secret1");
    std::string opened;
    // The opener is passed in, so the test records the address instead of starting a browser. The
    // empty return value means success.
    auto open = [&](std::string_view url) -> base::Status {
        opened = url;
        return {};
    };
    EXPECT_EQ(topup_exchange(session, access(), open), TopUpOutcome(Opened{"https://shop.dunmarsh.example/topup"}));
    EXPECT_EQ(opened, "https://shop.dunmarsh.example/topup");
    // These failures carry plain sentences, not language keys as in the other exchanges.
    EXPECT_EQ(topup_exchange("nope", access(), open), TopUpOutcome(FailedOutcome{"log in again"}));
    service.set_fault("topup/link", refuse(503));
    EXPECT_EQ(topup_exchange(session, access(), open), TopUpOutcome(FailedOutcome{"top-ups are not open"}));
    service.set_fault("topup/link", reply(BodyFault::EmptyObject));
    EXPECT_EQ(topup_exchange(session, access(), open), TopUpOutcome(FailedOutcome{"no link"}));
}

TEST_F(Exchanges, rejoin_joins_the_named_or_fallback_server_and_reports_statuses) {
    std::string session = service.add_account("alice", "secret1", false, {{"Aria", 4}});
    const auto fallback = net::Address::loopback(5000);
    auto joined = rejoin_exchange(session, 1, access(), fallback);
    ASSERT_TRUE(std::holds_alternative<Joined>(joined));
    EXPECT_EQ(std::get<Joined>(joined).server, net::Address::loopback(5000));

    standins::GameServerTarget unnamed;
    unnamed.address = net::Address::loopback(6001);
    unnamed.name_server_in_reply = false;
    service.set_game_server(unnamed);
    auto fallback_join = rejoin_exchange(session, 1, access(), net::Address::loopback(7002));
    ASSERT_TRUE(std::holds_alternative<Joined>(fallback_join));
    EXPECT_EQ(std::get<Joined>(fallback_join).server, net::Address::loopback(7002));

    // The failure carries the HTTP status when the service refused, and 0 when there was no usable
    // answer: below, a token that decodes to only three bytes, then a connection that cannot be
    // made.
    EXPECT_EQ(rejoin_exchange("expired", 1, access(), fallback), RejoinOutcome(RejoinFailed{401}));
    service.set_fault("play", reply(BodyFault::PlayAndSession));  // token "AAAA"
    EXPECT_EQ(rejoin_exchange(session, 1, access(), fallback), RejoinOutcome(RejoinFailed{0}));
    ServiceAccess closed = access();
    closed.base = "http://127.0.0.1:1/a";
    EXPECT_EQ(rejoin_exchange(session, 1, closed, fallback), RejoinOutcome(RejoinFailed{0}));
}

TEST(Workers, a_worker_that_ends_without_an_answer_closes_its_channel) {
    // An exception leaving a thread's function would end the process, so this also shows that the
    // worker contains it. The poll must end closed and without a value; the -1 is not delivered in
    // its place.
    auto rx = start_worker<int>([]() -> int { throw std::runtime_error("lost"); }, -1);
    client::oneshot::Poll<int> p;
    // Polling is bounded at 500 rounds of 2 ms, about a second, so a channel that stays open fails
    // the test instead of hanging it.
    for (int i = 0; i < 500 && !p.closed && !p.value; ++i) {
        p = rx.try_take();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(p.closed);
    EXPECT_FALSE(p.value);

    auto answered = start_worker<int>([] { return 7; }, -1);
    p = {};
    for (int i = 0; i < 500 && !p.value; ++i) {
        p = answered.try_take();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(p.value, 7);
}

}  // namespace
