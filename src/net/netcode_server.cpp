// The netcode server: connection requests checked in the protocol's order, challenges, client
// slots with keep-alives and time-outs, and the per-address keys ("encryption mappings").
#include <sodium.h>

#include <chrono>
#include <deque>
#include <map>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

namespace net::netcode {

namespace {

// Payloads one slot holds for receive_payload before further ones are dropped.
constexpr std::size_t kPayloadQueueLimit = 256;
// Number of token tags remembered; a new entry overwrites the one at the ring position, oldest
// first.
constexpr std::size_t kTokenHistory = 1024;

// The keys for one address, from its first accepted request until its slot is freed.
struct Mapping {
    Key send_key{};
    Key receive_key{};
    std::int32_t timeout_seconds = 0;
    // In Unix seconds, unlike `created` and `last_access`, which follow the clock passed to
    // update().
    std::uint64_t expire_timestamp = 0;
    double created = 0;
    double last_access = 0;
    // Next sequence to send. It lives here and not in the slot because the challenge, sent before
    // a slot exists, already uses it.
    std::uint64_t sequence = 0;
    // Stays -1 until the challenge is answered. Mappings with -1 can go stale in update(); the
    // others are freed by reset_slot.
    int client_index = -1;
};

struct Slot {
    bool connected = false;
    // Set by the first keep-alive or payload from the client, which ends the extra keep-alives in
    // send_payload.
    bool confirmed = false;
    std::uint64_t client_id = 0;
    Address address;
    UserData user_data{};
    double last_send = 0;
    double last_receive = 0;
    // Points into the mappings map, whose nodes stay put while others are inserted or erased. It
    // is set for as long as the slot is connected.
    Mapping* mapping = nullptr;
    ReplayProtection replay;
    std::deque<std::vector<std::uint8_t>> payloads;
};

// A token is recognised by the tag of its sealed private part. Unused entries have expiry 0, so
// they count as expired and can't match.
struct UsedToken {
    std::array<std::uint8_t, kMacBytes> mac{};
    Address address;
    std::uint64_t expire_timestamp = 0;
};

}  // namespace

// A client passes from request to mapping to slot. process_request checks the token and answers
// with a challenge under a new or reused mapping; process_response opens the returned challenge
// and ties the mapping to a free slot; reset_slot undoes both. A slot and its mapping refer to
// each other, so they must be set and released together.
struct Server::Impl {
    ServerConfig config;
    std::unique_ptr<Transport> transport;
    // A connect token must list exactly this address to be accepted.
    Address public_address;
    std::vector<Slot> slots;
    std::map<Address, Mapping> mappings;
    std::array<UsedToken, kTokenHistory> used_tokens{};
    std::size_t next_used_token = 0;
    // Known to this server object only: it seals the challenges and opens them again when the
    // client echoes them.
    Key challenge_key = random_key();
    std::uint64_t challenge_sequence = 0;
    // Every mapping, and every denial sent without one, gets its own 2^32-wide range of packet
    // sequences: a token's keys never seal two packets under one nonce, even when the same
    // token comes back after its mapping expired.
    std::uint64_t next_sequence_range = 0;
    std::deque<ServerEvent> events;
    DropCounters drops;
    double time = 0;
    bool accepting = true;

    std::uint64_t unix_now() const {
        if (config.unix_clock) return config.unix_clock();
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    }

    // The first range starts at 0, the second at 4294967296, and so on. From the second range on,
    // sequences take at least 5 bytes on the wire.
    std::uint64_t fresh_sequence_range() { return (next_sequence_range++) << 32; }

    void send_sealed(const Address& to, Mapping& mapping, PacketType type, std::span<const std::uint8_t> body) {
        std::array<std::uint8_t, kMaxPacketBytes> out;
        // The sequence advances with every sealed packet, whatever the transport does with it,
        // because it forms the nonce.
        const auto size = write_packet(type, mapping.sequence++, body, config.protocol_id, mapping.send_key, out);
        transport->send(to, {out.data(), size});
        mapping.last_access = time;
    }

