// netcode connections end to end: real UDP on 127.0.0.1 for the handshake, payloads and every
// failure state, the in-memory network where a test must see, lose or forge single datagrams.
// Time is simulated and stepped; every wait is bounded in simulated seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

namespace net::netcode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The servers and tokens of these tests share this id and kKey unless a case changes one on
// purpose.
const std::uint64_t kProtocol = protocol_id_from_name("tovel_mm");
// A fixed key keeps runs repeatable. The cast wraps each value to one byte: i = 20 gives 261,
// stored as 5.
const Key kKey = [] {
    Key k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return k;
}();

std::uint64_t unix_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Both ends stepped together on one simulated clock.
struct Stepper {
    // Servers and clients must be created with this same time. Those made before the stepper pass
    // 1000.0, later ones pass net.now.
    double now = 1000.0;
    // The stepper borrows these pointers. Take an object out of its list before destroying it, or
    // the next step calls update on freed memory.
    std::vector<Server*> servers;
    std::vector<Client*> clients;

    // The servers run first, so what a server sends is read by the clients in the same step, while
    // what a client sends during a step waits for the server until the next one. Packets sent by
    // either side before a step are both read within it.
    void step(double dt = 0.01) {
        now += dt;
        for (auto* s : servers) s->update(now);
        for (auto* c : clients) c->update(now);
    }
    // The condition is tested after each step, so at least one step runs even if it already holds.
    // A condition that is never true just lets the given time pass, and several tests use it that
    // way with the result ignored.
    bool run_until(const std::function<bool()>& done, double seconds) {
        const double end = now + seconds;
        while (now < end) {
            step();
            if (done()) return true;
        }
        return false;
    }
};

std::unique_ptr<Server> udp_server(ServerConfig config = {}) {
    // Only fields left at their defaults are filled in, so a test can pass a differing id or key
    // and have it kept.
    if (config.protocol_id == 0) config.protocol_id = kProtocol;
    if (config.private_key == Key{}) config.private_key = kKey;
    auto server = Server::create(std::move(config), 1000.0);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(server.ok()) << server.error();
    return std::move(server.value());
}

TokenParams params_for(std::vector<Address> servers, std::uint64_t client_id) {
    TokenParams p;
    p.protocol_id = kProtocol;
    p.client_id = client_id;
    p.private_key = kKey;
    p.servers = std::move(servers);
    return p;
}

std::unique_ptr<Client> udp_client(const TokenParams& params, double now) {
    auto token = generate_connect_token(params);
    EXPECT_TRUE(token.ok());
    ClientConfig config;
    // Port 0 lets the system choose, so several clients can run side by side without colliding.
    config.bind = Address::loopback(0);
    auto client = Client::create(*token, std::move(config), now);
    EXPECT_TRUE(client.ok()) << client.error();
    return std::move(client.value());
}

