// Packet sealing and opening, replay protection and challenge tokens.
#include "net/netcode_packet.hpp"

#include <sodium.h>

namespace net::netcode {

namespace {

// Version, protocol id and prefix byte: binds a sealed packet to its game and its type.
std::array<std::uint8_t, 22> packet_associated_data(std::uint64_t protocol_id, std::uint8_t prefix) {
    std::array<std::uint8_t, 22> ad{};
    std::memcpy(ad.data(), kVersionInfo.data(), kVersionInfo.size());
    put_u64(ad.data() + 13, protocol_id);
    ad[21] = prefix;
    return ad;
}

// Exact body length per packet type, so later code can read fixed offsets without its own checks.
// A connection request is not sealed and so has no valid size here.
bool body_size_fits(PacketType type, std::size_t size) {
    switch (type) {
        case PacketType::connection_denied:
        case PacketType::disconnect: return size == 0;
        case PacketType::connection_challenge:
        case PacketType::connection_response: return size == kChallengeBodyBytes;
        case PacketType::keep_alive: return size == kKeepAliveBodyBytes;
        case PacketType::payload: return size >= 1 && size <= kMaxPayloadBytes;
        case PacketType::connection_request: break;
    }
    return false;
}

// The handshake types stay outside the replay window: they can arrive before a slot, and thus a
// window, exists.
bool replay_protected(PacketType type) {
    return type == PacketType::keep_alive || type == PacketType::payload || type == PacketType::disconnect;
}

}  // namespace

int sequence_bytes(std::uint64_t sequence) {
    int bytes = 1;
    while (bytes < 8 && (sequence >> (8 * bytes)) != 0) ++bytes;
    return bytes;
}

// Fixed layout, in the clear apart from the private part: type byte at 0, version at 1, protocol
// id at 14, expiry at 22, nonce at 30 and the sealed private token at 54. The reader below uses
// the same offsets.
void write_connection_request(std::span<std::uint8_t, kConnectionRequestBytes> out, const ConnectToken& token) {
    std::uint8_t* p = out.data();
    p[0] = 0;
    std::memcpy(p + 1, kVersionInfo.data(), kVersionInfo.size());
    put_u64(p + 14, token.protocol_id);
    put_u64(p + 22, token.expire_timestamp);
    std::memcpy(p + 30, token.nonce.data(), kNonceBytes);
    std::memcpy(p + 54, token.sealed_private.data(), kPrivateTokenBytes);
}

std::optional<Drop> read_connection_request(std::span<const std::uint8_t> packet, ConnectionRequest& out) {
    // The exact size is tested first, since every fixed offset below relies on it.
    if (packet.size() != kConnectionRequestBytes) return Drop::bad_request_size;
    // Compares the whole byte, while check_prefix looks at the low four bits only. A prefix of
    // 0x10 therefore passes there as a request and is turned away here.
    if (packet[0] != 0) return Drop::bad_packet_type;
    if (std::memcmp(packet.data() + 1, kVersionInfo.data(), kVersionInfo.size()) != 0) return Drop::bad_version;
    out.protocol_id = get_u64(packet.data() + 14);
    out.expire_timestamp = get_u64(packet.data() + 22);
    out.nonce = packet.subspan<30, kNonceBytes>();
    out.sealed_private = packet.subspan<54, kPrivateTokenBytes>();
    return std::nullopt;
}

// Writes prefix, sequence, encrypted body and tag, in that order. The caller must not reuse a
// sequence under the same key, because the nonce is made from the sequence alone.
std::size_t write_packet(PacketType type, std::uint64_t sequence, std::span<const std::uint8_t> body,
                         std::uint64_t protocol_id, const Key& key, std::span<std::uint8_t> out) {
    const int seq_bytes = sequence_bytes(sequence);
    // The high four bits hold the sequence length and the low four the type. A payload (5) with
    // sequence 0x1234 gets prefix 0x25, followed by the bytes 0x34 and 0x12.
    const auto prefix = static_cast<std::uint8_t>(seq_bytes << 4 | static_cast<int>(type));
    out[0] = prefix;
    std::uint64_t s = sequence;
    for (int i = 0; i < seq_bytes; ++i, s >>= 8) out[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s);
    std::uint8_t* cipher = out.data() + 1 + seq_bytes;
    const auto ad = packet_associated_data(protocol_id, prefix);
    const auto nonce = sequence_nonce(sequence);
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(cipher, cipher + body.size(), nullptr, body.data(),
                                                       body.size(), ad.data(), ad.size(), nullptr,
                                                       nonce.data(), key.data());
    return 1 + static_cast<std::size_t>(seq_bytes) + body.size() + kMacBytes;
}

// Leaves `type` untouched when the packet is dropped before its kind is known to be valid. Passing
// these checks is what lets open_packet index the datagram and subtract sizes without testing them
// again.
std::optional<Drop> check_prefix(std::span<const std::uint8_t> packet, Side reader, PacketType& type) {
    if (packet.empty()) return Drop::too_small;
    const int kind = packet[0] & 0x0F;
    if (kind == 0) {
        // The connection request is the one unsealed packet; only its own size check applies.
        type = PacketType::connection_request;
        return reader == Side::server ? std::nullopt : std::optional{Drop::wrong_direction};
    }
    // The smallest sealed packet: one prefix byte, one sequence byte and a 16-byte tag around an
    // empty body.
    if (packet.size() < 18) return Drop::too_small;
    if (kind >= kPacketTypes) return Drop::bad_packet_type;
    type = static_cast<PacketType>(kind);
    if (reader == Side::server && type == PacketType::connection_challenge) return Drop::wrong_direction;
    if (reader == Side::client && type == PacketType::connection_response) return Drop::wrong_direction;
    const int seq_bytes = packet[0] >> 4;
    if (seq_bytes < 1 || seq_bytes > 8) return Drop::bad_sequence_bytes;
    // Guards the subtraction in open_packet. With 8 sequence bytes the minimum rises from 18 to
    // 25, so a packet of 20 bytes passes the first size check and fails here.
    if (packet.size() < 1 + static_cast<std::size_t>(seq_bytes) + kMacBytes) return Drop::too_small;
    return std::nullopt;
}

void ReplayProtection::reset() {
    most_recent_ = 0;
    // Zero can't mark an unused entry because it is a valid sequence, hence the all-ones marker.
    received_.fill(kEmpty);
}

// Sequences that have fallen a full buffer behind the newest are treated as received. Newer ones
// are looked up in the entry they share with others of the same remainder. If the buffer held 256
// entries and the newest were 300, then 44 and below would be rejected and 45 would depend on its
// entry.
bool ReplayProtection::already_received(std::uint64_t sequence) const {
    // The first test keeps the unsigned subtraction from wrapping while fewer than a buffer's
    // worth of sequences have passed.
    if (most_recent_ >= kReplayBufferSize && sequence <= most_recent_ - kReplayBufferSize) return true;
    const std::uint64_t seen = received_[sequence % kReplayBufferSize];
    return seen != kEmpty && seen >= sequence;
}

// Call only once the packet has decrypted. A forged sequence far ahead would otherwise move the
// window and shut out the genuine packets.
void ReplayProtection::advance(std::uint64_t sequence) {
    if (sequence > most_recent_) most_recent_ = sequence;
    received_[sequence % kReplayBufferSize] = sequence;
}

std::optional<Drop> open_packet(std::span<std::uint8_t> packet, std::uint64_t protocol_id, const Key& key,
                                ReplayProtection* replay, OpenedPacket& out) {
    const std::uint8_t prefix = packet[0];
    const auto type = static_cast<PacketType>(prefix & 0x0F);
    const int seq_bytes = prefix >> 4;
    std::uint64_t sequence = 0;
    // Reads from the last byte down because the sequence is stored low byte first: 0x34, 0x12
    // becomes 0x12, then 0x1234.
    for (int i = seq_bytes - 1; i >= 0; --i) sequence = (sequence << 8) | packet[1 + static_cast<std::size_t>(i)];
    const bool protect = replay != nullptr && replay_protected(type);
    // Tested before decryption, which spares the cipher work for repeats.
    if (protect && replay->already_received(sequence)) return Drop::replayed;

    std::uint8_t* cipher = packet.data() + 1 + seq_bytes;
    const std::size_t body_size = packet.size() - 1 - static_cast<std::size_t>(seq_bytes) - kMacBytes;
    const auto ad = packet_associated_data(protocol_id, prefix);
    const auto nonce = sequence_nonce(sequence);
    // Decrypts over the ciphertext, so the datagram is changed and `out.body` is valid only as
    // long as the caller's buffer.
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(cipher, nullptr, cipher, body_size, cipher + body_size,
                                                           ad.data(), ad.size(), nonce.data(), key.data()) != 0)
        return Drop::decrypt_failed;
    // The packet is genuine from here on, so its sequence is used up even if the body size is then
    // refused.
    if (protect) replay->advance(sequence);
    if (!body_size_fits(type, body_size)) return Drop::bad_size;
    out = OpenedPacket{type, sequence, {cipher, body_size}};
    return std::nullopt;
}

