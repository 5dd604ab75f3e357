// The game's protocol on the layer: the registration order, and a client and a server speaking
// it over netcode on 127.0.0.1.
#include <gtest/gtest.h>

#include <thread>

#include "net/netcode_link.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/registry.hpp"

using namespace net;

TEST(LayerProtocol, RegistersEveryKindInTheFixedOrderAndInsertsTheGameData) {
    engine::App app;
    app.add_plugins(ClientPlugin{}, PredictionPlugin{}, shared::ProtocolPlugin{});
    const Protocol& p = app.world().resource<Protocol>();
    ASSERT_EQ(p.messages.size(), 56u);  // 55 and the layer's input message
    ASSERT_EQ(p.components.size(), 21u);
    ASSERT_EQ(p.channels.size(), 5u);
    EXPECT_EQ(p.channels[3].name, "shared::ControlChannel");
    EXPECT_EQ(p.channels[3].config.mode, Mode::OrderedReliable);
    EXPECT_EQ(p.channels[4].name, "net::InputChannel");
    EXPECT_EQ(p.channels[4].config.mode, Mode::UnorderedUnreliable);
    // The samples sit near both ends of the table so that a shift shows. A kind inserted after
    // number 2 moves BuildHit from 55 to 56, and messages[55] then has another name.
    struct Case {
        std::size_t number;
        const char* name;
    } messages[] = {{0, "shared::ClientHello"},
                    {2, "shared::WorldTime"},
                    {3, "net::InputMessage<shared::MoveInput>"},
                    {4, "shared::stats::StatAction"},
                    {55, "shared::housing::BuildHit"}};
    for (const Case& c : messages) EXPECT_EQ(p.messages[c.number].name, c.name);
    EXPECT_TRUE(p.messages[3].mapped);
    EXPECT_EQ(p.messages[3].direction, Direction::ClientToServer);
    // Three kinds with one encoder keep three numbers.
    EXPECT_NE(p.message_of(engine::type_key<shared::ClientHello>()), p.message_of(engine::type_key<shared::craft::Gather>()));
    EXPECT_EQ(p.components[0].name, "shared::PlayerId");
    EXPECT_EQ(p.components[20].name, "shared::housing::Plot");
    // The flags are compared for each component, including those that should have none, so one
    // that gains a flag by mistake fails under its own name. Position is predicted and
    // interpolated, Facing only predicted.
    for (const ComponentRule& c : p.components) {
        bool position = c.name == "shared::Position", facing = c.name == "shared::Facing";
        EXPECT_EQ(c.predicted, position || facing) << c.name;
        EXPECT_EQ(c.interpolated, position) << c.name;
        EXPECT_EQ(c.marker, c.name == "shared::GmTag" || c.name == "shared::NpcTag" || c.name == "shared::pvp::PvpFlag")
            << c.name;
    }
    EXPECT_TRUE(app.world().get_resource<shared::housing::HouseDb>());
    EXPECT_TRUE(app.world().get_resource<shared::balance::Balance>());
    EXPECT_TRUE(app.world().get_resource<shared::items::ItemDb>());
    EXPECT_TRUE(app.world().get_resource<shared::stats::PerkDb>());
    EXPECT_TRUE(app.world().get_resource<shared::world::WorldMap>());
    EXPECT_TRUE(app.world().get_resource<shared::world::CollisionMap>());
}