// A port that was free a moment ago, for a server that must bind a known port.
std::uint16_t free_port() {
    // The probe closes its socket when the function returns, which leaves the port for the caller
    // to bind.
    auto probe = UdpSocket::open(Address::loopback(0));
    EXPECT_TRUE(probe.ok());
    return (*probe)->local_address().port;
}

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(NetcodeConnect, clients_connect_with_tokens_and_exchange_payloads_over_udp) {
    ServerConfig config;
    config.max_clients = 4;
    auto server = udp_server(std::move(config));
    auto params = params_for({server->address()}, 1001);
    // The user data travels inside the token, and the server reads it back by client index below.
    // Only this client sets it.
    params.user_data[0] = 0xAB;
    auto a = udp_client(params, 1000.0);
    auto b = udp_client(params_for({server->address()}, 1002), 1000.0);
    Stepper net{.servers = {server.get()}, .clients = {a.get(), b.get()}};
    ASSERT_TRUE(net.run_until([&] { return a->connected() && b->connected(); }, 2.0))
        << to_string(a->state()) << " / " << to_string(b->state());

    EXPECT_EQ(a->max_clients(), 4);
    EXPECT_NE(a->client_index(), b->client_index());
    EXPECT_EQ(server->connected_count(), 2);
    EXPECT_EQ(server->client_id(a->client_index()), 1001u);
    EXPECT_EQ(server->client_address(a->client_index()), a->local_address());
    EXPECT_EQ(server->client_user_data(a->client_index())[0], 0xAB);
    // The order in which the two clients connect is not part of the contract, so the ids are
    // checked by their sum: 1001 + 1002 = 2003.
    auto first = server->poll_event();
    auto second = server->poll_event();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, ServerEvent::Kind::connected);
    EXPECT_EQ(first->client_id + second->client_id, 2003u);
    EXPECT_FALSE(server->poll_event());

    ASSERT_TRUE(a->send_payload(bytes_of("hello from a")));
    ASSERT_TRUE(server->send_payload(b->client_index(), bytes_of("to b")));
    // The limit is tested from both sides: exactly kMaxPayloadBytes is sent and one byte more is
    // refused. The refused send leaves nothing behind, and the two accepted payloads come out in
    // the order they were sent.
    const Bytes largest(kMaxPayloadBytes, 0x3C);
    ASSERT_TRUE(server->send_payload(b->client_index(), largest));
    EXPECT_FALSE(server->send_payload(b->client_index(), Bytes(kMaxPayloadBytes + 1, 0))) << "too large";
    EXPECT_FALSE(a->send_payload({})) << "empty";
    // One step is enough for both directions, since all payloads were sent before it.
    net.step();
    EXPECT_EQ(server->receive_payload(a->client_index()), bytes_of("hello from a"));
    EXPECT_FALSE(server->receive_payload(a->client_index()));
    EXPECT_EQ(b->receive_payload(), bytes_of("to b"));
    EXPECT_EQ(b->receive_payload(), largest);

    // Keep-alives hold an idle connection well past the 3 s time-out.
    net.run_until([] { return false; }, 5.0);
    EXPECT_TRUE(a->connected() && b->connected());
    EXPECT_EQ(server->connected_count(), 2);

    a->disconnect();
    // The client's own state changes inside disconnect(), before any step. The server needs the
    // step below to read the goodbye and free the slot.
    EXPECT_EQ(a->state(), ClientState::disconnected);
    EXPECT_FALSE(a->send_payload(bytes_of("late")));
    net.step();
    auto gone = server->poll_event();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, ServerEvent::Kind::disconnected);
    EXPECT_EQ(gone->client_id, 1001u);
    EXPECT_EQ(gone->reason, ServerEvent::Reason::client_disconnected);
    // find_client gives -1 for an id without a slot. The other client keeps its index, so a
    // leaving client doesn't renumber the rest.
    EXPECT_EQ(server->find_client(1001), -1);
    EXPECT_EQ(server->find_client(1002), b->client_index());
    EXPECT_EQ(server->connected_count(), 1);
}

TEST(NetcodeConnect, a_client_without_a_bind_address_picks_one_for_its_server) {
    auto server = udp_server();
    auto token = generate_connect_token(params_for({server->address()}, 1003));
    ASSERT_TRUE(token.ok());
    // Unlike udp_client, this passes a config with no bind address, so the client has to derive
    // one from the server in its token.
    auto client = Client::create(*token, ClientConfig{}, 1000.0);
    ASSERT_TRUE(client.ok()) << client.error();
    Stepper net{.servers = {server.get()}, .clients = {client->get()}};
    EXPECT_TRUE(net.run_until([&] { return (*client)->connected(); }, 2.0)) << to_string((*client)->state());
}

// One row of the failure table. arrange changes the configs before the server is made, within is
// the limit in simulated seconds, and server_drop names the counter that must rise. It is empty
// where the row checks the client's state alone.
struct FailureCase {
    const char* name;
    ClientState expected;
    std::optional<Drop> server_drop;
    double within;
    std::function<void(ServerConfig&, TokenParams&)> arrange;
};