ChallengeToken seal_challenge_token(std::uint64_t client_id, const UserData& user_data, std::uint64_t sequence,
                                    const Key& key) {
    // Starts as zeros, so whatever room the id and user data leave is sealed as zero padding.
    ChallengeToken token{};
    // The plaintext is built in the token itself and encrypted in place, with the tag filling the
    // last kMacBytes. No associated data is bound, so the opener passes none either.
    put_u64(token.data(), client_id);
    std::memcpy(token.data() + 8, user_data.data(), user_data.size());
    const auto nonce = sequence_nonce(sequence);
    constexpr std::size_t plain = kChallengeTokenBytes - kMacBytes;
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(token.data(), token.data() + plain, nullptr, token.data(), plain,
                                                       nullptr, 0, nullptr, nonce.data(), key.data());
    return token;
}

std::optional<ChallengeContents> open_challenge_token(const ChallengeToken& token, std::uint64_t sequence,
                                                      const Key& key) {
    // Works on a copy because decryption is in place and the caller's token is const.
    ChallengeToken plain_token = token;
    const auto nonce = sequence_nonce(sequence);
    constexpr std::size_t plain = kChallengeTokenBytes - kMacBytes;
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain_token.data(), nullptr, plain_token.data(), plain,
                                                           plain_token.data() + plain, nullptr, 0, nonce.data(),
                                                           key.data()) != 0)
        return std::nullopt;
    ChallengeContents contents{};
    contents.client_id = get_u64(plain_token.data());
    std::memcpy(contents.user_data.data(), plain_token.data() + 8, kUserDataBytes);
    return contents;
}

}  // namespace net::netcode