TEST(LayerProtocol, ClientAndServerSpeakTheProtocolOverNetcodeOnLoopback) {
    // Both ends need the same protocol id and private key. The server's config and the client's
    // ManualAuth below take these two values, and a mismatch in either would leave the client's
    // request refused.
    const std::uint64_t protocol_id = netcode::protocol_id_from_name("tovel_mm");
    const netcode::Key key = netcode::random_key();
    netcode::ServerConfig config;
    config.protocol_id = protocol_id;
    config.private_key = key;
    auto nc_server = netcode::Server::create(std::move(config), 0.0);
    ASSERT_TRUE(nc_server) << nc_server.error();
    // Read here because nc_server gives the server away to ServerHost further down, while the
    // client still needs the address for its token.
    Address server_address = (*nc_server)->address();

    engine::App server, client;
    // Both apps get the same fixed step of 16667 us, about 1/60 s, so simulated time doesn't
    // depend on how fast the loop below runs.
    for (engine::App* app : {&server, &client})
        app->world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    server.add_plugins(ServerPlugin{});
    // The client calls the same function below. Numbers follow registration order, so sharing it
    // is what makes both ends read a number as the same kind.
    shared::register_protocol(server);
    server.insert_resource(ServerHost{make_netcode_server(std::move(*nc_server)), {}});
    client.add_plugins(ClientPlugin{}, PredictionPlugin{});
    shared::register_protocol(client);

    auto transport = make_netcode_client(ManualAuth{server_address, 77, key, protocol_id}, {}, 0.0);
    ASSERT_TRUE(transport) << transport.error();
    engine::Entity me = client.world().spawn(ClientMarker{}, Link(std::move(*transport)));
    client.world().trigger(Connect{}, me);

    // The answer leaves through the sender on the entity whose receiver held the hello. Version 37
    // gets a Welcome, any other gets UpdateRequired{37}. The decltype makes the first branch the
    // variant itself, which gives the conditional one type for both branches.
    server.add_systems(engine::Schedule::Update,
                       [](engine::Query<MessageReceiver<shared::ClientHello>, MessageSender<shared::ServerWelcome>> q) {
                           for (auto [in, out] : q)
                               for (const auto& h : in->take())
                                   out->send<shared::ControlChannel>(
                                       {h.protocol == 37 ? decltype(shared::ServerWelcome::value){shared::ServerWelcome::Welcome{"hi"}}
                                                         : shared::ServerWelcome::UpdateRequired{37}});
                       });
    std::optional<shared::ServerWelcome> welcome;
    client.add_systems(engine::Schedule::Update, [&](engine::Query<MessageReceiver<shared::ServerWelcome>> q) {
        for (auto r : q)
            for (auto& w : r->take()) welcome = w;
    });
    // The hello waits for Connected, which needs a finished handshake. Connect was triggered
    // above, but neither app has been updated yet, so the observer is still in time.
    client.add_observer([](engine::Trigger<engine::OnAdd<Connected>> t,
                           engine::Query<MessageSender<shared::ClientHello>> senders) {
        if (auto s = senders.get(t.target())) (*s)->send<shared::ControlChannel>(shared::ClientHello{37});
    });

    bool spawned = false;
    std::optional<engine::Entity> copy;
    // The loop ends once both the welcome and the replicated entity have arrived. At the most it
    // covers 2000 steps of 16.667 ms, about 33 simulated seconds.
    for (int frame = 0; frame < 2000 && !(welcome && copy); ++frame) {
        client.update();
        server.update();
        // The entity is spawned once, after the server holds a link. The flag keeps later frames
        // from adding more, so the client's query below can match a single copy.
        if (!spawned && !server.world().resource<ServerHost>().links.empty()) {
            server.world().spawn(Replicate{}, shared::Position{5, 6}, shared::NpcTag{});
            spawned = true;
        }
        for (auto [e, pos] : client.world().query<engine::Entity, const shared::Position, engine::With<shared::NpcTag>>()) copy = e;
        // The datagrams cross a real socket, so the loop yields a little real time between frames.
        // Without it the simulated time-outs could run out before the packets arrive.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Checked before the welcome, so that a broken connection reports its reason instead of a bare
    // missing reply. The streamed text is evaluated only on failure, when Disconnected exists.
    ASSERT_FALSE(client.world().get<Disconnected>(me)) << client.world().get<Disconnected>(me)->reason.text();
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(std::holds_alternative<shared::ServerWelcome::Welcome>(welcome->value));
    ASSERT_TRUE(copy);
    EXPECT_EQ(*client.world().get<shared::Position>(*copy), (shared::Position{5, 6}));
    EXPECT_TRUE(client.world().get<Replicated>(*copy));
}
