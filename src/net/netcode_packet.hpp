// The netcode packet codec shared by client and server: byte order helpers, the prefix byte and
// variable-length sequence, packet sealing and opening, replay protection and challenge tokens.
// Exposed beside the connection types so tests, fuzz targets and benchmarks reach the readers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "net/netcode.hpp"

namespace net::netcode {

enum class PacketType : std::uint8_t {
    connection_request = 0,
    connection_denied = 1,
    connection_challenge = 2,
    connection_response = 3,
    keep_alive = 4,
    payload = 5,
    disconnect = 6,
};
inline constexpr int kPacketTypes = 7;
inline constexpr std::size_t kChallengeBodyBytes = 8 + kChallengeTokenBytes;
inline constexpr std::size_t kKeepAliveBodyBytes = 8;

// Which end reads: each ignores the types only the other end receives.
enum class Side : std::uint8_t { client, server };

// ---- little-endian bytes --------------------------------------------------------------------

inline void put_u64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint64_t get_u64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The 96-bit packet and challenge nonce: four zero bytes, then the sequence little-endian.
inline std::array<std::uint8_t, 12> sequence_nonce(std::uint64_t sequence) {
    std::array<std::uint8_t, 12> nonce{};
    put_u64(nonce.data() + 4, sequence);
    return nonce;
}

// Bytes needed for `sequence` with high zero bytes left off (at least 1).
int sequence_bytes(std::uint64_t sequence);

// ---- packets --------------------------------------------------------------------------------

// Writes the connection request (always 1078 bytes) into `out`.
void write_connection_request(std::span<std::uint8_t, kConnectionRequestBytes> out, const ConnectToken& token);

struct ConnectionRequest {
    std::uint64_t protocol_id;
    std::uint64_t expire_timestamp;
    std::span<const std::uint8_t> nonce;           // kNonceBytes
    std::span<const std::uint8_t> sealed_private;  // kPrivateTokenBytes
};
// Reads the request's fields after the size and version checks; the fields point into `packet`.
[[nodiscard]] std::optional<Drop> read_connection_request(std::span<const std::uint8_t> packet, ConnectionRequest& out);

// Seals one packet of type >= 1 into `out` (room for kMaxPacketBytes) and returns its length.
// `body` is the per-type data, at most 1200 bytes.
std::size_t write_packet(PacketType type, std::uint64_t sequence, std::span<const std::uint8_t> body,
                         std::uint64_t protocol_id, const Key& key, std::span<std::uint8_t> out);

// Checks that need no key, in the order the protocol fixes: size, type, direction, sequence
// length, size for that length. The type on success.
[[nodiscard]] std::optional<Drop> check_prefix(std::span<const std::uint8_t> packet, Side reader, PacketType& type);

class ReplayProtection {
public:
    ReplayProtection() { reset(); }
    void reset();
    bool already_received(std::uint64_t sequence) const;
    void advance(std::uint64_t sequence);

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    std::uint64_t most_recent_ = 0;
    std::array<std::uint64_t, kReplayBufferSize> received_{};
};

struct OpenedPacket {
    PacketType type;
    std::uint64_t sequence;
    std::span<std::uint8_t> body;  // decrypted in place inside the datagram
};
// Opens a packet that passed check_prefix: replay test (when `replay` is given and the type is
// protected), decryption in place, replay advance, body size for the type.
[[nodiscard]] std::optional<Drop> open_packet(std::span<std::uint8_t> packet, std::uint64_t protocol_id, const Key& key,
                                              ReplayProtection* replay, OpenedPacket& out);

// ---- challenge tokens -----------------------------------------------------------------------

using ChallengeToken = std::array<std::uint8_t, kChallengeTokenBytes>;
ChallengeToken seal_challenge_token(std::uint64_t client_id, const UserData& user_data, std::uint64_t sequence,
                                    const Key& key);
// The client id and user data when the token opens; none otherwise.
struct ChallengeContents {
    std::uint64_t client_id;
    UserData user_data;
};
std::optional<ChallengeContents> open_challenge_token(const ChallengeToken& token, std::uint64_t sequence,
                                                      const Key& key);

}  // namespace net::netcode
