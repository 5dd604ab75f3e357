/*
 * Drives each link once a frame in two halves. The receive systems move payloads from the
 * transport into the link's Connection, then hand completed messages to the metadata, replication
 * or game-message code by channel. The send systems drain queued messages into the Connection, add
 * replication on the server and write packets to the transport. A link is open while its
 * connection pointer is set, and the Connected and Disconnected components tell the game about it.
 * Handling a message may end the link it came on, so code fetches Link again after calls that can
 * change the world.
 */
#include "net/layer.hpp"

#include "engine/log.hpp"
#include "net/metadata.hpp"
#include "net/prediction.hpp"
#include "net/replication.hpp"

namespace net {
namespace {

using engine::Entity;
using engine::World;

// Copies the entities out of the query first, because callers go on to open and end links, which
// adds and removes components on those same entities.
std::vector<Entity> links_of(World& w, bool client) {
    std::vector<Entity> out;
    if (client) {
        for (auto [e, l] : w.query<Entity, const Link, engine::With<ClientMarker>>()) out.push_back(e);
    } else {
        for (auto [e, l] : w.query<Entity, const Link, engine::With<ClientOf>>()) out.push_back(e);
    }
    return out;
}

// A client's world of a connection goes with it: the entities its replication made (with their
// control marker and prediction records), the map naming them, the clock kept with that server
// and the inputs filed under its ticks. A new connection, perhaps to a restarted server whose
// ticks and entity ids start again, builds its own.
void forget_connection(World& w, Entity e) {
    // Taken before the map is cleared, since the map is the only list of these entities used here.
    const std::vector<Entity> locals = w.get<Link>(e)->map.locals();
    w.get_mut<Link>(e)->map.clear();
    for (Entity local : locals)
        if (w.alive(local)) w.despawn(local);
    w.resource_mut<TimeSync>() = TimeSync{};
    w.resource_mut<RollbackRequest>() = RollbackRequest{};
    // A copy of the list, because every function in it receives the whole world for writing.
    const auto forgets = w.resource<PredictionSteps>().forget;
    for (auto forget : forgets) forget(w);
}

// A client entity that goes takes its replicated entities with it. (A server's links map none:
// its clients' entities are its own.)
void on_link_removed(engine::Trigger<engine::OnRemove<Link>> t, engine::Commands commands) {
    for (Entity local : t.value().map.locals()) commands.entity(local).despawn();
}

void open_connection(World& w, Entity e, Side side) {
    if (side == Side::Client) forget_connection(w, e);
    const Protocol& proto = w.resource<Protocol>();
    Link& link = *w.get_mut<Link>(e);
    // Replacing the Connection restarts sequence numbers, acks and channel state together, so
    // nothing half sent on an earlier link carries over.
    link.connection = std::make_unique<Connection>(proto.channel_configs());
    // Until the peer's Hello arrives this stays false, and flush holds replication back.
    link.metadata_checked = false;
    link.closing = false;
    (void)link.connection->send(kMetadataChannel, metadata::encode(metadata::Hello{proto.digests()}));
    for (const MessageKind& m : proto.messages) m.attach(w, e, side);
    w.remove<Disconnected>(e);
    w.insert(e, Connected{});
}

void handle_metadata(World& w, Entity e, ByteSpan bytes) {
    auto m = metadata::decode(bytes);
    if (!m) {
        ++w.resource_mut<LayerStats>().decode_errors;
        engine::log::warn("net", "dropped a metadata message: {}", m.error());
        return;
    }
    if (auto* refusal = std::get_if<metadata::Refusal>(&*m)) {
        engine::log::warn("net", "the peer refused the connection: {}", refusal->reason);
        // The peer has already decided, so nothing more needs sending and the link is not kept
        // open for a goodbye.
        return end_link(w, e, {DisconnectReason::Kind::ByPeer, refusal->reason});
    }
    Link& link = *w.get_mut<Link>(e);
    // Set even when the comparison below fails; in that case the closing flag, set by end_link, is
    // what keeps replication from starting.
    link.metadata_checked = true;
    auto mismatch = metadata::compare(w.resource<Protocol>().digests(), std::get<metadata::Hello>(*m).digests);
    if (!mismatch) return;
    engine::log::error("net", "{}", *mismatch);
    (void)link.connection->send(kMetadataChannel, metadata::encode(metadata::Refusal{*mismatch}));
    // Graceful, because resetting the connection now would throw away the Refusal queued just
    // above before any packet carried it.
    end_link(w, e, {DisconnectReason::Kind::LinkFailed, *mismatch}, true);
}

// Metadata and replication have channels of their own; a message on another channel starts with a
// u16 that indexes Protocol::messages, followed by the body.
void dispatch(World& w, Entity e, Side side, Delivered& d) {
    if (d.channel == kMetadataChannel) return handle_metadata(w, e, d.bytes);
    if (d.channel == kActionsChannel || d.channel == kUpdatesChannel) {
        if (side == Side::Server) {
            engine::log::warn("net", "dropped replication sent by a client");
            return;
        }
        auto r = replication::receive(w, e, d.channel, d.bytes, d.tick);
        if (!r) {
            ++w.resource_mut<LayerStats>().decode_errors;
            engine::log::warn("net", "dropped a replication message: {}", r.error());
        }
        return;
    }
    shared::wire::Reader reader(d.bytes);
    std::uint16_t number = reader.u16();
    const Protocol& proto = w.resource<Protocol>();
    // Covers both a message too short to hold the number and a number past the end: with 10 kinds,
    // 0 to 9 pass and 10 is dropped.
    if (reader.failed() || number >= proto.messages.size()) {
        ++w.resource_mut<LayerStats>().decode_errors;
        engine::log::warn("net", "dropped a message with an unknown number");
        return;
    }
    const MessageKind& kind = proto.messages[number];
    // The body begins after the bytes the reader consumed, and the link's map goes along so that
    // entity ids in it can be translated.
    auto r = kind.receive(w, e, ByteSpan(d.bytes).subspan(reader.used()), w.get<Link>(e)->map);
    auto& stats = w.resource_mut<LayerStats>();
    if (r) {
        stats.count(stats.received, number);
    } else {
        ++stats.decode_errors;
        engine::log::warn("net", "dropped a message: {}", r.error());
    }
}

// A payload the connection dropped: an unreadable one counts as a decode error; the first of
// each kind is logged (a peer sending rubbish must not flood the log).
void note_drop(World& w, const std::optional<Dropped>& dropped) {
    if (!dropped) return;
    auto& stats = w.resource_mut<LayerStats>();
    if (unreadable(dropped->kind)) ++stats.decode_errors;
    // One bit per kind, so Duplicate, with value 2, gives 1 << 2 = 4. The first duplicate sets
    // that bit and is logged; the next finds it set and returns. Unreadable packets were counted
    // above, before that return, so repeats still add to decode_errors.
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(dropped->kind));
    if (stats.drops_logged & bit) return;
    stats.drops_logged |= bit;
    if (unreadable(dropped->kind))
        engine::log::warn("net", "dropped a packet: {} (further ones of this kind are only counted)", dropped->detail);
    else
        engine::log::info("net", "dropped a packet: {} (further ones of this kind are not logged)", dropped->detail);
}

// Works in two stages: everything the connection has completed is moved into a local vector, then
// dispatched. The vector outlives the connection, which a handler may reset, and the Link
// reference is confined to the first stage so that no dispatch runs with it in use.
void receive_payloads(World& w, Entity e, Side side, Instant now) {
    std::vector<Delivered> delivered;
    {
        Link& link = *w.get_mut<Link>(e);
        if (!link.connection) return;
        // Releases the held payloads that are due by now; the rest wait for a later frame.
        if (link.incoming)
            while (auto p = link.incoming->pop(now)) note_drop(w, link.connection->receive(*p, now));
        delivered = link.connection->take_delivered();
        replication::on_acked(w, e, link.connection->take_acked());
    }
    for (Delivered& d : delivered) {
        // A Refusal, for example, resets the connection, and the messages behind it in the vector
        // are then discarded.
        if (!w.get<Link>(e) || !w.get<Link>(e)->connection) return;  // the link ended meanwhile
        dispatch(w, e, side, d);
    }
}

// Needs an open connection, which both callers check. With link conditions the payload only joins
// the queue here and reaches the connection when receive_payloads pops it.
void take_in(World& w, Link& link, Bytes payload, Instant now) {
    if (link.incoming)
        link.incoming->push(payload, now);
    else
        note_drop(w, link.connection->receive(payload, now));
}

void clear_receivers(World& w, Entity e) {
    for (const MessageKind& m : w.resource<Protocol>().messages) m.clear(w, e);
}

void client_receive(World& w) {
    Instant now = link_now(w);
    double seconds = std::chrono::duration<double>(now).count();
    for (Entity e : links_of(w, true)) {
        // Done before any of the checks below, so a link that is down has its receivers cleared
        // too.
        clear_receivers(w, e);
        Link* link = w.get_mut<Link>(e).operator->();
        if (!link->transport) continue;
        link->transport->update(seconds);
        auto state = link->transport->state();
        // The Disconnected test stops a link that was just ended from opening again while its
        // transport still reports Connected. The Connect observer removes that component to allow
        // a new attempt.
        if (state == ClientTransport::State::Connected && !link->connection && !w.get<Disconnected>(e)) {
            open_connection(w, e, Side::Client);
            // open_connection adds and removes components on this entity, so the earlier pointer
            // is not relied on afterwards.
            link = w.get_mut<Link>(e).operator->();
        }
        // The transport can stay Failed for many frames; Disconnected, inserted on either path
        // below, makes the failure reported once.
        if (state == ClientTransport::State::Failed && !w.get<Disconnected>(e)) {
            DisconnectReason reason{link->transport->closed_by_peer() ? DisconnectReason::Kind::ByPeer
                                                                      : DisconnectReason::Kind::LinkFailed,
                                    link->transport->failure()};
            if (link->connection) {
                // A link already closing over a mismatch reports that cause instead of the
                // transport failure that followed it.
                end_link(w, e, link->pending_reason.value_or(std::move(reason)));
            } else {
                // Refused or unanswered before the link came up: the game still hears of it.
                engine::log::info("net", "connection failed: {}", reason.text());
                w.insert(e, Disconnected{std::move(reason)});
            }
            continue;
        }
        if (!link->connection) continue;
        while (auto p = link->transport->receive()) take_in(w, *link, std::move(*p), now);
        receive_payloads(w, e, Side::Client, now);
    }
}

// Transport events are handled before payloads, so a client that connected this frame has its
// entity and connection by the time its first payloads are read.
void server_receive(World& w) {
    Instant now = link_now(w);
    auto* host = w.get_resource_mut<ServerHost>();
    if (!host || !host->transport) return;
    host->transport->update(std::chrono::duration<double>(now).count());
    for (const auto& ev : host->transport->take_events()) {
        if (ev.kind == ServerTransport::Event::Kind::Connected) {
            // Server links have no transport of their own: they share the one in ServerHost, and
            // end_link tells the two sides apart by this null pointer.
            Entity e = w.spawn(ClientOf{ev.client_id}, ClientUserData{ev.user_data}, Link(nullptr));
            w.get_resource_mut<ServerHost>()->links[ev.client_id] = e;
            open_connection(w, e, Side::Server);
            engine::log::info("net", "client {} connected", ev.client_id);
        } else if (auto it = host->links.find(ev.client_id); it != host->links.end()) {
            Entity e = it->second;
            // Only the id leaves the table. The entity stays, marked Disconnected below, for other
            // code to read.
            host->links.erase(it);
            if (w.alive(e) && !w.get<Disconnected>(e)) {
                // A link that was closing over a protocol mismatch keeps that reason.
                auto link = w.get_mut<Link>(e);
                DisconnectReason reason = link->pending_reason.value_or(DisconnectReason{DisconnectReason::Kind::ByPeer, ev.reason});
                // Done here without end_link, which would ask the transport to disconnect a client
                // it has just reported as gone.
                link->connection.reset();
                w.remove<Connected>(e);
                w.insert(e, Disconnected{std::move(reason)});
            }
            engine::log::info("net", "client {} disconnected: {}", ev.client_id, ev.reason);
        }
        host = w.get_resource_mut<ServerHost>();
    }
    // A copy, because ending a link during the loop erases its id from host->links, which would
    // invalidate the iterator.
    auto links = host->links;
    for (auto [id, e] : links) {
        for (const MessageKind& m : w.resource<Protocol>().messages) m.clear(w, e);
        Link* link = w.get_mut<Link>(e).operator->();
        if (!link->connection) continue;
        while (auto p = host->transport->receive(id)) take_in(w, *link, std::move(*p), now);
        receive_payloads(w, e, Side::Server, now);
    }
}

// Senders into the connection, replication (server), then packets out.
void flush(World& w, Entity e, Instant now, std::uint32_t tick, bool server) {
    const Protocol& proto = w.resource<Protocol>();
    // Messages are gathered here first and sent after the loop, so draining the senders is
    // separate from changing the connection.
    Framed framed;
    {
        const EntityMap& map = w.get<Link>(e)->map;
        auto& stats = w.resource_mut<LayerStats>();
        for (std::size_t n = 0; n < proto.messages.size(); ++n) {
            std::size_t before = framed.size();
            proto.messages[n].drain(w, e, map, static_cast<std::uint16_t>(n), framed);
            // The growth of the list is what this kind added: from 3 entries to 5 counts 2
            // messages for number n.
            if (framed.size() > before) stats.count(stats.sent, n, framed.size() - before);
        }
    }
    Link& link = *w.get_mut<Link>(e);
    for (auto& [channel, bytes] : framed) {
        auto r = link.connection->send(channel, bytes);
        // A message the connection rejects is logged and lost, and the ones after it still go.
        if (!r) engine::log::error("net", "cannot send a message: {}", r.error());
    }
    // Both flags matter: the first waits for the peer's Hello, the second holds after a mismatch,
    // when the Hello has been seen but the protocols differ.
    if (server && link.metadata_checked && !link.closing) replication::send(w, e, *w.get_mut<Link>(e)->connection, tick);
    Link& l = *w.get_mut<Link>(e);
    std::vector<Bytes> out;
    // Comes after messages and replication are queued, so both can leave in this frame's packets.
    l.connection->write_packets(now, tick, out);
    auto* host = w.get_resource_mut<ServerHost>();
    for (const Bytes& p : out) {
        if (server)
            host->transport->send(w.get<ClientOf>(e)->client_id, p);
        else
            l.transport->send(p);
    }
    // Tested after the packets are written, so a Refusal queued this frame gets a chance to leave
    // first. The link ends once no reliable message is unacknowledged, or when kClosingGrace has
    // passed with a peer that does not answer.
    if (l.closing && (l.connection->unacked() == 0 || now - l.closing_since >= kClosingGrace)) {
        DisconnectReason reason = l.pending_reason.value_or(DisconnectReason{});
        end_link(w, e, std::move(reason));
    }
}

void client_send(World& w) {
    Instant now = link_now(w);
    std::uint32_t tick = w.resource<SimTick>().value;
    for (Entity e : links_of(w, true))
        if (w.get<Link>(e)->connection) flush(w, e, now, tick, false);
}

void server_send(World& w) {
    if (!w.get_resource<ServerHost>()) return;
    // Runs once per pass, before the loop, so the links flushed below share one replication frame.
    replication::next_frame(w);
    Instant now = link_now(w);
    std::uint32_t tick = w.resource<SimTick>().value;
    for (Entity e : links_of(w, false))
        if (w.get<Link>(e)->connection) flush(w, e, now, tick, true);
}

void on_disconnect_request(engine::Trigger<Disconnect> t, engine::Commands commands) {
    // Queued because end_link needs the whole world, while an observer is given only commands.
    commands.queue([e = t.target()](World& w) { end_link(w, e, {DisconnectReason::Kind::UserRequested, {}}); });
}

void advance_tick(engine::ResMut<SimTick> tick, engine::Res<engine::FixedTime> fixed) {
    // Rollback runs past steps again, and those were counted the first time: replaying 5 steps at
    // tick 100 leaves the tick at 100.
    if (!fixed->rollback) ++tick->value;
}

}  // namespace

