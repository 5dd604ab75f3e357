// The first exchange over the layer: the protocol check on the metadata channel, and the game's
// hello and welcome on its control channel.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "engine/log.hpp"
#include "shared/protocol/session.hpp"

using namespace net;
using net::testing::AppPair;

namespace {

// A one-field message that the tests register but do not send. It takes the number after the hello
// and the welcome.
struct Extra {
    std::uint32_t n = 0;
    friend constexpr auto wire_fields(const Extra*) { return std::tuple{&Extra::n}; }
};

// Message numbers follow the order of registration: the hello is 0, the welcome 1 and Extra 2. The
// counting test below indexes the statistics by these numbers and writes them into raw bytes, so
// keep the order.
void register_hello(engine::App& app) {
    register_channel<shared::ControlChannel>(app, "shared::ControlChannel", {});
    register_message<shared::ClientHello>(app, "shared::ClientHello", Direction::ClientToServer);
    register_message<shared::ServerWelcome>(app, "shared::ServerWelcome", Direction::ServerToClient);
    register_message<Extra>(app, "test::Extra", Direction::ServerToClient);
}
// The same types, names and directions as register_hello, with the first two messages exchanged.
// Number 0 would then mean a hello on one side and a welcome on the other, which the protocol
// check has to catch.
void register_swapped(engine::App& app) {
    register_channel<shared::ControlChannel>(app, "shared::ControlChannel", {});
    register_message<shared::ServerWelcome>(app, "shared::ServerWelcome", Direction::ServerToClient);
    register_message<shared::ClientHello>(app, "shared::ClientHello", Direction::ClientToServer);
    register_message<Extra>(app, "test::Extra", Direction::ServerToClient);
}

// The game server's answer to a hello: welcome on the same protocol, else its own number.
void answer_hellos(engine::App& server, std::uint32_t protocol) {
    // The system runs during later updates, after this function has returned, so it captures the
    // protocol number by value. Taking the hellos empties the receiver, and each one gets a single
    // answer on the link it came from.
    server.add_systems(engine::Schedule::Update,
                       [protocol](engine::Query<MessageReceiver<shared::ClientHello>, MessageSender<shared::ServerWelcome>> q) {
                           for (auto [in, out] : q)
                               for (const shared::ClientHello& h : in->take()) {
                                   shared::ServerWelcome w;
                                   if (h.protocol == protocol)
                                       w.value = shared::ServerWelcome::Welcome{"hello there"};
                                   else
                                       w.value = shared::ServerWelcome::UpdateRequired{protocol};
                                   out->send<shared::ControlChannel>(w);
                               }
                       });
}

// Sends a hello with protocol 37 and returns the server's answer. The result is empty if the link
// does not come up or no answer arrives within 600 frames, about ten seconds of fake time, so
// callers check it before reading the value.
std::optional<shared::ServerWelcome> hello_round_trip(std::uint32_t server_protocol) {
    AppPair pair(register_hello, register_hello);
    answer_hellos(pair.server, server_protocol);
    std::optional<shared::ServerWelcome> got;
    pair.client.add_systems(engine::Schedule::Update, [&](engine::Query<MessageReceiver<shared::ServerWelcome>> q) {
        for (auto r : q)
            for (auto& w : r->take()) got = w;
    });
    // The hello waits until the client has Connected, so a failure of the connection itself is
    // told apart from a wrong answer by returning early.
    if (!pair.step_until([&] { return pair.client.world().get<Connected>(pair.client_entity) != nullptr; })) return {};
    pair.client.world().get_mut<MessageSender<shared::ClientHello>>(pair.client_entity)->send<shared::ControlChannel>({37});
    pair.step_until([&] { return got.has_value(); });
    return got;
}

}  // namespace

TEST(LayerHandshake, ClientHelloOfTheSameProtocolIsAnsweredWithAWelcome) {
    auto got = hello_round_trip(37);
    ASSERT_TRUE(got);
    auto* w = std::get_if<shared::ServerWelcome::Welcome>(&got->value);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->text, "hello there");
}

// The client still says 37 and the server expects 38, so the answer must carry 38, the number the
// client would need, and not echo the one it sent.
TEST(LayerHandshake, AServerOfAnotherProtocolAnswersWithItsOwnNumber) {
    auto got = hello_round_trip(38);
    ASSERT_TRUE(got);
    auto* w = std::get_if<shared::ServerWelcome::UpdateRequired>(&got->value);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->protocol, 38u);
}