TEST(NetcodeConnect, each_failure_reaches_its_own_client_state) {
    const FailureCase cases[] = {
        {"expired token (server clock past the expiry; the client gives up after the token's 30 s)",
         ClientState::connect_token_expired, Drop::token_expired, 31.0,
         [](ServerConfig& s, TokenParams& t) {
             // Only the server's wall clock is moved 100 s ahead. The token lives 30 s, so the
             // server sees it as expired from the start, while the client counts its age on the
             // simulated clock.
             s.unix_clock = [] { return unix_seconds() + 100; };
             // A negative value turns the time-out off. With the usual 3 s the client would end in
             // connection_request_timed_out long before the token's 30 s had passed, and the
             // expected state would not be reached.
             t.timeout_seconds = -1;
         }},
        {"wrong protocol id", ClientState::connection_request_timed_out, Drop::bad_protocol_id, 3.5,
         [](ServerConfig& s, TokenParams&) { s.protocol_id = kProtocol + 1; }},
        {"wrong key", ClientState::connection_request_timed_out, Drop::token_decrypt_failed, 3.5,
         [](ServerConfig& s, TokenParams&) { s.private_key[0] ^= 1; }},
        {"server not named in the token", ClientState::connection_request_timed_out, Drop::server_not_listed, 3.5,
         [](ServerConfig& s, TokenParams&) {
             const auto port = free_port();
             s.bind = Address::loopback(port);
             s.public_address = Address::ipv4(127, 0, 0, 2, port);
         }},
        {"full server", ClientState::connection_denied, std::nullopt, 1.0,
         [](ServerConfig& s, TokenParams&) { s.max_clients = 1; }},
        {"token without servers", ClientState::invalid_connect_token, std::nullopt, 0.1,
         [](ServerConfig&, TokenParams&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig config;
        TokenParams params;
        // The base time-out for each case. The 3.5 s limits in the table are this plus half a
        // second of margin.
        params.timeout_seconds = 3;
        c.arrange(config, params);
        // Saved before config is moved into the server. Only the case with a fixed port has one
        // here; for the others it stays invalid and the server's own address is used.
        const Address bound = config.bind.port != 0 ? config.bind : Address{};
        auto server = udp_server(std::move(config));
        const Address target = bound.valid() ? bound : server->address();
        Stepper net;
        net.servers = {server.get()};

        std::unique_ptr<Client> occupant;
        // A server with a single slot gets an occupant first, so the client under test finds it
        // full.
        if (server->max_clients() == 1) {
            occupant = udp_client(params_for({server->address()}, 7), net.now);
            net.clients.push_back(occupant.get());
            ASSERT_TRUE(net.run_until([&] { return occupant->connected(); }, 1.0));
        }

        auto wanted = params_for({target}, 8);
        // Of the arranged token parameters only the time-out is carried over. A new case that
        // changes another token field needs a line here as well, or its change has no effect.
        wanted.timeout_seconds = params.timeout_seconds;
        std::unique_ptr<Client> client;
        // The token is made valid and then damaged by hand. Its server count follows the header
        // fields, the sealed private part and the time-out, at offset 1089. The list holds one
        // server, so clearing the low byte makes the count 0.
        if (c.expected == ClientState::invalid_connect_token) {
            auto token = *generate_connect_token(wanted);
            token[13 + 8 * 3 + 24 + 1024 + 4] = 0;  // server count
            ClientConfig cc;
            cc.bind = Address::loopback(0);
            client = std::move(Client::create(token, std::move(cc), net.now).value());
        } else {
            client = udp_client(wanted, net.now);
        }
        net.clients.push_back(client.get());
        ASSERT_TRUE(net.run_until([&] { return client->finished(); }, c.within)) << to_string(client->state());
        EXPECT_EQ(client->state(), c.expected) << to_string(client->state());
        if (c.server_drop) {
            // Not an exact count, because a client that gets no answer repeats its request and
            // each repeat is dropped again.
            EXPECT_GT(server->drops()[*c.server_drop], 0u);
        }
        if (occupant) {
            // Turning a newcomer away must not cost the client that already holds the slot.
            EXPECT_TRUE(occupant->connected());
        }
    }
}

TEST(NetcodeConnect, a_server_refusing_new_connections_denies_them_and_keeps_its_clients) {
    auto server = udp_server();
    Stepper net;
    net.servers = {server.get()};
    auto first = udp_client(params_for({server->address()}, 21), net.now);
    net.clients = {first.get()};
    ASSERT_TRUE(net.run_until([&] { return first->connected(); }, 1.0));

    // This closes the door to newcomers only. The server goes on serving the clients in its slots,
    // and those turned away get a denial instead of waiting for a time-out.
    server->set_accepting(false);
    auto refused = udp_client(params_for({server->address()}, 22), net.now);
    net.clients.push_back(refused.get());
    ASSERT_TRUE(net.run_until([&] { return refused->finished(); }, 1.0)) << to_string(refused->state());
    EXPECT_EQ(refused->state(), ClientState::connection_denied);
    EXPECT_TRUE(first->connected());

    server->set_accepting(true);
    auto later = udp_client(params_for({server->address()}, 23), net.now);
    net.clients.push_back(later.get());
    EXPECT_TRUE(net.run_until([&] { return later->connected(); }, 1.0)) << to_string(later->state());
    // Two are the first and the later client; the refused one took no slot.
    EXPECT_EQ(server->connected_count(), 2);
}

TEST(NetcodeConnect, silent_peers_time_out_on_both_sides) {
    auto server = udp_server();
    auto quiet = udp_client(params_for({server->address()}, 1), 1000.0);
    auto left = udp_client(params_for({server->address()}, 2), 1000.0);
    Stepper net{.servers = {server.get()}, .clients = {quiet.get(), left.get()}};
    ASSERT_TRUE(net.run_until([&] { return quiet->connected() && left->connected(); }, 1.0));
    // Clears the two connect events, so that the next event polled is the disconnect.
    while (server->poll_event()) {
    }

    // The quiet client stops updating: its slot is freed after 3 s, not before.
    net.clients = {left.get()};
    // The two waits bracket the 3 s time-out: both slots are still held after 2.5 s, and one must
    // be free by 3.5 s.
    net.run_until([] { return false; }, 2.5);
    EXPECT_EQ(server->connected_count(), 2);
    ASSERT_TRUE(net.run_until([&] { return server->connected_count() == 1; }, 1.0));
    auto event = server->poll_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ServerEvent::Kind::disconnected);
    EXPECT_EQ(event->client_id, 1u);
    EXPECT_EQ(event->reason, ServerEvent::Reason::timed_out);

    // The server goes away: the remaining client times out.
    net.servers.clear();
    // The stepper's list was emptied first because it holds a raw pointer to this server. The
    // state expected below is a time-out, not disconnected: the client learns of the loss only
    // from the silence.
    server.reset();
    ASSERT_TRUE(net.run_until([&] { return left->finished(); }, 3.5));
    EXPECT_EQ(left->state(), ClientState::connection_timed_out);
}

TEST(NetcodeConnect, client_moves_to_the_next_server_when_the_first_is_dead) {
    auto server = udp_server();
    // Holding the socket open keeps the port occupied, so requests to it vanish without an answer
    // instead of reaching some other program.
    auto dead = UdpSocket::open(Address::loopback(0));  // bound, never read
    ASSERT_TRUE(dead.ok());
    auto client = udp_client(params_for({(*dead)->local_address(), server->address()}, 5), 1000.0);
    Stepper net{.servers = {server.get()}, .clients = {client.get()}};
    // The limit covers the 3 s spent waiting on the dead server plus the handshake with the live
    // one.
    ASSERT_TRUE(net.run_until([&] { return client->connected(); }, 4.0)) << to_string(client->state());
    EXPECT_EQ(client->server_address(), server->address());
}

// ---- the in-memory network: single datagrams seen, lost and forged ------------------------

struct MemoryFixture : ::testing::Test {
    // Declared before the server and client because members are destroyed in reverse order: the
    // network then outlives both, whose transports are its endpoints.
    MemoryNetwork network;
    Address server_address = Address::loopback(40000);
    Address client_address = Address::loopback(40001);
    std::unique_ptr<Server> server;
    std::unique_ptr<Client> client;
    Stepper net;

    void SetUp() override {
        ServerConfig config;
        config.protocol_id = kProtocol;
        config.private_key = kKey;
        config.transport = network.endpoint(server_address);
        server = std::move(Server::create(std::move(config), net.now).value());
        client = make_client(client_address, 77);
        net.servers = {server.get()};
        net.clients = {client.get()};
    }

    // The new client is not added to the stepper. A test that wants it updated pushes it into
    // net.clients itself and removes it before destroying it.
    std::unique_ptr<Client> make_client(const Address& at, std::uint64_t id) {
        ClientConfig config;
        config.transport = network.endpoint(at);
        return std::move(Client::create(*generate_connect_token(params_for({server_address}, id)), std::move(config),
                                        net.now)
                             .value());
    }

    // The server holds the client in a slot, but the keep-alive that would tell the client was
    // lost: the client still answers the challenge.
    void reach_unconfirmed_slot() {
        // The wait ends right after the client's update, with its response already queued for the
        // server. Updating the server alone then fills the slot, and drop_all covers only that
        // update, so the keep-alive is lost but the response is not.
        ASSERT_TRUE(net.run_until([&] { return client->state() == ClientState::sending_connection_response; }, 1.0));
        network.drop_all = true;
        server->update(net.now);
        network.drop_all = false;
        ASSERT_EQ(server->connected_count(), 1);
        ASSERT_EQ(client->state(), ClientState::sending_connection_response);
    }

    void connect() {
        ASSERT_TRUE(net.run_until([&] { return client->connected(); }, 1.0));
        net.step();  // the client's first keep-alive confirms it
    }

    // This sees only what was sent while network.record was on. The low four bits of a packet's
    // first byte hold its type, so the mask removes the rest before comparing.
    std::vector<MemoryNetwork::Datagram> sent_by(const Address& from, PacketType type) const {
        std::vector<MemoryNetwork::Datagram> out;
        for (const auto& d : network.recorded)
            if (d.from == from && !d.bytes.empty() && (d.bytes[0] & 0x0F) == static_cast<int>(type)) out.push_back(d);
        return out;
    }
};

TEST_F(MemoryFixture, replayed_and_tampered_packets_are_dropped_and_counted) {
    connect();
    // Recording starts after the handshake, so the first payload found from the client is the one
    // sent next.
    network.record = true;
    ASSERT_TRUE(client->send_payload(bytes_of("once")));
    net.step();
    ASSERT_EQ(server->receive_payload(0), bytes_of("once"));
    const auto payload = sent_by(client_address, PacketType::payload).at(0).bytes;

    network.inject(client_address, server_address, payload);
    net.step();
    EXPECT_FALSE(server->receive_payload(0));
    EXPECT_EQ(server->drops()[Drop::replayed], 1u);

    // Tampered copies of a packet the server has not seen: each fails the seal, and none uses up
    // the sequence, so the untouched packet still goes through afterwards.
    network.drop_all = true;
    ASSERT_TRUE(client->send_payload(bytes_of("fresh")));
    network.drop_all = false;
    // A dropped datagram is still recorded, so the last entry is the packet the server never got.
    const auto fresh = network.recorded.back().bytes;
    // Each row flips bits in one byte of the packet. The sequence is still small enough for one
    // byte, which puts it at offset 1 and the body from offset 2. The prefix is covered by the
    // seal too, so turning the type from payload into keep-alive fails like the others.
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t flip;
    } tamperings[] = {{"prefix type", 0, 0x01}, {"sequence", 1, 0x80}, {"body", 3, 0x01}, {"tag", fresh.size() - 1, 0x10}};
    for (const auto& t : tamperings) {
        SCOPED_TRACE(t.name);
        Bytes forged = fresh;
        forged[t.at] ^= t.flip;
        // Taken anew for each row, so the check below proves that this one packet added exactly
        // one drop.
        const auto before = server->drops()[Drop::decrypt_failed];
        network.inject(client_address, server_address, forged);
        net.step();
        EXPECT_FALSE(server->receive_payload(0));
        EXPECT_EQ(server->drops()[Drop::decrypt_failed], before + 1);
    }
    network.inject(client_address, server_address, fresh);
    net.step();
    EXPECT_EQ(server->receive_payload(0), bytes_of("fresh"));

    // A server packet replayed at the client.
    ASSERT_TRUE(server->send_payload(0, bytes_of("down")));
    net.step();
    ASSERT_EQ(client->receive_payload(), bytes_of("down"));
    network.inject(server_address, client_address, sent_by(server_address, PacketType::payload).at(0).bytes);
    net.step();
    EXPECT_FALSE(client->receive_payload());
    EXPECT_EQ(client->drops()[Drop::replayed], 1u);

    // The same sealed packet from a stranger's address: no keys there.
    network.inject(Address::loopback(5), server_address, payload);
    net.step();
    // The server looks up keys by sender address, so a packet that is valid for the client is
    // worth nothing from another address.
    EXPECT_EQ(server->drops()[Drop::unknown_sender], 1u);
    EXPECT_TRUE(client->connected());
    EXPECT_EQ(server->connected_count(), 1);
}