Link::Link(std::unique_ptr<ClientTransport> t, std::optional<LinkConditions> conditions) : transport(std::move(t)) {
    // Without conditions incoming stays empty, and take_in passes payloads straight to the
    // connection.
    if (conditions) incoming.emplace(*conditions, 0x5EED);
}
Link::Link(Link&&) noexcept = default;
Link& Link::operator=(Link&&) noexcept = default;
Link::~Link() = default;

Instant link_now(const World& world) { return world.resource<engine::Time>().elapsed; }

// Does nothing without a connection, so ending a link twice is harmless and the first reason
// stands. The graceful form only marks the link and records the reason; the connection keeps
// working until flush calls back here to finish.
void end_link(World& w, Entity e, DisconnectReason reason, bool graceful) {
    auto link = w.get_mut<Link>(e);
    if (!link || !link->connection) return;
    if (graceful) {
        link->closing = true;
        link->closing_since = link_now(w);
        link->pending_reason = std::move(reason);
        return;
    }
    link->connection.reset();
    link->closing = false;
    if (link->transport) {
        link->transport->disconnect();
    } else if (auto* host = w.get_resource_mut<ServerHost>(); host && w.get<ClientOf>(e)) {
        std::uint64_t id = w.get<ClientOf>(e)->client_id;
        // With the id gone, server_receive finds no entry if a disconnection event for it turns
        // up.
        host->links.erase(id);
        host->transport->disconnect(id);
        host->transport->take_events();  // our own disconnection needs no second report
    }
    engine::log::info("net", "connection ended: {}", reason.text());
    // Connected goes before Disconnected is added, so the entity does not carry both at once.
    w.remove<Connected>(e);
    w.insert(e, Disconnected{std::move(reason)});
}