TEST(LayerHandshake, ASwappedRegistrationPairIsReportedAsAMismatchOnBothSides) {
    AppPair pair(register_hello, register_swapped);
    engine::Entity server_link;
    // The server's link entity does not exist at first, so it is looked up before each frame until
    // found and then kept. Later checks do not depend on ServerHost still listing a link that has
    // ended.
    auto both_ended = [&] {
        if (!server_link) server_link = pair.server_link();
        return server_link && pair.server.world().get<Disconnected>(server_link) &&
               pair.client.world().get<Disconnected>(pair.client_entity);
    };
    ASSERT_TRUE(pair.step_until(both_ended));
    // The wait above held, so both Disconnected components exist and can be dereferenced.
    auto client_reason = pair.client.world().get<Disconnected>(pair.client_entity)->reason;
    auto server_reason = pair.server.world().get<Disconnected>(server_link)->reason;
    EXPECT_NE(client_reason.text().find("protocol mismatch: the message list differs"), std::string::npos)
        << client_reason.text();
    EXPECT_NE(server_reason.text().find("protocol mismatch: the message list differs"), std::string::npos)
        << server_reason.text();
    EXPECT_EQ(client_reason.text().find("component"), std::string::npos);  // only the message list differs
}

TEST(LayerHandshake, MatchingRegistrationsStayConnected) {
    AppPair pair(register_hello, register_hello);
    // A fixed run of 120 frames, two seconds of fake time, instead of stopping at Connected, so
    // that a mismatch reported a little later would still be seen.
    pair.step(120);
    EXPECT_TRUE(pair.client.world().get<Connected>(pair.client_entity));
    EXPECT_FALSE(pair.client.world().get<Disconnected>(pair.client_entity));
    EXPECT_TRUE(pair.server.world().get<Connected>(pair.server_link()));
}

TEST(LayerHandshake, DisconnectReasonsReadAsTheStatusLineShowsThem) {
    using K = DisconnectReason::Kind;
    struct Case {
        DisconnectReason reason;
        const char* text;
    } cases[] = {
        {{K::Unknown, ""}, "Unknown"},
        {{K::LinkFailed, "timed out"}, "Link failed: timed out"},
        {{K::UserRequested, ""}, "User requested"},
        {{K::UserRequested, "quit"}, "User requested: quit"},
        {{K::ByPeer, ""}, "Disconnected by peer"},
        {{K::ByPeer, "kicked"}, "Disconnected by peer: kicked"},
        {{K::TransportError, "socket closed"}, "Transport error: socket closed"},
    };
    // The kind supplies the leading words, and the detail follows after a colon when it is not
    // empty, so an empty detail must leave no trailing colon.
    for (const Case& c : cases) EXPECT_EQ(c.reason.text(), c.text);
}

// The side that triggers Disconnect records UserRequested and the other records ByPeer. Each case
// builds a new pair because the previous one has ended its connection.
TEST(LayerHandshake, EachSideSeesWhoEndedTheConnection) {
    struct Case {
        bool server_ends;
        DisconnectReason::Kind client_sees, server_sees;
    } cases[] = {
        {true, DisconnectReason::Kind::ByPeer, DisconnectReason::Kind::UserRequested},
        {false, DisconnectReason::Kind::UserRequested, DisconnectReason::Kind::ByPeer},
    };
    for (const Case& c : cases) {
        AppPair pair(register_hello, register_hello);
        ASSERT_TRUE(pair.step_until([&] { return pair.client.world().get<Connected>(pair.client_entity) != nullptr; }));
        // Taken while the link is up, since the entity is needed after the disconnect to read the
        // server's reason.
        engine::Entity server_link = pair.server_link();
        if (c.server_ends)
            pair.server.world().trigger(Disconnect{}, server_link);
        else
            pair.client.world().trigger(Disconnect{}, pair.client_entity);
        ASSERT_TRUE(pair.step_until([&] {
            return pair.client.world().get<Disconnected>(pair.client_entity) && pair.server.world().get<Disconnected>(server_link);
        }));
        EXPECT_EQ(pair.client.world().get<Disconnected>(pair.client_entity)->reason.kind, c.client_sees);
        EXPECT_EQ(pair.server.world().get<Disconnected>(server_link)->reason.kind, c.server_sees);
        EXPECT_FALSE(pair.client.world().get<Connected>(pair.client_entity));
    }
}

