// The netcode client: request, challenge response, connected; every failure lands in its own
// negative state after the token's other servers have been tried.
#include <sodium.h>

#include <deque>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

namespace net::netcode {

namespace {
constexpr std::size_t kPayloadQueueLimit = 256;
}

// Holds the state machine behind Client. Packets change the state in process, while timers and
// sending run in update. The path is request, response, connected; a failed handshake goes back to
// request with the next server.
struct Client::Impl {
    ClientConfig config;
    std::unique_ptr<Transport> transport;
    ConnectToken token;
    ClientState state = ClientState::disconnected;
    std::size_t server_index = 0;
    double time = 0;  // of the latest update: payloads sent between updates carry it
    double connect_start = 0;
    double last_send = 0;
    // Also set when an attempt starts, so the time-out runs from there until the first accepted
    // packet.
    double last_receive = 0;
    // False lets the next update send without waiting for the interval.
    bool sent_once = false;
    // One sequence for the whole token: every server shares its keys, so restarting it for the
    // next server would repeat nonces under the same key.
    std::uint64_t sequence = 0;
    ReplayProtection replay;
    std::uint64_t challenge_sequence = 0;
    ChallengeToken challenge{};
    int client_index = 0;
    int max_clients = 0;
    std::deque<std::vector<std::uint8_t>> payloads;
    DropCounters drops;
    // Set by a packet, acted on in update: the state to enter unless another server is left.
    std::optional<ClientState> failure;

    Address server() const { return token.servers[server_index]; }

    // Every sealed packet takes its sequence number here, so none is used twice. The body may hold
    // at most kMaxPayloadBytes, which send_payload checks, or `out` would be too small.
    void send_sealed(PacketType type, std::span<const std::uint8_t> body, double now) {
        std::array<std::uint8_t, kMaxPacketBytes> out;
        const auto size = write_packet(type, sequence++, body, token.protocol_id, token.client_to_server_key, out);
        transport->send(server(), {out.data(), size});
        last_send = now;
        sent_once = true;
    }

    // The request is not sealed, so it uses up no sequence number.
    void send_request(double now) {
        std::array<std::uint8_t, kConnectionRequestBytes> out;
        write_connection_request(out, token);
        transport->send(server(), out);
        last_send = now;
        sent_once = true;
    }

    // Resets what belongs to one server. connect_start stays, because the token's lifetime covers
    // all attempts together, and so does sequence.
    void start_server(std::size_t index, double now) {
        server_index = index;
        state = ClientState::sending_connection_request;
        last_receive = now;
        sent_once = false;
        replay.reset();
        payloads.clear();
        failure.reset();
    }

    // Moves on to the token's next server, or settles in `final_state`.
    void fail(ClientState final_state, double now) {
        // With three servers, failures at index 0 and 1 move on to 1 and 2; at index 2 the test 3
        // < 3 fails and the state becomes final.
        if (server_index + 1 < token.servers.size()) {
            start_server(server_index + 1, now);
            return;
        }
        state = final_state;
        payloads.clear();
    }

