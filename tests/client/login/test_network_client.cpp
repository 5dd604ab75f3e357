// The client's network start, first exchange, reconnection and balance receiver against a small
// game server made of the networking layer's server half, over real UDP on 127.0.0.1. Both apps
// run on stepped clocks (one 60th of a second a frame), so the retry delays are measured exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "../../launcher/fixture.hpp"
#include "account_service.hpp"
#include "client/shell/app.hpp"
#include "client/shell/broken.hpp"
#include "client/common/mall_state.hpp"
#include "client/login/account_ui.hpp"
#include "client/login/leave_play.hpp"
#include "client/login/login_connect.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/shell/settings.hpp"
#include "engine/ui/node.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/netcode_link.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/session.hpp"

namespace {

using namespace std::chrono_literals;
using client::reconnect::Link;
using client::reconnect::Phase;

constexpr engine::Duration kFrame = 16'666'667ns;
constexpr int kPerSecond = 60;

struct GameServer {
    engine::App app;
    net::Address address;
    bool silent = false;  // stops answering: no frames run

    enum class Registration : std::uint8_t { Same, Swapped };
    explicit GameServer(int max_clients = 8, Registration registration = Registration::Same) {
        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.add_plugins(net::ServerPlugin{});
        shared::register_protocol(app);
        if (registration == Registration::Swapped) {
            auto& messages = app.world().resource_mut<net::Protocol>().messages;
            std::swap(messages[0], messages[1]);
        }
        net::netcode::ServerConfig config;
        config.protocol_id = client::login::game_protocol_id();
        config.private_key = *client::login::development_key();
        config.max_clients = max_clients;
        auto server = net::netcode::Server::create(std::move(config), 0.0);
        EXPECT_TRUE(server) << server.error();
        address = (*server)->address();
        app.insert_resource(net::ServerHost{net::make_netcode_server(std::move(*server)), {}});
    }
    void step() {
        if (!silent) app.update();
    }
    std::vector<engine::Entity> links() {
        std::vector<engine::Entity> out;
        for (auto [id, e] : app.world().resource<net::ServerHost>().links)
            if (app.world().get<net::Connected>(e)) out.push_back(e);
        return out;
    }
    template <class M>
    void send(engine::Entity link, M message) {
        app.world().get_mut<net::MessageSender<M>>(link)->template send<shared::ControlChannel>(std::move(message));
    }
    void close(engine::Entity link) { app.world().trigger(net::Disconnect{}, link); }
};

// The client half: the layer's client, the protocol, the status line, the reconnection and the
// hand-over from the login flow, dialling the development connection to `server`.
struct GameClient {
    engine::App app;
    fixture::EnvGuard addr;

    explicit GameClient(const net::Address& server) : addr("TOVEL_SERVER_ADDR", server.to_string()) {
        app.world().resource_mut<engine::TimeSource>().manual_step = kFrame;
        app.insert_resource(client::broken::built_in_lang("en"));
        app.add_plugins(net::ClientPlugin{});
        shared::register_protocol(app);
        app.add_plugins(client::reconnect::ReconnectPlugin{});
        client::app::add_status(app);
        app.add_systems(engine::Schedule::Update, client::login::start_connection);
        app.add_systems(engine::Schedule::Update, client::settings::receive_balance);
    }
    void dial() { app.insert_resource(client::login::DirectConnection{}); }

    const Link& link() { return app.world().resource<Link>(); }
    std::string status() {
        for (auto [e, line] : app.world().query<engine::Entity, const engine::ui::Text, engine::With<client::app::StatusText>>())
            return line.value;
        return "(no line)";
    }
    std::vector<engine::Entity> clients() {
        std::vector<engine::Entity> out;
        for (auto [e, m] : app.world().query<engine::Entity, const net::ClientMarker>()) out.push_back(e);
        return out;
    }
    bool connected() {
        auto c = clients();
        return c.size() == 1 && app.world().get<net::Connected>(c.front());
    }
    double now() { return app.world().resource<engine::Time>().elapsed_secs(); }
};

struct Session {
    GameServer server;
    GameClient client{server.address};