TEST_F(MemoryFixture, a_connect_token_works_from_one_address_only) {
    network.record = true;
    // In this step the server runs before the client, so the request is sent but still unread when
    // the copy is queued behind it. Both are then handled in the next step, the real one first,
    // which ties the token to client_address.
    net.step();
    const auto request = sent_by(client_address, PacketType::connection_request).at(0).bytes;
    ASSERT_EQ(request.size(), kConnectionRequestBytes);
    // A copy from another address, queued behind the real request.
    network.inject(Address::loopback(6), server_address, request);
    connect();
    EXPECT_EQ(server->drops()[Drop::token_reused], 1u);
    for (const auto& d : network.recorded) EXPECT_NE(d.to, Address::loopback(6)) << "nothing answers the copy";

    // From the connected address itself the request is ignored as well.
    network.inject(client_address, server_address, request);
    net.step();
    EXPECT_EQ(server->drops()[Drop::already_connected], 1u);
    EXPECT_EQ(server->connected_count(), 1);
}

TEST_F(MemoryFixture, an_unconfirmed_client_gets_a_keep_alive_before_each_payload) {
    reach_unconfirmed_slot();
    network.record = true;
    // Until the client is confirmed, one send_payload puts two datagrams on the network. The
    // keep-alive must go first, because a client still answering the challenge throws payloads
    // away.
    ASSERT_TRUE(server->send_payload(0, bytes_of("first")));
    ASSERT_EQ(network.recorded.size(), 2u);
    EXPECT_EQ(network.recorded[0].bytes[0] & 0x0F, static_cast<int>(PacketType::keep_alive));
    EXPECT_EQ(network.recorded[1].bytes[0] & 0x0F, static_cast<int>(PacketType::payload));
    client->update(net.now);
    ASSERT_TRUE(client->connected());
    EXPECT_EQ(client->receive_payload(), bytes_of("first"));

    // Once the client has answered, payloads go alone.
    client->update(net.now + 0.2);
    // The client was updated first, so its keep-alive is already waiting here. A net.step() would
    // run the server before the client and leave the slot unconfirmed. The 0.2 s gives the client
    // time for a keep-alive to fall due.
    server->update(net.now + 0.2);
    network.recorded.clear();
    ASSERT_TRUE(server->send_payload(0, bytes_of("second")));
    EXPECT_EQ(network.recorded.size(), 1u);
}