    // In the switch, return means the packet was accepted or already counted, and break leads to
    // the wrong_state count at the end.
    void process(std::span<std::uint8_t> datagram, const Address& from, double now) {
        PacketType type{};
        if (auto drop = check_prefix(datagram, Side::client, type)) return drops.add(*drop);
        // The token's servers share keys, so a late packet from the previous server could still
        // open; only the address tells it apart.
        if (from != server()) return drops.add(Drop::unknown_sender);
        OpenedPacket packet{};
        if (auto drop = open_packet(datagram, token.protocol_id, token.server_to_client_key, &replay, packet))
            return drops.add(*drop);
        const bool handshaking = state == ClientState::sending_connection_request ||
                                 state == ClientState::sending_connection_response;
        switch (packet.type) {
            case PacketType::connection_denied:
                if (!handshaking) break;
                // Only noted here, so the rest of the waiting datagrams are still judged against
                // the current server; update then moves on.
                failure = ClientState::connection_denied;
                return;
            case PacketType::connection_challenge:
                // A repeated challenge is counted as wrong_state and does not extend the time-out.
                if (state != ClientState::sending_connection_request) break;
                challenge_sequence = get_u64(packet.body.data());
                std::memcpy(challenge.data(), packet.body.data() + 8, kChallengeTokenBytes);
                state = ClientState::sending_connection_response;
                last_receive = now;
                sent_once = false;  // answer at once
                return;
            case PacketType::keep_alive:
                // The first keep-alive confirms the connection and brings the slot number. Later
                // ones only refresh last_receive.
                if (state == ClientState::sending_connection_response) {
                    client_index = static_cast<int>(get_u32(packet.body.data()));
                    max_clients = static_cast<int>(get_u32(packet.body.data() + 4));
                    state = ClientState::connected;
                } else if (state != ClientState::connected) {
                    break;
                }
                last_receive = now;
                return;
            case PacketType::payload:
                if (state != ClientState::connected) break;
                last_receive = now;
                // The newest payload is dropped when the queue is full. last_receive has already
                // moved, so a slow application does not make the connection time out.
                if (payloads.size() >= kPayloadQueueLimit) return drops.add(Drop::queue_full);
                payloads.emplace_back(packet.body.begin(), packet.body.end());
                return;
            case PacketType::disconnect:
                if (state != ClientState::connected) break;
                // The server ended the connection, so no other server is tried, and payloads not
                // yet taken are lost.
                state = ClientState::disconnected;
                payloads.clear();
                return;
            case PacketType::connection_request:
            case PacketType::connection_response: break;
        }
        drops.add(Drop::wrong_state);
    }

    void receive(double now) {
        std::array<std::uint8_t, kMaxPacketBytes + 1> buffer;
        Address from;
        while (auto size = transport->receive(from, buffer)) {
            // A packet in this same loop may have ended the connection, so the state is tested for
            // each datagram.
            if (state <= ClientState::disconnected) continue;  // drain, nothing to act on
            process({buffer.data(), *size}, from, now);
        }
    }

