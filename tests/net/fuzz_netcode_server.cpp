// Fuzzes a server and a client fed forged datagrams over the in-memory network. The input is a
// list of records: [kind] [length, 2 bytes] [bytes]. Kinds send raw datagrams to the server or
// the client; wrap the bytes as a private token sealed with the server's key inside a valid
// connection request; or let a scripted peer that holds a token's keys answer what the server
// sent it and seal the bytes as its next packet, so the fuzzer reaches what lies behind the seals.
#include <cstdlib>
#include <cstring>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

using namespace net;
using namespace net::netcode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Key key = [] {
        Key k{};
        k.fill(0x42);
        return k;
    }();
    constexpr std::uint64_t kProtocol = 7;
    constexpr std::uint64_t kUnixNow = 1'800'000'000;
    const Address server_at = Address::loopback(1);
    const Address client_at = Address::loopback(2);
    const Address stranger_at = Address::loopback(3);

    MemoryNetwork network;
    ServerConfig config;
    config.protocol_id = kProtocol;
    config.private_key = key;
    config.max_clients = 2;
    config.unix_clock = [] { return kUnixNow; };
    config.transport = network.endpoint(server_at);
    auto server = std::move(Server::create(std::move(config), 0).value());

    TokenParams params;
    params.protocol_id = kProtocol;
    params.private_key = key;
    params.servers = {server_at};
    params.create_timestamp = kUnixNow;
    ClientConfig client_config;
    client_config.transport = network.endpoint(client_at);
    auto client = std::move(Client::create(*generate_connect_token(params), std::move(client_config), 0).value());

    // The scripted peer: a well-formed token with known keys, answered challenges, sealed packets.
    const auto stranger = network.endpoint(stranger_at);
    Key to_server{};
    Key to_peer{};
    to_server.fill(1);
    to_peer.fill(2);
    std::uint64_t peer_sequence = 0;
    const auto peer_send = [&](PacketType type, std::span<const std::uint8_t> body) {
        std::array<std::uint8_t, kMaxPacketBytes> out;
        const auto n = write_packet(type, peer_sequence++, body, kProtocol, to_server, out);
        stranger->send(server_at, {out.data(), n});
    };

    double now = 0;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t kind = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const std::span<const std::uint8_t> bytes(data + at + 3, length);
        at += 3 + length;
        switch (kind % 4) {  // 3: time passes, or the scripted peer acts
            case 0: network.inject(stranger_at, server_at, bytes); break;
            case 1: network.inject(server_at, client_at, bytes); break;
            case 2: {
                std::array<std::uint8_t, kPrivateTokenBytes> plain{};
                std::memcpy(plain.data(), bytes.data(), std::min(bytes.size(), kPrivateTokenBytes - kMacBytes));
                ConnectToken token;
                token.protocol_id = kProtocol;
                token.expire_timestamp = kUnixNow + 30;
                token.sealed_private = plain;
                seal_private_token(token.sealed_private, kProtocol, token.expire_timestamp, token.nonce, key);
                std::array<std::uint8_t, kConnectionRequestBytes> request;
                write_connection_request(request, token);
                network.inject(stranger_at, server_at, request);
                break;
            }
            case 3: {
                if (length == 0) {
                    now += 0.05 * (1 + kind % 40);
                    break;
                }
                if (bytes[0] % 2 == 0) {
                    PrivateToken secret;
                    secret.client_id = bytes[0] >> 1;
                    secret.timeout_seconds = 3;
                    secret.servers = {server_at};
                    secret.client_to_server_key = to_server;
                    secret.server_to_client_key = to_peer;
                    ConnectToken token;
                    token.protocol_id = kProtocol;
                    token.expire_timestamp = kUnixNow + 30;
                    token.sealed_private = write_private_token(secret);
                    seal_private_token(token.sealed_private, kProtocol, token.expire_timestamp, token.nonce, key);
                    std::array<std::uint8_t, kConnectionRequestBytes> request;
                    write_connection_request(request, token);
                    stranger->send(server_at, request);
                    break;
                }
                // Answer a challenge if one waits, then send the rest of the bytes sealed.
                std::array<std::uint8_t, kMaxPacketBytes + 1> in;
                Address from;
                while (auto n = stranger->receive(from, in)) {
                    PacketType type{};
                    OpenedPacket opened{};
                    if (check_prefix({in.data(), *n}, Side::client, type) ||
                        open_packet({in.data(), *n}, kProtocol, to_peer, nullptr, opened))
                        continue;
                    if (opened.type == PacketType::connection_challenge)
                        peer_send(PacketType::connection_response, opened.body);
                }
                const auto type = static_cast<PacketType>(1 + bytes[0] / 2 % 6);
                peer_send(type, bytes.subspan(1, std::min<std::size_t>(length - 1, kMaxPayloadBytes)));
                break;
            }
        }
        server->update(now);
        client->update(now);
        while (auto event = server->poll_event()) {
            if (event->client_index < 0 || event->client_index >= server->max_clients()) std::abort();
        }
        for (int i = 0; i < server->max_clients(); ++i)
            while (auto payload = server->receive_payload(i))
                if (payload->empty() || payload->size() > kMaxPayloadBytes) std::abort();
        while (auto payload = client->receive_payload())
            if (payload->empty() || payload->size() > kMaxPayloadBytes) std::abort();
    }
    return 0;
}