void SharedPlugin::build(engine::App& app) const {
    app.init_resource<Protocol>().init_resource<SimTick>().init_resource<LayerStats>();
    // Read by the prediction and interpolation systems that component declarations add.
    app.init_resource<PredictionSettings>()
        .init_resource<PredictionStats>()
        .init_resource<TimeSync>()
        .init_resource<RollbackRequest>()
        .init_resource<PredictionSteps>();
    app.add_systems(engine::Schedule::PreStartup, [](engine::ResMut<Protocol> p) { p->started = true; });
    app.add_systems(engine::Schedule::FixedFirst, advance_tick);
}

void ClientPlugin::build(engine::App& app) const {
    // An app may hold both the client and the server plugin. Adding the shared part twice would
    // register advance_tick twice and move the tick two steps at a time.
    if (!app.has_plugin<SharedPlugin>()) app.add_plugins(SharedPlugin{});
    // Receiving before the game's update and sending after it lets a reply to a message leave in
    // the frame the message arrived.
    app.add_systems(engine::Schedule::PreUpdate, engine::SystemConfigs(client_receive).in_set(NetSet::Receive));
    app.add_systems(engine::Schedule::PostUpdate, engine::SystemConfigs(client_send).in_set(NetSet::Send));
    app.add_observer([](engine::Trigger<Connect> t, engine::Commands commands) {
        commands.queue([e = t.target()](World& w) {
            auto link = w.get_mut<Link>(e);
            if (!link || !link->transport) return;
            // Without this client_receive would see the old Disconnected and never open the new
            // connection.
            w.remove<Disconnected>(e);
            link->transport->connect();
        });
    });
    app.add_observer(on_disconnect_request);
    app.add_observer(on_link_removed);
}

void ServerPlugin::build(engine::App& app) const {
    if (!app.has_plugin<SharedPlugin>()) app.add_plugins(SharedPlugin{});
    app.add_systems(engine::Schedule::PreUpdate, engine::SystemConfigs(server_receive).in_set(NetSet::Receive));
    app.add_systems(engine::Schedule::PostUpdate, engine::SystemConfigs(server_send).in_set(NetSet::Send));
    // With both plugins present this observer is registered twice; the second call finds the
    // connection already gone and returns.
    app.add_observer(on_disconnect_request);
}

}  // namespace net