    explicit Session(int max_clients = 8, GameServer::Registration registration = GameServer::Registration::Same)
        : server(max_clients, registration) {}
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            client.app.update();
            server.step();
        }
    }
    bool step_until(const std::function<bool()>& done, int frames = 20 * kPerSecond) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    engine::Entity connect() {
        client.dial();
        EXPECT_TRUE(step_until([&] { return client.connected() && server.links().size() == 1; }));
        return server.links().empty() ? engine::Entity() : server.links().front();
    }
    // While an account-service worker answers in real time and the frames run on the stepped
    // clock.
    bool slowly(const std::function<bool()>& done) {
        for (int i = 0; i < 5000; ++i) {
            if (done()) return true;
            step();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
};

// The account stand-in for a session's game server, as TOVEL_AUTH_URL.
struct Accounts {
    standins::AccountService service;
    std::optional<fixture::EnvGuard> auth;

    explicit Accounts(const Session& s) : service(options(s)) {
        EXPECT_TRUE(service.start());
        auth.emplace("TOVEL_AUTH_URL", service.base());
    }
    static standins::AccountOptions options(const Session& s) {
        standins::AccountOptions o;
        o.game.address = s.server.address;
        o.game.private_key = *client::login::development_key();
        return o;
    }
    // The login flow's hand-over of an accepted play answer for the account's first character
    // (id 1), connected.
    void play(Session& s, const std::string& session, bool guest) {
        client::login::ServiceAccess access;
        access.base = service.base();
        auto played = client::login::rejoin_exchange(session, 1, access, net::Address::loopback(1));
        ASSERT_TRUE(std::holds_alternative<client::login::Joined>(played));
        auto& joined = std::get<client::login::Joined>(played);
        s.client.app.insert_resource(client::mall::AuthSession{session});
        s.client.app.insert_resource(client::account_ui::GuestAccount{guest});
        s.client.app.insert_resource(client::login::PendingConnection{
            client::login::PlayStart{joined.token, "Aria", joined.server, session, guest, 1}});
        ASSERT_TRUE(s.step_until([&] { return s.client.connected() && s.server.links().size() == 1; }));
    }
};

TEST(NetworkClient, SaysHelloWithItsProtocolOnEveryConnection) {
    Session s;
    s.client.dial();
    std::vector<shared::ClientHello> hellos;
    ASSERT_TRUE(s.step_until([&] {
        for (engine::Entity e : s.server.links())
            for (auto& h : s.server.app.world().get_mut<net::MessageReceiver<shared::ClientHello>>(e)->take())
                hellos.push_back(h);
        return !hellos.empty();
    }));
    EXPECT_EQ(hellos, (std::vector<shared::ClientHello>{{37}}));
    EXPECT_EQ(s.client.status(), "Connected, waiting for server...");
    const auto clients = s.client.clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_TRUE(s.client.app.world().get<client::reconnect::Dialing>(clients.front()));
    EXPECT_EQ(s.client.app.world().get<client::login::EntityName>(clients.front())->value, "Client");
    // A direct connection is replayed directly after a drop.
    ASSERT_TRUE(s.client.app.world().has_resource<client::reconnect::Rejoin>());
    EXPECT_FALSE(s.client.app.world().resource<client::reconnect::Rejoin>().account);
}

// The game closing takes its app with it; the server hears a goodbye, not a silence it has to
// wait out, and frees the player's slot at once.
TEST(NetworkClient, AClientAppThatEndsLeavesTheServerCleanly) {
    GameServer server;
    std::optional<GameClient> client(std::in_place, server.address);
    client->dial();
    for (int i = 0; i < 20 * kPerSecond && !(client->connected() && server.links().size() == 1); ++i) {
        client->app.update();
        server.step();
    }
    ASSERT_EQ(server.links().size(), 1u);
    const engine::Entity link = server.links().front();
    client.reset();
    // Well inside the 3 s time-out.
    for (int i = 0; i < kPerSecond / 2 && !server.app.world().get<net::Disconnected>(link); ++i) server.step();
    const auto* gone = server.app.world().get<net::Disconnected>(link);
    ASSERT_TRUE(gone) << "the slot is still held";
    EXPECT_EQ(gone->reason.detail, "the client disconnected");
}

TEST(NetworkClient, ATokenTheLayerRefusesMakesNoClient) {
    Session s;
    s.client.app.insert_resource(client::login::PendingConnection{
        client::login::PlayStart{std::vector<std::uint8_t>(10, 1), "Aria", s.server.address, std::nullopt, false, {}}});
    s.step(3);
    EXPECT_TRUE(s.client.clients().empty());
    EXPECT_FALSE(s.client.app.world().has_resource<client::login::PendingConnection>()) << "taken once";
    EXPECT_EQ(s.client.status(), "Connecting...");
}

TEST(NetworkClient, WelcomeAndUpdateAnswersMoveTheLineAndTheLink) {
    Session s;
    const engine::Entity link = s.connect();
    ASSERT_EQ(s.client.status(), "Connected, waiting for server...");

    s.server.send(link, shared::ServerWelcome{shared::ServerWelcome::Welcome{"the server's own words"}});
    ASSERT_TRUE(s.step_until([&] { return s.client.status() != "Connected, waiting for server..."; }));
    EXPECT_EQ(s.client.status(), "Welcome to Dunmarsh Online!");
    EXPECT_EQ(s.client.link().phase, Phase::Live);
    const double welcomed = s.client.now();
    ASSERT_TRUE(s.step_until([&] { return s.client.status().empty(); }));
    EXPECT_NEAR(s.client.now() - welcomed, 6.0, 0.05);

    s.server.send(link, shared::ServerWelcome{shared::ServerWelcome::UpdateRequired{38}});
    ASSERT_TRUE(s.step_until([&] { return !s.client.status().empty(); }));
    EXPECT_EQ(s.client.status(), "Please update the game (client v37, server v38)");
    EXPECT_EQ(s.client.link().phase, Phase::Outdated);
}

// The log names where the client really dials: the token's own servers, whatever address the
// play answer carried beside it.
TEST(NetworkClient, TheConnectingLineNamesTheAddressesInsideTheToken) {
    const auto inside = net::Address::loopback(40123);
    auto token = client::login::direct_token(inside, 7);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(client::login::dialled_addresses(net::ConnectTokenAuth{*token}), "127.0.0.1:40123");
    EXPECT_EQ(client::login::dialled_addresses(net::ConnectTokenAuth{std::vector<std::uint8_t>(10, 1)}),
              "an unreadable token");
    const net::ManualAuth manual{net::Address::loopback(5000), 1, {}, 0};
    EXPECT_EQ(client::login::dialled_addresses(manual), "127.0.0.1:5000");
}

// Numbers given to other messages are no drop a retry can mend: the client stops and shows the
// update notice instead of reconnecting for ever.
TEST(NetworkClient, AServerWithAnotherMessageListStopsAsOutdated) {
    Session s(8, GameServer::Registration::Swapped);
    s.client.dial();
    ASSERT_TRUE(s.step_until([&] { return s.client.link().phase != Phase::Live; }));
    EXPECT_EQ(s.client.link().phase, Phase::Outdated);
    s.step(15 * kPerSecond);
    EXPECT_EQ(s.client.link().phase, Phase::Outdated);
    EXPECT_EQ(s.client.clients().size(), 1u) << "nothing dials again";
}

TEST(NetworkClient, ServerClosingWithoutARestartNoticeIsFinal) {
    Session s;
    s.server.close(s.connect());
    ASSERT_TRUE(s.step_until([&] { return s.client.link().phase != Phase::Live; }));
    EXPECT_EQ(s.client.link().phase, Phase::Kicked);
    EXPECT_EQ(s.client.status(), "Disconnected: Disconnected by peer: the server closed the connection");
    EXPECT_EQ(s.client.clients().size(), 1u) << "the sent-off entity is kept";
    s.step(15 * kPerSecond);
    EXPECT_EQ(s.client.clients().size(), 1u) << "and nothing dials again";
}

// Drops without a welcome in between: each drop is retried after 1, 4, 6, 8, 10, 10 s.
TEST(NetworkClient, RepeatedDropsAreRetriedAfterGrowingDelays) {
    Session s;
    engine::Entity link = s.connect();
    const float expected[] = {1, 4, 6, 8, 10, 10};
    for (std::uint32_t n = 1; n <= std::size(expected); ++n) {
        SCOPED_TRACE(n);
        // Announced restarts make the server's closing worth retrying.
        s.client.app.world().resource_mut<client::reconnect::RestartNotice>().at =
            s.client.app.world().resource<engine::Time>().elapsed;
        s.server.close(link);
        ASSERT_TRUE(s.step_until([&] { return s.client.link().attempt == n; }));
        EXPECT_EQ(s.client.link().phase, Phase::Waiting);
        EXPECT_NEAR(s.client.link().delay, expected[n - 1], 0.02) << "less the frame that saw the drop";
        EXPECT_TRUE(s.client.clients().empty()) << "the dropped entity is gone";
        const double dropped = s.client.now();
        ASSERT_TRUE(s.step_until([&] { return !s.client.clients().empty(); }));
        EXPECT_NEAR(s.client.now() - dropped, expected[n - 1], 0.04);
        ASSERT_TRUE(s.step_until([&] { return s.client.connected() && s.server.links().size() == 1; }));
        link = s.server.links().front();
    }
    // A welcome ends the reconnection; the next drop is try 1 again.
    s.server.send(link, shared::ServerWelcome{shared::ServerWelcome::Welcome{"hi"}});
    ASSERT_TRUE(s.step_until([&] { return s.client.link().phase == Phase::Live; }));
    s.client.app.world().resource_mut<client::reconnect::RestartNotice>().at =
        s.client.app.world().resource<engine::Time>().elapsed;
    s.server.close(link);
    ASSERT_TRUE(s.step_until([&] { return s.client.link().phase == Phase::Waiting; }));
    EXPECT_EQ(s.client.link().attempt, 1u);
    EXPECT_NEAR(s.client.link().delay, 1.0f, 0.02);
}

// A full server turns the request down at once: within the first second of dialling, and still
// a failed attempt that is tried again.
TEST(NetworkClient, ARefusalWithinASecondOfDiallingIsAFailedAttempt) {
    Session s(1);
    // Another player holds the only slot.
    auto token = client::login::direct_token(s.server.address, 99);
    ASSERT_TRUE(token);
    net::netcode::ClientConfig other_config;
    other_config.bind = net::Address::loopback(0);
    auto other = net::netcode::Client::create(*token, std::move(other_config), 0.0);
    ASSERT_TRUE(other);
    auto step_all = [&] {
        s.step();
        (*other)->update(s.server.app.world().resource<engine::Time>().elapsed_secs());
    };
    for (int i = 0; i < kPerSecond && !(*other)->connected(); ++i) step_all();
    ASSERT_TRUE((*other)->connected());

    s.client.dial();
    const double dialled = s.client.now();
    for (int i = 0; i < 2 * kPerSecond && s.client.link().phase == Phase::Live; ++i) step_all();
    EXPECT_LT(s.client.now() - dialled, 1.0) << "refused at once";
    EXPECT_EQ(s.client.link().phase, Phase::Waiting);
    EXPECT_EQ(s.client.link().attempt, 1u);

    // The slot frees; the retry gets in.
    (*other)->disconnect();
    for (int i = 0; i < 10 * kPerSecond && !s.client.connected(); ++i) step_all();
    EXPECT_TRUE(s.client.connected());
}

// A server that falls silent: the live connection times out (3 s), the retry dials into the
// silence and times out too, which counts as the next try.
TEST(NetworkClient, SilenceTimesOutAndEachUnansweredDialIsATry) {
    Session s;
    (void)s.connect();
    s.server.silent = true;
    const double silent_from = s.client.now();
    ASSERT_TRUE(s.step_until([&] { return s.client.link().phase == Phase::Waiting; }));
    EXPECT_NEAR(s.client.now() - silent_from, 3.0, 0.2);
    EXPECT_EQ(s.client.link().attempt, 1u);
    EXPECT_NE(s.client.status().find("Disconnected: Link failed: "), std::string::npos) << s.client.status();
    ASSERT_TRUE(s.step_until([&] { return s.client.link().attempt == 2; }));
    EXPECT_EQ(s.client.link().phase, Phase::Waiting);
    EXPECT_NEAR(s.client.link().delay, 4.0f, 0.02);
    // The server speaks again: the next dial gets through.
    s.server.silent = false;
    ASSERT_TRUE(s.step_until([&] { return s.client.connected(); }));
}

// A drop of a played character asks the account service again with the stored session; a refused
// session ends in the expired state.
TEST(NetworkClient, RetriesReplayThePlayRequestUntilTheSessionIsRefused) {
    Session s;
    Accounts accounts(s);
    auto& service = accounts.service;
    const std::string session = service.add_account("alice", "secret1", false, {{"Aria", 4}});
    ASSERT_NO_FATAL_FAILURE(accounts.play(s, session, false));
    ASSERT_TRUE(s.client.app.world().has_resource<client::reconnect::Rejoin>());
    EXPECT_EQ(s.client.app.world().resource<client::reconnect::Rejoin>().account->session, session);
    const std::size_t plays = service.count("play");

    auto drop = [&] {
        s.client.app.world().resource_mut<client::reconnect::RestartNotice>().at =
            s.client.app.world().resource<engine::Time>().elapsed;
        s.server.close(s.server.links().front());
    };
    auto slowly = [&](const std::function<bool()>& done) { return s.slowly(done); };
    drop();
    ASSERT_TRUE(slowly([&] { return s.client.link().phase == Phase::Requesting; }));
    ASSERT_TRUE(slowly([&] { return s.client.connected() && s.server.links().size() == 1; }));
    EXPECT_EQ(service.count("play"), plays + 1);
    EXPECT_EQ(s.client.link().phase, Phase::Waiting) << "reconnecting until the server welcomes";

    service.expire_sessions();
    drop();
    ASSERT_TRUE(slowly([&] { return s.client.link().is_final(); }));
    EXPECT_EQ(s.client.link().phase, Phase::Expired);
    EXPECT_EQ(service.count("play"), plays + 2);
}

// The log lines of one target while alive.
struct LogLines {
    std::vector<std::string> lines;
    explicit LogLines(std::string target) {
        engine::log::set_sink([this, target](engine::log::Level level, std::string_view t, std::string_view msg) {
            if (t == target) lines.push_back(std::string(engine::log::level_name(level)) + " " + std::string(msg));
        });
    }
    ~LogLines() { engine::log::set_sink({}); }
    bool has(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// The client as the game has it around the login form: the way back to the login screen.
void add_login_form(GameClient& c, std::string username) {
    c.app.add_plugins(client::leave_play::LeavePlayPlugin{});
    client::login::LoginForm form;
    form.username = std::move(username);
    form.playing = true;
    c.app.insert_resource(std::move(form));
    c.app.insert_resource(client::login::Switches{});
}

// The account service forgot the session (as after its restart) and a drop forces a rejoin:
// the player lands on the login form with the name kept and the reason shown, never on a screen
// without a way on, and the log says why.
TEST(NetworkClient, AForgottenSessionTakesThePlayerBackToTheLoginForm) {
    Session s;
    Accounts accounts(s);
    add_login_form(s.client, "alice");
    const std::string session = accounts.service.add_account("alice", "secret1", false, {{"Aria", 4}});
    ASSERT_NO_FATAL_FAILURE(accounts.play(s, session, false));
    accounts.service.expire_sessions();
    LogLines log("client::reconnect");
    s.client.app.world().resource_mut<client::reconnect::RestartNotice>().at =
        s.client.app.world().resource<engine::Time>().elapsed;
    s.server.close(s.server.links().front());
    auto& world = s.client.app.world();
    ASSERT_TRUE(s.slowly([&] { return !world.resource<client::login::LoginForm>().playing; }))
        << "phase " << static_cast<int>(s.client.link().phase);
    const auto& form = world.resource<client::login::LoginForm>();
    EXPECT_EQ(form.error, "login.expired");
    EXPECT_EQ(form.username, "alice");
    EXPECT_FALSE(form.session);
    EXPECT_EQ(s.client.link().phase, Phase::Live) << "the next login starts from the beginning";
    EXPECT_TRUE(s.client.clients().empty());
    EXPECT_FALSE(world.has_resource<client::reconnect::Rejoin>());
    EXPECT_FALSE(world.has_resource<client::mall::AuthSession>());
    EXPECT_TRUE(log.has("refused the stored session (HTTP 401)")) << ::testing::PrintToString(log.lines);
    // Nothing dials any more.
    s.step(15 * kPerSecond);
    EXPECT_TRUE(s.client.clients().empty());
}

// Sent off by the server, the player asks for the login screen: the sent-off client goes, and a
// new login plays again on the same app.
TEST(NetworkClient, AfterBeingSentOffANewLoginPlaysAgain) {
    Session s;
    Accounts accounts(s);
    add_login_form(s.client, "alice");
    const std::string session = accounts.service.add_account("alice", "secret1", false, {{"Aria", 4}});
    ASSERT_NO_FATAL_FAILURE(accounts.play(s, session, false));
    s.server.close(s.server.links().front());
    ASSERT_TRUE(s.step_until([&] { return s.client.link().phase == Phase::Kicked; }));
    s.client.app.world().write_message(client::leave_play::BackToLogin{});
    ASSERT_TRUE(s.step_until([&] { return s.client.clients().empty(); }));
    EXPECT_FALSE(s.client.app.world().resource<client::login::LoginForm>().playing);
    EXPECT_EQ(s.client.link().phase, Phase::Live);

    s.client.app.world().resource_mut<client::login::LoginForm>().playing = true;
    ASSERT_NO_FATAL_FAILURE(accounts.play(s, session, false));
    s.server.send(s.server.links().front(), shared::ServerWelcome{shared::ServerWelcome::Welcome{"hi"}});
    ASSERT_TRUE(s.step_until([&] { return s.client.status() == "Welcome to Dunmarsh Online!"; }));
    EXPECT_EQ(s.client.link().phase, Phase::Live);
    ASSERT_TRUE(s.client.app.world().has_resource<client::reconnect::Rejoin>());
    // A drop now is the new session's to retry, not the old one's kick.
    EXPECT_FALSE(s.client.app.world().resource<client::reconnect::KickNotice>().at);
}

// Binding ends the guest's session at the service: a drop after it rejoins as the bound account,
// as a password login does, instead of ending in the expired state.
TEST(NetworkClient, ABoundGuestRejoinsAsTheBoundAccountAfterADrop) {
    Session s;
    s.client.app.add_plugins(client::account_ui::AccountUiPlugin{});
    auto& world = s.client.app.world();
    Accounts accounts(s);
    auto& service = accounts.service;
    const std::string guest_session = service.add_account("guest_424242", "pw1234567", true, {{"Aria", 4}});
    ASSERT_NO_FATAL_FAILURE(accounts.play(s, guest_session, true));
    auto slowly = [&](const std::function<bool()>& done) { return s.slowly(done); };

    auto& view = world.resource_mut<client::account_ui::BindView>();
    view.open = true;
    view.name = "Somchai";
    view.password = view.confirmation = "secret12";
    view.submit(guest_session, {});
    ASSERT_TRUE(slowly([&] { return !world.resource<client::account_ui::BindView>().busy(); }));
    ASSERT_FALSE(world.resource<client::account_ui::GuestAccount>().guest) << "bound";
    const std::string bound_session = world.resource<client::mall::AuthSession>().session;
    ASSERT_NE(bound_session, guest_session);
    EXPECT_EQ(world.resource<client::reconnect::Rejoin>().account->session, bound_session);

    // The link drops (the server goes quiet until the client gives up on it), and comes back.
    const std::size_t plays = service.count("play");
    s.server.silent = true;
    ASSERT_TRUE(slowly([&] { return s.client.link().phase == Phase::Requesting; }));
    s.server.silent = false;
    ASSERT_TRUE(slowly([&] { return s.client.connected(); })) << "phase " << static_cast<int>(s.client.link().phase);
    EXPECT_EQ(service.count("play"), plays + 1);
    const auto requests = service.requests();
    EXPECT_NE(requests.back().body.find("\"session\": \"" + bound_session + "\""), std::string::npos)
        << requests.back().body;
}

TEST(NetworkClient, BalanceNoticesApplyInArrivalOrderAndRefuseBadMultipliers) {
    Session s;
    s.client.app.insert_resource(shared::balance::Balance{});
    const engine::Entity link = s.connect();
    using shared::balance::BalanceNotice;
    using shared::balance::Difficulty;
    auto custom = [](float mob_hp, float xp) {
        BalanceNotice n{Difficulty::Custom, {}, false};
        n.multipliers.mob_hp = mob_hp;
        n.multipliers.xp = xp;
        return n;
    };
    auto balance = [&]() -> const shared::balance::Balance& {
        return s.client.app.world().resource<shared::balance::Balance>();
    };
    s.server.send(link, BalanceNotice{Difficulty::Hard, {}, true});
    s.server.send(link, custom(2.0f, 1.5f));
    ASSERT_TRUE(s.step_until([&] { return balance().active_difficulty == Difficulty::Custom; }));
    EXPECT_EQ(balance().custom.mob_hp, 2.0f);
    EXPECT_EQ(balance().custom.xp, 1.5f);

    const float bad[] = {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float v : bad) {
        SCOPED_TRACE(v);
        s.server.send(link, custom(v, 3.0f));
        ASSERT_TRUE(s.step_until([&] { return balance().custom.xp == 3.0f; }));
        EXPECT_EQ(balance().custom.mob_hp, 2.0f) << "the old value stays";
        s.server.send(link, custom(2.0f, 1.5f));
        ASSERT_TRUE(s.step_until([&] { return balance().custom.xp == 1.5f; }));
    }
}

}  // namespace