    void send_keep_alive(int index) {
        Slot& slot = slots[static_cast<std::size_t>(index)];
        std::array<std::uint8_t, kKeepAliveBodyBytes> body;
        // Body: the client's slot index, then the total number of slots, four bytes each.
        put_u32(body.data(), static_cast<std::uint32_t>(index));
        put_u32(body.data() + 4, static_cast<std::uint32_t>(slots.size()));
        send_sealed(slot.address, *slot.mapping, PacketType::keep_alive, body);
        slot.last_send = time;
    }

    int find_client_id(std::uint64_t client_id) const {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].connected && slots[i].client_id == client_id) return static_cast<int>(i);
        return -1;
    }

    // No slot while new connections are refused: the requester is told it was denied.
    int free_slot() const {
        if (!accepting) return -1;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (!slots[i].connected) return static_cast<int>(i);
        return -1;
    }

    // Ends a connection and queues its event; does nothing on a free slot. The packets and the
    // event need the slot's address, mapping and client id, so clearing the slot comes last.
    // Mapping references held by the caller are dangling afterwards.
    void reset_slot(int index, ServerEvent::Reason reason) {
        Slot& slot = slots[static_cast<std::size_t>(index)];
        if (!slot.connected) return;
        // Only a local disconnect tells the client. The packet is repeated because a datagram may
        // be lost, and each copy gets its own sequence.
        if (reason == ServerEvent::Reason::server_disconnected)
            for (int i = 0; i < config.disconnect_packets; ++i)
                send_sealed(slot.address, *slot.mapping, PacketType::disconnect, {});
        events.push_back({ServerEvent::Kind::disconnected, index, slot.client_id, reason});
        mappings.erase(slot.address);
        slot = Slot{};
    }

    // Whether the token was used before from another address; records it otherwise.
    bool token_used_elsewhere(std::span<const std::uint8_t, kMacBytes> mac, const Address& from,
                              std::uint64_t expire_timestamp, std::uint64_t unix_time) {
        for (auto& used : used_tokens) {
            // Expired entries are ignored, as an expired token has already been refused by
            // process_request.
            if (used.expire_timestamp <= unix_time || std::memcmp(used.mac.data(), mac.data(), kMacBytes) != 0)
                continue;
            // The same address may present its token again, which happens when a client repeats
            // its request before the challenge reaches it.
            return used.address != from;
        }
        UsedToken& entry = used_tokens[next_used_token];
        next_used_token = (next_used_token + 1) % kTokenHistory;
        std::memcpy(entry.mac.data(), mac.data(), kMacBytes);
        entry.address = from;
        entry.expire_timestamp = expire_timestamp;
        return false;
    }

    // Cheap checks on the clear fields come first and decryption after them. Nothing is stored
    // until the token has been opened, parsed and found to name this server.
    void process_request(std::span<const std::uint8_t> datagram, const Address& from) {
        ConnectionRequest request{};
        if (auto drop = read_connection_request(datagram, request)) return drops.add(*drop);
        if (request.protocol_id != config.protocol_id) return drops.add(Drop::bad_protocol_id);
        const std::uint64_t unix_time = unix_now();
        if (request.expire_timestamp <= unix_time) return drops.add(Drop::token_expired);

        // Decrypts a copy, so the tag at the end of the datagram is still there for
        // token_used_elsewhere.
        std::array<std::uint8_t, kPrivateTokenBytes> plain;
        std::memcpy(plain.data(), request.sealed_private.data(), kPrivateTokenBytes);
        if (!open_private_token(plain, request.protocol_id, request.expire_timestamp, request.nonce.first<kNonceBytes>(),
                                config.private_key))
            return drops.add(Drop::token_decrypt_failed);
        auto token = read_private_token({plain.data(), kPrivateTokenBytes - kMacBytes});
        // Wipes the decrypted bytes, session keys included, whether or not they could be parsed.
        sodium_memzero(plain.data(), plain.size());
        if (!token) return drops.add(Drop::token_invalid);
        bool listed = false;
        for (const auto& a : token->servers) listed = listed || a == public_address;
        if (!listed) return drops.add(Drop::server_not_listed);

        const auto existing = mappings.find(from);
        if (existing != mappings.end() && existing->second.client_index >= 0) return drops.add(Drop::already_connected);
        if (find_client_id(token->client_id) >= 0) return drops.add(Drop::already_connected);
        // Placed after the already-connected checks because it also records the token, which those
        // refusals should leave unrecorded.
        if (token_used_elsewhere(request.sealed_private.subspan(kPrivateTokenBytes - kMacBytes).first<kMacBytes>(), from,
                                 request.expire_timestamp, unix_time))
            return drops.add(Drop::token_reused);

        if (free_slot() < 0) {
            // A throwaway mapping, so a denial takes up no entry. It takes a fresh sequence range
            // even if this address has a mapping, since the same key may already have sealed
            // packets there.
            Mapping denial;
            denial.send_key = token->server_to_client_key;
            denial.sequence = fresh_sequence_range();
            send_sealed(from, denial, PacketType::connection_denied, {});
            return;
        }

        // Caps pending and connected addresses together at four per slot: 16 slots allow 64
        // mappings. An address already in the map may still retry when it is full.
        if (existing == mappings.end() && mappings.size() >= slots.size() * 4) return drops.add(Drop::mapping_full);
        Mapping& mapping = mappings[from];
        // `existing` was looked up before the insertion and still equals end() for a new address.
        // A repeated request keeps its running sequence and its first creation time, so repeating
        // can't prolong the mapping without limit.
        if (existing == mappings.end()) {
            mapping.sequence = fresh_sequence_range();
            mapping.created = time;
        }
        mapping.send_key = token->server_to_client_key;
        mapping.receive_key = token->client_to_server_key;
        mapping.timeout_seconds = token->timeout_seconds;
        mapping.expire_timestamp = request.expire_timestamp;
        mapping.last_access = time;

        std::array<std::uint8_t, kChallengeBodyBytes> body;
        // The challenge sequence travels along because the server keeps no record of challenges
        // and needs it back as the nonce to open the token.
        put_u64(body.data(), challenge_sequence);
        const auto challenge = seal_challenge_token(token->client_id, token->user_data, challenge_sequence, challenge_key);
        std::memcpy(body.data() + 8, challenge.data(), challenge.size());
        // Must advance after each challenge, since all of them are sealed under the one challenge
        // key.
        ++challenge_sequence;
        send_sealed(from, mapping, PacketType::connection_challenge, body);
    }

    // open_packet has already checked the body length, so the sequence and token can be read at
    // fixed offsets.
    void process_response(std::span<const std::uint8_t> body, const Address& from, Mapping& mapping) {
        ChallengeToken sealed;
        std::memcpy(sealed.data(), body.data() + 8, kChallengeTokenBytes);
        const auto contents = open_challenge_token(sealed, get_u64(body.data()), challenge_key);
        if (!contents) return drops.add(Drop::challenge_failed);
        // Tested again because two addresses may hold challenges for the same client id; the first
        // to answer gets the slot. Repeated responses from a connected client end here too.
        if (mapping.client_index >= 0 || find_client_id(contents->client_id) >= 0)
            return drops.add(Drop::already_connected);
        // Challenging reserves no slot, so the last one may be gone by now.
        const int index = free_slot();
        if (index < 0) return send_sealed(from, mapping, PacketType::connection_denied, {});

        Slot& slot = slots[static_cast<std::size_t>(index)];
        // Starts with an empty replay window and payload queue.
        slot = Slot{};
        slot.connected = true;
        slot.client_id = contents->client_id;
        slot.address = from;
        slot.user_data = contents->user_data;
        // Without this the time-out would be measured from 0 and could end the connection in the
        // same update.
        slot.last_receive = time;
        slot.mapping = &mapping;
        mapping.client_index = index;
        events.push_back({ServerEvent::Kind::connected, index, slot.client_id, ServerEvent::Reason::none});
        // Tells the client that it is in, and under which index.
        send_keep_alive(index);
    }

    // Requests go their own way, as they are unsealed and need no mapping. Everything else is
    // opened with the key stored for the sender's address, then handled by type.
    void process(std::span<std::uint8_t> datagram, const Address& from) {
        PacketType type{};
        if (auto drop = check_prefix(datagram, Side::server, type)) return drops.add(*drop);
        if (type == PacketType::connection_request) return process_request(datagram, from);

        const auto found = mappings.find(from);
        if (found == mappings.end()) return drops.add(Drop::unknown_sender);
        Mapping& mapping = found->second;
        // Null while the handshake is running, in which case open_packet works without a replay
        // window.
        Slot* slot = mapping.client_index >= 0 ? &slots[static_cast<std::size_t>(mapping.client_index)] : nullptr;
        OpenedPacket packet{};
        if (auto drop = open_packet(datagram, config.protocol_id, mapping.receive_key, slot ? &slot->replay : nullptr,
                                    packet))
            return drops.add(*drop);
        mapping.last_access = time;

        if (packet.type == PacketType::connection_response) return process_response(packet.body, from, mapping);
        // Sealed packets other than a response mean nothing before the client has a slot.
        if (!slot) return drops.add(Drop::wrong_state);
        switch (packet.type) {
            case PacketType::keep_alive:
                slot->last_receive = time;
                slot->confirmed = true;
                return;
            case PacketType::payload:
                slot->last_receive = time;
                slot->confirmed = true;
                // The client is still counted as alive when its payload is dropped, so a reader
                // that falls behind doesn't cause a time-out.
                if (slot->payloads.size() >= kPayloadQueueLimit) return drops.add(Drop::queue_full);
                slot->payloads.emplace_back(packet.body.begin(), packet.body.end());
                return;
            // The index is passed by value, which matters because reset_slot erases the mapping it
            // came from.
            case PacketType::disconnect: return reset_slot(mapping.client_index, ServerEvent::Reason::client_disconnected);
            // Reached by a sealed denial, which check_prefix lets through to the server.
            default: return drops.add(Drop::wrong_state);
        }
    }

    void update(double now) {
        // Set before any packet is handled, as the handlers and send_sealed stamp their times from
        // it.
        time = now;
        std::array<std::uint8_t, kMaxPacketBytes + 1> buffer;  // one byte over any packet: spots oversize
        // Waiting packets are read before the time-outs are judged, so a client whose packet has
        // already arrived is not dropped for silence.
        Address from;
        while (auto size = transport->receive(from, buffer)) process({buffer.data(), *size}, from);

        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Slot& slot = slots[i];
            const auto timeout = slot.mapping ? slot.mapping->timeout_seconds : 0;
            // The limit comes from the client's token; zero or less turns it off. With 3 seconds,
            // a client last heard at 10.0 is dropped by an update at 13.0.
            if (slot.connected && timeout > 0 && now - slot.last_receive >= timeout)
                reset_slot(static_cast<int>(i), ServerEvent::Reason::timed_out);
        }
        const std::uint64_t unix_time = unix_now();
        for (auto it = mappings.begin(); it != mappings.end();) {
            const Mapping& m = it->second;
            // Unanswered handshakes end after the time-out without traffic, after the time-out
            // since their first request, or when the token expires. With 3 seconds and a first
            // request at 10.0, retries keep the mapping until 13.0 at the latest.
            const bool stale = m.client_index < 0 &&
                               ((m.timeout_seconds > 0 && (now - m.last_access >= m.timeout_seconds ||
                                                           now - m.created >= m.timeout_seconds)) ||
                                m.expire_timestamp <= unix_time);
            it = stale ? mappings.erase(it) : std::next(it);
        }
        // Payloads also refresh last_send, so keep-alives go out only on links that were otherwise
        // quiet for the interval.
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].connected && now - slots[i].last_send >= config.keep_alive_interval)
                send_keep_alive(static_cast<int>(i));
    }

    // Range and state check for indices from callers; null covers both an index out of range and a
    // free slot.
    Slot* connected_slot(int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= slots.size()) return nullptr;
        Slot& slot = slots[static_cast<std::size_t>(index)];
        return slot.connected ? &slot : nullptr;
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

