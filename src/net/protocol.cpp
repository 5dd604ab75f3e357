/*
 * Numbers channels, messages and components by their position in three lists and finds those
 * numbers from type keys. Registration code calls check_open and then appends to a list. Once
 * `started` is set the lists must stay unchanged, because component lookups then use a table built
 * once. The digests hash the same lists in order, so peers can compare them.
 */
#include "net/protocol.hpp"

#include <sodium.h>

namespace net {

Protocol::Protocol() {
    // The order must match kMetadataChannel, kActionsChannel and kUpdatesChannel. These entries
    // have no type key, so code reaches them by those constants and not through channel_of.
    channels.push_back({"net::MetadataChannel", 0, {Mode::OrderedReliable, 1.5f, {}, 10.0f}});
    channels.push_back({"net::ReplicationActions", 0, {Mode::OrderedReliable, 1.5f, {}, 2.0f}});
    channels.push_back({"net::ReplicationUpdates", 0, {Mode::UnorderedUnreliableWithAcks, 1.5f, {}, 1.0f}});
}

void Protocol::check_open(std::string_view what, std::string_view name) const {
    if (started) engine::fatal(engine::log::format("the {} {} was registered after the app started", what, name));
    auto twice = [&](const auto& list) {
        for (const auto& k : list)
            if (k.name == name) engine::fatal(engine::log::format("the {} {} was registered twice", what, name));
    };
    // A name must be unique across all three lists: a message cannot take a channel's name.
    twice(channels);
    twice(messages);
    twice(components);
}

// Key 0 never matches, since the layer's own three channels share it and would otherwise resolve
// to channel 0.
std::optional<std::uint8_t> Protocol::channel_of(std::uint32_t key) const {
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i].key == key && key != 0) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::optional<std::uint16_t> Protocol::message_of(std::uint32_t key) const {
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].key == key) return static_cast<std::uint16_t>(i);
    return std::nullopt;
}

std::optional<std::uint16_t> Protocol::component_number(std::uint32_t key) const {
    if (!started) {
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i].key == key) return static_cast<std::uint16_t>(i);
        return std::nullopt;
    }
    // Slots are indexed by key and hold -1 where no component has that key. Keys 3 and 7 give
    // eight slots, with 0 at 3 and 1 at 7; key 5 finds -1 and key 9 lies past the end.
    if (component_numbers_.empty()) {
        std::uint32_t top = 0;
        for (const ComponentRule& c : components) top = std::max(top, c.key);
        component_numbers_.assign(top + 1, -1);
        for (std::size_t i = 0; i < components.size(); ++i) component_numbers_[components[i].key] = static_cast<std::int32_t>(i);
    }
    if (key >= component_numbers_.size() || component_numbers_[key] < 0) return std::nullopt;
    return static_cast<std::uint16_t>(component_numbers_[key]);
}

// The pointer leads into `components`, so a registration that grows the list can invalidate it.
const ComponentRule* Protocol::component_of(std::uint32_t key) const {
    auto n = component_number(key);
    return n ? &components[*n] : nullptr;
}

std::vector<ChannelConfig> Protocol::channel_configs() const {
    std::vector<ChannelConfig> out;
    for (const ChannelKind& c : channels) out.push_back(c.config);
    return out;
}

Digests Protocol::digests() const {
    auto digest = [](const auto& list, auto line) {
        crypto_hash_sha256_state st;
        crypto_hash_sha256_init(&st);
        for (const auto& k : list) {
            std::string l = line(k) + "\n";
            crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(l.data()), l.size());
        }
        std::array<std::uint8_t, 32> out{};
        crypto_hash_sha256_final(&st, out.data());
        return out;
    };
    Digests d;
    d.messages = digest(messages, [](const MessageKind& m) {
        return m.name + " " + std::to_string(static_cast<int>(m.direction)) + (m.mapped ? " mapped" : "");
    });
    d.components = digest(components, [](const ComponentRule& c) {
        return c.name + " priority " + std::to_string(c.priority);
    });
    d.channels = digest(channels, [](const ChannelKind& c) {
        // Resend settings and priority stay out of the hash, so peers differing only in those
        // still match.
        return c.name + " mode " + std::to_string(static_cast<int>(c.config.mode));
    });
    return d;
}

std::string DisconnectReason::text() const {
    switch (kind) {
    case Kind::Unknown: return "Unknown";
    case Kind::LinkFailed: return "Link failed: " + detail;
    case Kind::UserRequested: return detail.empty() ? "User requested" : "User requested: " + detail;
    case Kind::ByPeer: return detail.empty() ? "Disconnected by peer" : "Disconnected by peer: " + detail;
    case Kind::TransportError: return "Transport error: " + detail;
    }
    return "Unknown";
}

}  // namespace net
