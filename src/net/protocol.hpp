// The protocol a layer speaks: channels, messages and replicated components, each numbered in
// registration order (messages with 16-bit numbers). Both peers must register the same kinds
// under the same full names in the same order; at connect each side sends digests of its three
// lists on the metadata channel and a mismatch ends the connection with a reason naming the
// lists that differ (metadata.hpp).
//
// The layer registers its own kinds first: the metadata channel, the replication channels and
// the replication rules of its markers. Registration is fatal once the app has started.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.hpp"
#include "engine/log.hpp"
#include "net/connection.hpp"
#include "net/entity_map.hpp"
#include "net/link.hpp"
#include "shared/protocol/wire.hpp"

namespace net {

enum class Side : std::uint8_t { Client, Server };
enum class Direction : std::uint8_t { Both, ClientToServer, ServerToClient };

// Channels the layer registers before any of the app's.
inline constexpr std::uint8_t kMetadataChannel = 0;
inline constexpr std::uint8_t kActionsChannel = 1;  // replication: spawn, insert, remove, despawn
inline constexpr std::uint8_t kUpdatesChannel = 2;  // replication: changed values, acknowledged

struct ChannelKind {
    std::string name;
    std::uint32_t key = 0;
    ChannelConfig config;
};

using Framed = std::vector<std::pair<std::uint8_t, Bytes>>;  // channel, framed message

struct MessageKind {
    std::string name;
    std::uint32_t key = 0;
    Direction direction = Direction::Both;
    bool mapped = false;
    // Decodes a message and appends it to the link's receiver; fails on bad bytes or when this
    // side does not receive the kind.
    base::Status (*receive)(engine::World&, engine::Entity link, ByteSpan, const EntityMap&) = nullptr;
    // Encodes and empties the link's sender, framing each message with `number`.
    void (*drain)(engine::World&, engine::Entity link, const EntityMap&, std::uint16_t number, Framed&) = nullptr;
    void (*attach)(engine::World&, engine::Entity link, Side) = nullptr;
    void (*clear)(engine::World&, engine::Entity link) = nullptr;
};

struct ComponentRule {
    std::string name;
    std::uint32_t key = 0;
    bool marker = false;
    float priority = 1.0f;
    bool predicted = false;
    bool interpolated = false;
    // false when the entity lacks the component
    bool (*encode)(const engine::World&, engine::Entity, Bytes&) = nullptr;
    // Decodes a value stamped with the server tick and puts it where it belongs: the component
    // itself, or the prediction or interpolation record of a predicted or interpolated entity.
    base::Status (*apply)(engine::World&, engine::Entity, ByteSpan, std::uint32_t tick) = nullptr;
    base::Status (*discard)(ByteSpan) = nullptr;
    void (*remove)(engine::World&, engine::Entity) = nullptr;
    bool (*has)(const engine::World&, engine::Entity) = nullptr;
};

struct Digests {
    std::array<std::uint8_t, 32> messages{}, components{}, channels{};
    bool operator==(const Digests&) const = default;
};

// A resource of every app that uses the layer.
class Protocol {
public:
    Protocol();
    std::vector<ChannelKind> channels;
    std::vector<MessageKind> messages;
    std::vector<ComponentRule> components;
    bool started = false;

    std::optional<std::uint8_t> channel_of(std::uint32_t key) const;
    std::optional<std::uint16_t> message_of(std::uint32_t key) const;
    const ComponentRule* component_of(std::uint32_t key) const;
    std::optional<std::uint16_t> component_number(std::uint32_t key) const;
    std::vector<ChannelConfig> channel_configs() const;
    Digests digests() const;

    // Fatal when registering after start or registering `key` twice in `kind`.
    void check_open(std::string_view what, std::string_view name) const;

private:
    // Number by type key, built on first use after start (lookups sit on the replication path).
    mutable std::vector<std::int32_t> component_numbers_;
};

namespace detail {

template <class M>
base::Status receive_message(engine::World& w, engine::Entity link, ByteSpan bytes, const EntityMap& map, bool mapped) {
    auto r = w.get_mut<MessageReceiver<M>>(link);
    if (!r) return base::error(std::string(engine::type_name<M>()) + " is not received on this side");
    auto decoded = mapped ? shared::wire::decode_mapped<M>(bytes, [&](shared::wire::Entity e) { return map.receive(e); })
                          : shared::wire::decode<M>(bytes);
    if (!decoded)
        return base::error(std::string(engine::type_name<M>()) + ": " + std::string(shared::wire::describe(decoded.error)));
    r->received.push_back(std::move(decoded.value));
    return {};
}

}  // namespace detail

// Registers a channel type under its full name.
template <class Ch>
void register_channel(engine::App& app, std::string_view name, ChannelConfig config) {
    Protocol& p = app.world().resource_mut<Protocol>();
    p.check_open("channel", name);
    if (p.channels.size() == kMaxChannels) engine::fatal("too many channels");
    p.channels.push_back({std::string(name), engine::type_key<Ch>(), config});
}

// Registers a message type under its full name; `mapped`: its entity fields are translated.
template <class M>
void register_message(engine::App& app, std::string_view name, Direction direction, bool mapped = false) {
    Protocol& p = app.world().resource_mut<Protocol>();
    p.check_open("message", name);
    if (p.messages.size() == 0xFFFF) engine::fatal("too many messages");
    MessageKind k;
    k.name = name;
    k.key = engine::type_key<M>();
    k.direction = direction;
    k.mapped = mapped;
    k.receive = mapped ? +[](engine::World& w, engine::Entity l, ByteSpan b, const EntityMap& m) {
        return detail::receive_message<M>(w, l, b, m, true);
    }
                       : +[](engine::World& w, engine::Entity l, ByteSpan b, const EntityMap& m) {
                             return detail::receive_message<M>(w, l, b, m, false);
                         };
    k.drain = +[](engine::World& w, engine::Entity link, const EntityMap& map, std::uint16_t number, Framed& out) {
        auto s = w.get_mut<MessageSender<M>>(link);
        if (!s || s->queued.empty()) return;
        const Protocol& proto = w.resource<Protocol>();
        bool is_mapped = proto.messages[number].mapped;
        for (auto& [channel_key, message] : s->queued) {
            auto channel = proto.channel_of(channel_key);
            if (!channel) {
                engine::log::error("net", "{} queued on a channel that is not registered", engine::type_name<M>());
                continue;
            }
            Bytes bytes;
            shared::wire::Writer(bytes).varint(number);
            if (is_mapped)
                shared::wire::encode_mapped(message, [&](shared::wire::Entity e) { return map.send(e); }, bytes);
            else
                shared::wire::encode(message, bytes);
            out.emplace_back(*channel, std::move(bytes));
        }
        s->queued.clear();
    };
    k.attach = +[](engine::World& w, engine::Entity link, Side side) {
        const Protocol& proto = w.resource<Protocol>();
        const MessageKind& self = proto.messages[*proto.message_of(engine::type_key<M>())];
        bool sends = self.direction == Direction::Both ||
                     (self.direction == Direction::ClientToServer) == (side == Side::Client);
        bool receives = self.direction == Direction::Both || !sends;
        if (sends) w.insert(link, MessageSender<M>{});
        if (receives) w.insert(link, MessageReceiver<M>{});
    };
    k.clear = +[](engine::World& w, engine::Entity link) {
        if (w.get<MessageReceiver<M>>(link) && !w.get<MessageReceiver<M>>(link)->received.empty())
            w.get_mut<MessageReceiver<M>>(link)->received.clear();
    };
    p.messages.push_back(std::move(k));
}

}  // namespace net
