// netcode throughput: packets per second sealed and opened (encode, encrypt, decrypt, decode),
// the server's cost of opening a connect token, and payloads through real loopback UDP sockets.
#include <benchmark/benchmark.h>

#include <vector>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

using namespace net;
using namespace net::netcode;

namespace {

// Measures three costs apart: sealing and opening a packet in memory, opening a connect token, and
// passing a payload between a connected client and server. Keys, tokens and the connection are
// made before each loop, so they are not in the figures. Both ends of an exchange must use the
// same key and protocol id. A failed open, send or receive is reported through SkipWithError, so a
// broken exchange does not pass for a fast one.
constexpr std::uint64_t kProtocol = 0x746f76656c5f6d6dULL;

void seal_and_open_payload(benchmark::State& state) {
    const Key key = random_key();
    const std::vector<std::uint8_t> body(static_cast<std::size_t>(state.range(0)), 0x5A);
    std::array<std::uint8_t, kMaxPacketBytes> packet;
    ReplayProtection replay;
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        // The sequence number rises with each packet because the replay protection lives across
        // iterations and would refuse a number it has already seen.
        const auto size = write_packet(PacketType::payload, sequence++, body, kProtocol, key, packet);
        PacketType type{};
        OpenedPacket opened{};
        // A true result from either call means failure, and a refused prefix skips the opening.
        if (check_prefix({packet.data(), size}, Side::server, type) ||
            open_packet({packet.data(), size}, kProtocol, key, &replay, opened))
            state.SkipWithError("packet did not open");
        benchmark::DoNotOptimize(opened.body.data());
    }
    state.SetItemsProcessed(state.iterations());
    // Counts body bytes only, so the throughput leaves out what the packet format adds.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(seal_and_open_payload)->Arg(16)->Arg(200)->Arg(1200);

void open_connect_token(benchmark::State& state) {
    TokenParams params;
    params.protocol_id = kProtocol;
    params.private_key = random_key();
    params.servers = {Address::loopback(5000)};
    const auto token = *read_connect_token(*generate_connect_token(params));
    for (auto _ : state) {
        // The token is opened in place, so each iteration needs a fresh sealed copy; the copying
        // is part of the measured time.
        auto sealed = token.sealed_private;
        if (!open_private_token(sealed, kProtocol, token.expire_timestamp, token.nonce, params.private_key))
            state.SkipWithError("token did not open");
        // The opened bytes are parsed without the authentication code at their end.
        benchmark::DoNotOptimize(read_private_token({sealed.data(), kPrivateTokenBytes - kMacBytes}).ok());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(open_connect_token);

// One payload from client to server per iteration: seal, sendto, recvfrom, open, queue, take.
void payload_over_loopback_udp(benchmark::State& state) {
    const Key key = random_key();
    ServerConfig config;
    config.protocol_id = kProtocol;
    config.private_key = key;
    auto server = std::move(Server::create(std::move(config), 0).value());
    TokenParams params;
    params.protocol_id = kProtocol;
    params.private_key = key;
    // The token names the server's actual address, so the server has to be created first.
    params.servers = {server->address()};
    ClientConfig client_config;
    client_config.bind = Address::loopback(0);
    auto client = std::move(Client::create(*generate_connect_token(params), std::move(client_config), 0).value());
    double now = 0;
    // The clock is simulated in steps of 0.01 without sleeping, which allows about 200 rounds for
    // the handshake.
    while (!client->connected() && now < 2) {
        now += 0.01;
        server->update(now);
        client->update(now);
    }
    if (!client->connected()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<std::uint8_t> body(static_cast<std::size_t>(state.range(0)), 0x5A);
    const int index = client->client_index();
    for (auto _ : state) {
        if (!client->send_payload(body)) state.SkipWithError("send failed");
        // `now` no longer advances, so the server sees no time pass while it takes in the payload
        // just sent.
        server->update(now);
        auto got = server->receive_payload(index);
        if (!got) state.SkipWithError("payload lost on loopback");
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(payload_over_loopback_udp)->Arg(200)->Arg(1200);

}  // namespace

BENCHMARK_MAIN();