TEST_F(MemoryFixture, payloads_that_arrive_before_the_keep_alive_are_discarded) {
    reach_unconfirmed_slot();
    network.record = true;
    network.drop_all = true;
    // Both datagrams are recorded but lost, which lets the test deliver them by hand in the wrong
    // order.
    ASSERT_TRUE(server->send_payload(0, bytes_of("early")));
    network.drop_all = false;
    ASSERT_EQ(network.recorded.size(), 2u);
    network.inject(server_address, client_address, network.recorded[1].bytes);  // the payload alone
    client->update(net.now);
    EXPECT_EQ(client->state(), ClientState::sending_connection_response);
    EXPECT_EQ(client->drops()[Drop::wrong_state], 1u);
    network.inject(server_address, client_address, network.recorded[0].bytes);  // then its keep-alive
    client->update(net.now);
    EXPECT_TRUE(client->connected());
    // The early payload was dropped, not held back, so connecting afterwards doesn't bring it up.
    EXPECT_FALSE(client->receive_payload());
}

TEST_F(MemoryFixture, disconnects_are_sent_redundantly_by_either_side) {
    auto second = make_client(Address::loopback(40003), 78);
    net.clients.push_back(second.get());
    connect();
    ASSERT_TRUE(net.run_until([&] { return second->connected(); }, 1.0));
    network.record = true;

    while (server->poll_event()) {
    }
    // All ten copies leave within the call, and the server's own event is ready without a step.
    // Repeating the packet makes up for datagrams that may be lost.
    server->disconnect(client->client_index());
    EXPECT_EQ(sent_by(server_address, PacketType::disconnect).size(), 10u);
    EXPECT_EQ(server->poll_event()->reason, ServerEvent::Reason::server_disconnected);
    net.step();
    EXPECT_EQ(client->state(), ClientState::disconnected);

    second->disconnect();
    EXPECT_EQ(sent_by(Address::loopback(40003), PacketType::disconnect).size(), 10u);
    net.step();
    EXPECT_EQ(server->connected_count(), 0);
    EXPECT_EQ(second->state(), ClientState::disconnected);
}