// The first raw message has number 0 and then a value of five seven-bit groups, 35 bits, too wide
// for a u32. The second is number 0x63, which is 99, while the registered numbers end at 2. Both
// arrive in sound packets and fail only when the message is decoded.
TEST(LayerHandshake, MessagesAreCountedByNumberAndUnreadableOnesAsDecodeErrors) {
    AppPair pair(register_hello, register_hello);
    answer_hellos(pair.server, 37);
    ASSERT_TRUE(pair.step_until([&] { return pair.client.world().get<Connected>(pair.client_entity) != nullptr; }));
    pair.client.world().get_mut<MessageSender<shared::ClientHello>>(pair.client_entity)->send<shared::ControlChannel>({37});
    // Straight onto the control channel: a hello whose bool-free u32 runs past its width, and a
    // message number nobody registered.
    Connection& raw = *pair.client.world().get_mut<Link>(pair.client_entity)->connection;
    (void)raw.send(3, Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    (void)raw.send(3, Bytes{0x63});
    // These are references, so the wait below sees the counts change as the apps step.
    const LayerStats& server = pair.server.world().resource<LayerStats>();
    const LayerStats& client = pair.client.world().resource<LayerStats>();
    // The size is checked first because index 1 may not exist until a welcome has been counted.
    // The ten further frames give the two raw messages time to reach the server as well.
    ASSERT_TRUE(pair.step_until([&] { return client.received.size() > 1 && client.received[1] == 1; }));
    pair.step(10);
    EXPECT_EQ(server.received.at(0), 1u);  // the good hello
    EXPECT_EQ(server.sent.at(1), 1u);      // its welcome
    // The raw sends bypass MessageSender, so the client counts one sent hello although three
    // messages went out.
    EXPECT_EQ(client.sent.at(0), 1u);
    EXPECT_EQ(server.decode_errors, 2u);
    EXPECT_EQ(client.decode_errors, 0u);
}

// Packets that do not parse, or name a channel nobody has, are counted as decode errors and the
// first of each kind is logged once; a duplicate is readable, so only logged.
TEST(LayerHandshake, UnreadablePacketsAreCountedAsDecodeErrorsAndTheFirstOfEachKindLogged) {
    AppPair pair(register_hello, register_hello);
    ASSERT_TRUE(pair.step_until([&] { return pair.server_link() && pair.client.world().get<Connected>(pair.client_entity); }));
    std::vector<std::string> lines;
    // The sink holds a reference to the local lines, so it is replaced before the test returns. It
    // keeps just the dropped packet lines of the net target.
    engine::log::set_sink([&](engine::log::Level, std::string_view target, std::string_view message) {
        if (target == "net" && message.find("dropped a packet") != std::string_view::npos) lines.emplace_back(message);
    });
    Link& link = *pair.client.world().get_mut<Link>(pair.client_entity);
    // A packet the client really sent, kept to replay and to bend into the other kinds.
    std::vector<Bytes> sent;
    (void)link.connection->send(3, Bytes{0x00, 0x25});
    // Writing the packet here puts it in the test's own list instead of on the transport, so the
    // test decides when and how often it is sent. Its message is hello number 0 with protocol 37,
    // which is 0x25.
    link.connection->write_packets(link_now(pair.client.world()), 0, sent);
    ASSERT_EQ(sent.size(), 1u);
    Bytes unknown_channel = sent[0];
    // The handshake has already used some sequences, so the test flips a bit instead of setting a
    // fixed value: 5 would become 69. With the sequence unchanged the packet would repeat that of
    // sent[0].
    unknown_channel[0] ^= 0x40;                    // a fresh sequence
    unknown_channel[kHeaderSize] = 40;             // a channel the layer does not have
    const Bytes cut(sent[0].begin(), sent[0].begin() + 3);  // shorter than a header
    // Of the eight packets one is good, three are duplicates, two are cut and two name channel 40.
    // The second copy of the unknown channel packet is still counted as that and not as a
    // duplicate, which gives four decode errors.
    for (int round = 0; round < 2; ++round)
        for (const Bytes& p : {sent[0], cut, unknown_channel, sent[0]}) link.transport->send(p);
    pair.step(3);
    engine::log::set_sink({});

    EXPECT_EQ(pair.server.world().resource<LayerStats>().decode_errors, 4u) << "two cut, two on no channel";
    // The lines come in the order of the first round: cut, unknown channel, duplicate. The second
    // round adds none.
    ASSERT_EQ(lines.size(), 3u) << "one line a kind";
    EXPECT_NE(lines[0].find("bad packet"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("no channel 40"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("duplicate packet"), std::string::npos) << lines[2];
    EXPECT_TRUE(pair.server.world().get<Connected>(pair.server_link())) << "the link lives on";
}

namespace {

// A link turned down before it came up still ends with Disconnected, and its transport says it
// was refused, not lost: the game's reconnection tells the two apart.
TEST(LayerHandshake, ARefusedLinkIsReportedDisconnected) {
    AppPair pair(register_hello, register_hello);
    // Set before the first step, so the limit is in place when the second client asks to join.
    pair.hub->max_clients = 1;  // the pair's own client holds the one slot
    engine::Entity late = pair.client.world().spawn(ClientMarker{}, Link(pair.hub->client(2)));
    pair.client.world().trigger(Connect{}, late);
    pair.step(2);
    const Disconnected* d = pair.client.world().get<Disconnected>(late);
    ASSERT_TRUE(d);
    // The whole reason is compared, kind and detail: a refusal counts as LinkFailed with the
    // server's own text, and refused() on the transport is what separates it from a lost link.
    EXPECT_EQ(d->reason, (DisconnectReason{DisconnectReason::Kind::LinkFailed, "the server is full"}));
    EXPECT_TRUE(pair.client.world().get<Link>(late)->transport->refused());
    EXPECT_FALSE(pair.client.world().get<Connected>(late));
    // Turning the second client away must not disturb the first, which lives in the same client
    // app.
    EXPECT_TRUE(pair.client.world().get<Connected>(pair.client_entity));
}

}  // namespace
