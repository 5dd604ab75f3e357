// Fuzzes the packet readers on both sides. The first byte picks a mode: read the rest as a
// datagram (prefix checks, then opening with a fixed key and a replay window), or seal the rest
// as a body and check that it opens back to itself exactly when its size suits its type.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/netcode_packet.hpp"

using namespace net::netcode;

namespace {

const Key kFixedKey = [] {
    Key k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i);
    return k;
}();
constexpr std::uint64_t kProtocol = 0x746f76656c5f6d6dULL;

void read_datagram(const std::uint8_t* data, std::size_t size, Side side) {
    std::vector<std::uint8_t> packet(data, data + size);
    PacketType type{};
    if (check_prefix(packet, side, type)) return;
    if (type == PacketType::connection_request) {
        ConnectionRequest request{};
        if (!read_connection_request(packet, request) &&
            (request.nonce.size() != kNonceBytes || request.sealed_private.size() != kPrivateTokenBytes))
            std::abort();
        return;
    }
    static ReplayProtection replay;
    OpenedPacket opened{};
    if (!open_packet(packet, kProtocol, kFixedKey, &replay, opened) &&
        (opened.body.data() < packet.data() || opened.body.data() + opened.body.size() > packet.data() + packet.size()))
        std::abort();
}

void seal_and_open(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return;
    const auto type = static_cast<PacketType>(1 + data[0] % 6);
    std::uint64_t sequence = 0;
    std::memcpy(&sequence, data + 1, 8);
    const std::size_t body_size = std::min<std::size_t>(size - 9, kMaxPayloadBytes);
    std::vector<std::uint8_t> out(kMaxPacketBytes);
    const auto n = write_packet(type, sequence, {data + 9, body_size}, kProtocol, kFixedKey, out);
    out.resize(n);
    const Side reader = type == PacketType::connection_challenge ? Side::client : Side::server;
    PacketType seen{};
    if (auto drop = check_prefix(out, reader, seen)) {
        if (*drop != Drop::too_small || n >= 18) std::abort();
        return;
    }
    if (seen != type) std::abort();
    OpenedPacket opened{};
    ReplayProtection replay;
    const auto drop = open_packet(out, kProtocol, kFixedKey, &replay, opened);
    if (drop && *drop != Drop::bad_size) std::abort();
    if (!drop && (opened.sequence != sequence || opened.body.size() != body_size ||
                  std::memcmp(opened.body.data(), data + 9, body_size) != 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
        case 0: read_datagram(data + 1, size - 1, Side::server); break;
        case 1: read_datagram(data + 1, size - 1, Side::client); break;
        default: seal_and_open(data + 1, size - 1); break;
    }
    return 0;
}
