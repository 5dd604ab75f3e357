// The layer's plugins. Where their systems run and why:
//   PreStartup      the protocol closes for registration
//   PreUpdate       receive: transports, conditioner, connection, then messages into receivers
//                   and replication into the world, so Update sees this frame's arrivals
//   FixedFirst      the simulation tick moves on (not while a rollback re-runs ticks)
//   PostUpdate      send: senders, inputs and replication into packets, after the game queued
//
// Client: spawn an entity with ClientMarker and a Link (named "Client" by the caller), then
// trigger Connect on it. Connected is added when the link is up (observe OnAdd<Connected>);
// Disconnected{reason} when it ends. MessageSender<M> / MessageReceiver<M> are on the entity
// for each message the client sends / receives.
//
// Server: insert a ServerHost with the transport. Each connecting client becomes an entity with
// ClientOf, Link, Connected and its senders and receivers; entities with Replicate are sent to
// every connected client.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/app.hpp"
#include "net/protocol.hpp"

namespace net {

// The layer's system sets: its receiving systems in PreUpdate, its sending ones in PostUpdate.
enum class NetSet : std::uint8_t { Receive, Send };

// The network tick, counted up once per fixed tick (not while a rollback replays ticks). Unlike
// the engine's own tick count, the client's is moved to keep pace with the server's.
struct SimTick {
    std::uint32_t value = 0;
};

// What this app's links carried: messages by number, received and sent, and what arrived but
// could not be read (a packet that did not parse or named no channel of ours, a metadata,
// replication or game message that did not decode, or an unknown message number). Counted for
// servers and tests; the layer itself only logs.
struct LayerStats {
    std::uint64_t decode_errors = 0;
    std::uint8_t drops_logged = 0;  // bit per net::DropKind: its first dropped packet was logged
    std::vector<std::uint64_t> received, sent;  // by message number
    void count(std::vector<std::uint64_t>& by_number, std::size_t number, std::uint64_t n = 1) {
        if (by_number.size() <= number) by_number.resize(number + 1);
        by_number[number] += n;
    }
};

struct ServerHost {
    std::shared_ptr<ServerTransport> transport;
    std::unordered_map<std::uint64_t, engine::Entity> links;
};

// The Protocol resource, the tick and the start of the registration's closing.
struct SharedPlugin {
    void build(engine::App& app) const;
};
struct ClientPlugin {
    void build(engine::App& app) const;
};
struct ServerPlugin {
    void build(engine::App& app) const;
};

// How long a link that refused the peer waits for its refusal to be acknowledged.
inline constexpr Duration kClosingGrace = std::chrono::seconds(1);

// The transport's clock for links: the app's elapsed time.
Instant link_now(const engine::World& world);

// Ends a link at once or, with `graceful`, after what it queued is acknowledged.
void end_link(engine::World& world, engine::Entity link, DisconnectReason reason, bool graceful = false);

}  // namespace net
