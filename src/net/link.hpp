// The components of a link entity: the client's "Client" entity, or on a server one entity per
// connected client. The layer's systems move payloads between the link's transport and its
// connection, and messages between the connection and the per-message senders and receivers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/entity.hpp"
#include "net/conditioner.hpp"
#include "net/connection.hpp"
#include "net/entity_map.hpp"
#include "net/transport.hpp"

namespace net {

// Why a connection ended, shown as "Unknown", "Link failed: {}", "User requested",
// "User requested: {}", "Disconnected by peer", "Disconnected by peer: {}" or
// "Transport error: {}".
struct DisconnectReason {
    enum class Kind : std::uint8_t { Unknown, LinkFailed, UserRequested, ByPeer, TransportError };
    Kind kind = Kind::Unknown;
    std::string detail;
    std::string text() const;
    bool operator==(const DisconnectReason&) const = default;
};

// Marks the client entity; the layer's client systems drive only entities that carry it.
struct ClientMarker {};
// Marks a server's entity for one connected client.
struct ClientOf {
    std::uint64_t client_id = 0;
};
// Beside ClientOf on a server's client entity: the user data its connect token carried, which
// the backend that issued the token wrote for the game server (empty where the transport has none).
struct ClientUserData {
    std::vector<std::uint8_t> bytes;
};
// Present while the link is connected (added when the connection is made: observers of its
// addition see each new connection).
struct Connected {};
// Added when the link ends, with the reason.
struct Disconnected {
    DisconnectReason reason;
};
// Trigger on a client entity to start connecting.
struct Connect {};
// Trigger on a link entity to end the connection.
struct Disconnect {};

// The state of one link.
struct Link {
    explicit Link(std::unique_ptr<ClientTransport> t, std::optional<LinkConditions> incoming = std::nullopt);
    Link(Link&&) noexcept;
    Link& operator=(Link&&) noexcept;
    ~Link();

    std::unique_ptr<ClientTransport> transport;  // client side; a server's links share its transport
    std::optional<Conditioner> incoming;         // simulated conditions on what arrives
    std::unique_ptr<Connection> connection;      // made when the transport connects
    EntityMap map;
    bool metadata_checked = false;
    bool closing = false;                        // ends once what is queued was acknowledged
    Instant closing_since{};
    std::optional<DisconnectReason> pending_reason;
};

// Messages of type M queued on a link entity, each with the type key of its channel.
template <class M>
struct MessageSender {
    std::vector<std::pair<std::uint32_t, M>> queued;
    template <class Channel>
    void send(M message) {
        queued.emplace_back(engine::type_key<Channel>(), std::move(message));
    }
};

// Messages of type M that arrived on a link entity this frame, in arrival order.
template <class M>
struct MessageReceiver {
    std::vector<M> received;
    std::vector<M> take() { return std::exchange(received, {}); }
};

}  // namespace net