    // Receiving comes first, so a packet that has already arrived counts before any time-out is
    // judged. After that, one call either changes state or sends at most one packet.
    void update(double now) {
        time = now;
        receive(now);
        if (state <= ClientState::disconnected) return;
        // Starting the next server returns here, so its first request goes out on the following
        // update.
        if (failure) return fail(*failure, now);

        const bool handshaking = state != ClientState::connected;
        // Only the token's lifetime is compared with the local clock, so the two clocks need not
        // agree: created at 1000 and expiring at 1030 allows 30 seconds from connect_start. The
        // subtraction is unsigned and relies on read_connect_token refusing a create time after
        // the expiry. Expiry is final, since the other servers would get the same token.
        if (handshaking &&
            now - connect_start >= static_cast<double>(token.expire_timestamp - token.create_timestamp)) {
            state = ClientState::connect_token_expired;
            return;
        }
        // Zero or a negative value turns the time-out off. With 3 seconds and a last packet at
        // 10.0, it strikes at 13.0.
        if (token.timeout_seconds > 0 && now - last_receive >= token.timeout_seconds) {
            switch (state) {
                case ClientState::sending_connection_request:
                    return fail(ClientState::connection_request_timed_out, now);
                case ClientState::sending_connection_response:
                    return fail(ClientState::connection_response_timed_out, now);
                // An established connection that falls silent ends here without trying the token's
                // other servers.
                default: state = ClientState::connection_timed_out; return;
            }
        }
        // Payloads also set last_send, so keep-alives fill only the gaps: at an interval of 0.1, a
        // payload sent at 5.0 holds the next one back until 5.1.
        if (sent_once && now - last_send < config.keep_alive_interval) return;
        switch (state) {
            case ClientState::sending_connection_request: send_request(now); break;
            case ClientState::sending_connection_response: {
                std::array<std::uint8_t, kChallengeBodyBytes> body;
                put_u64(body.data(), challenge_sequence);
                std::memcpy(body.data() + 8, challenge.data(), kChallengeTokenBytes);
                send_sealed(PacketType::connection_response, body, now);
                break;
            }
            case ClientState::connected: {
                std::array<std::uint8_t, kKeepAliveBodyBytes> body;
                put_u32(body.data(), static_cast<std::uint32_t>(client_index));
                put_u32(body.data() + 4, static_cast<std::uint32_t>(max_clients));
                send_sealed(PacketType::keep_alive, body, now);
                break;
            }
            default: break;
        }
    }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A client that goes while connected says goodbye first, so the server frees its slot at once
// instead of waiting out the time-out: the program closing ends its connection this way.
Client::~Client() {
    if (impl_) disconnect();
}

base::Result<std::unique_ptr<Client>> Client::create(std::span<const std::uint8_t> token, ClientConfig config,
                                                     double now) {
    if (sodium_init() < 0) return base::error("cannot start the connection: no random source");
    if (token.size() != kConnectTokenBytes)
        return base::error("connect token: " + std::to_string(token.size()) + " bytes where 2048 are expected");
    auto impl = std::make_unique<Impl>();
    auto read = read_connect_token(token);
    // An unreadable token leaves the server list empty. The state set below is final, so update
    // never reaches server(), which would index that empty list.
    if (read) impl->token = std::move(read.value());

    impl->transport = std::move(config.transport);
    if (!impl->transport) {
        Address bind = config.bind.value_or(Address{});
        if (!config.bind) {
            // The token was moved into impl above: look at the kept copy.
            const auto& servers = impl->token.servers;
            const bool v6 = read && !servers.empty() && servers.front().family == Address::Family::ipv6;
            bind.family = v6 ? Address::Family::ipv6 : Address::Family::ipv4;
        }
        auto socket = UdpSocket::open(bind);
        if (!socket) return base::error(socket.error());
        impl->transport = std::move(socket.value());
    }
    // Moved last, because the transport and bind address are taken from config above.
    impl->config = std::move(config);
    impl->connect_start = now;
    impl->time = now;
    if (read)
        impl->start_server(0, now);
    else
        impl->state = ClientState::invalid_connect_token;
    return std::unique_ptr<Client>(new Client(std::move(impl)));
}

void Client::update(double now) { impl_->update(now); }
ClientState Client::state() const { return impl_->state; }
// Relies on the enum's order: disconnected is 0, failures are negative, and live states are
// positive.
bool Client::finished() const { return impl_->state <= ClientState::disconnected; }

bool Client::send_payload(std::span<const std::uint8_t> payload) {
    if (impl_->state != ClientState::connected || payload.empty() || payload.size() > kMaxPayloadBytes) return false;
    // There is no clock argument, so the time of the latest update is used. True means the payload
    // was handed to the transport, not that it arrived.
    impl_->send_sealed(PacketType::payload, payload, impl_->time);
    return true;
}

std::optional<std::vector<std::uint8_t>> Client::receive_payload() {
    if (impl_->payloads.empty()) return std::nullopt;
    auto payload = std::move(impl_->payloads.front());
    impl_->payloads.pop_front();
    return payload;
}

void Client::disconnect() {
    // The state changes only after the packets are sent, so a second call, such as the
    // destructor's, sends none.
    if (impl_->state == ClientState::connected)
        for (int i = 0; i < impl_->config.disconnect_packets; ++i)
            impl_->send_sealed(PacketType::disconnect, {}, impl_->time);
    // A negative state is kept, so the reason for a failure can still be read afterwards.
    if (impl_->state > ClientState::disconnected) impl_->state = ClientState::disconnected;
    impl_->payloads.clear();
}

int Client::client_index() const { return impl_->client_index; }
int Client::max_clients() const { return impl_->max_clients; }
Address Client::server_address() const {
    return impl_->token.servers.empty() ? Address{} : impl_->server();
}
Address Client::local_address() const { return impl_->transport->local_address(); }
const DropCounters& Client::drops() const { return impl_->drops; }

}  // namespace net::netcode