// A program that closes destroys its client without a word of its own: the goodbye still goes
// out, once, so the server frees the slot at once rather than after the time-out.
TEST_F(MemoryFixture, a_connected_client_that_goes_says_goodbye_once) {
    auto second = make_client(Address::loopback(40003), 78);
    net.clients.push_back(second.get());
    connect();
    ASSERT_TRUE(net.run_until([&] { return second->connected(); }, 1.0));
    while (server->poll_event()) {
    }
    network.record = true;
    // The second client was pushed last, so pop_back removes its pointer. This must come before
    // reset(), which destroys it.
    net.clients.pop_back();
    second.reset();
    EXPECT_EQ(sent_by(Address::loopback(40003), PacketType::disconnect).size(), 10u);
    net.step();
    const auto gone = server->poll_event();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->reason, ServerEvent::Reason::client_disconnected);
    EXPECT_EQ(server->connected_count(), 1);

    // One that already left says nothing more as it goes.
    client->disconnect();
    // Removes the packets disconnect() has just sent, so that anything found below could only come
    // from the destructor.
    network.recorded.clear();
    net.clients.clear();
    client.reset();
    EXPECT_TRUE(sent_by(client_address, PacketType::disconnect).empty());
}

TEST_F(MemoryFixture, a_handshake_lost_after_the_challenge_times_out_the_response) {
    ASSERT_TRUE(net.run_until([&] { return client->state() == ClientState::sending_connection_response; }, 1.0));
    // From here nothing gets through in either direction. Since the challenge has already arrived,
    // the client fails in the response phase, with a state of its own rather than
    // connection_request_timed_out.
    network.drop_all = true;
    ASSERT_TRUE(net.run_until([&] { return client->finished(); }, 3.5));
    EXPECT_EQ(client->state(), ClientState::connection_response_timed_out);
}

}  // namespace
}  // namespace net::netcode