base::Result<std::unique_ptr<Server>> Server::create(ServerConfig config, double now) {
    // A negative result is failure; libsodium returns 1 if it was already initialised. It runs
    // before Impl is built, since that draws the challenge key.
    if (sodium_init() < 0) return base::error("cannot start the server: no random source");
    if (config.max_clients < 1 || config.max_clients > kMaxClients)
        return base::error("max clients " + std::to_string(config.max_clients) + " is outside 1 to 256");
    auto impl = std::make_unique<Impl>();
    // The transport, the public address and the client count are all taken from `config` before it
    // is moved into the Impl.
    impl->transport = std::move(config.transport);
    if (!impl->transport) {
        auto socket = UdpSocket::open(config.bind);
        if (!socket) return base::error(socket.error());
        impl->transport = std::move(socket.value());
    }
    impl->public_address = config.public_address.value_or(impl->transport->local_address());
    // The only resize: pointers to slots stay valid for the server's life, and the size serves as
    // the client limit.
    impl->slots.resize(static_cast<std::size_t>(config.max_clients));
    impl->config = std::move(config);
    impl->time = now;
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

void Server::update(double now) { impl_->update(now); }
Address Server::address() const { return impl_->public_address; }
int Server::max_clients() const { return static_cast<int>(impl_->slots.size()); }

int Server::connected_count() const {
    int n = 0;
    for (const auto& slot : impl_->slots) n += slot.connected ? 1 : 0;
    return n;
}

bool Server::client_connected(int client_index) const { return impl_->connected_slot(client_index) != nullptr; }
int Server::find_client(std::uint64_t client_id) const { return impl_->find_client_id(client_id); }

std::uint64_t Server::client_id(int client_index) const {
    const Slot* slot = impl_->connected_slot(client_index);
    // Returns 0 for an index without a client, so use client_connected to tell that from a client
    // whose id is 0.
    return slot ? slot->client_id : 0;
}

Address Server::client_address(int client_index) const {
    const Slot* slot = impl_->connected_slot(client_index);
    return slot ? slot->address : Address{};
}

const UserData& Server::client_user_data(int client_index) const {
    // Static, so the reference returned for a free slot outlives the call. A reference to a
    // connected slot's data shows other contents once that slot is reset.
    static const UserData none{};
    const Slot* slot = impl_->connected_slot(client_index);
    return slot ? slot->user_data : none;
}

std::optional<ServerEvent> Server::poll_event() {
    if (impl_->events.empty()) return std::nullopt;
    const ServerEvent event = impl_->events.front();
    impl_->events.pop_front();
    return event;
}

bool Server::send_payload(int client_index, std::span<const std::uint8_t> payload) {
    Slot* slot = impl_->connected_slot(client_index);
    // An empty payload is refused because the receiving end requires a body of at least one byte.
    if (!slot || payload.empty() || payload.size() > kMaxPayloadBytes) return false;
    // Until the client answers, each payload rides behind a keep-alive that tells it its index.
    if (!slot->confirmed) impl_->send_keep_alive(client_index);
    impl_->send_sealed(slot->address, *slot->mapping, PacketType::payload, payload);
    slot->last_send = impl_->time;
    // True means that the payload was handed to the transport, not that it arrived.
    return true;
}

// Returns the oldest queued payload. None means either an empty queue or no client, and payloads
// left unread are lost when the slot is reset.
std::optional<std::vector<std::uint8_t>> Server::receive_payload(int client_index) {
    Slot* slot = impl_->connected_slot(client_index);
    if (!slot || slot->payloads.empty()) return std::nullopt;
    auto payload = std::move(slot->payloads.front());
    slot->payloads.pop_front();
    return payload;
}

void Server::disconnect(int client_index) {
    if (impl_->connected_slot(client_index)) impl_->reset_slot(client_index, ServerEvent::Reason::server_disconnected);
}

void Server::disconnect_all() {
    // Free slots are skipped by disconnect itself.
    for (int i = 0; i < max_clients(); ++i) disconnect(i);
}

const DropCounters& Server::drops() const { return impl_->drops; }

// Connected clients are unaffected; free_slot reports no room, so new requests and pending
// responses are answered with a denial.
void Server::set_accepting(bool accepting) { impl_->accepting = accepting; }

}  // namespace net::netcode
