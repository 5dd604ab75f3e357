// The layer's packet: what travels inside one encrypted connection payload (at most 1200 bytes).
//
//   header (14 bytes, little-endian)
//     u16 sequence   this packet's number, counted up by one per packet sent
//     u16 ack        the newest sequence received from the peer
//     u32 ack_bits   bit i set: sequence ack - 1 - i was received too (32 earlier packets)
//     u16 rtt        bits 0-14 the sender's smoothed round-trip estimate in whole milliseconds
//                    (saturated); bit 15 set when ack and ack_bits mean anything (the sender
//                    has received a packet), so a first packet acknowledges nothing
//     u32 tick       the sender's simulation tick when the packet was written
//   chunks, back to back until the payload ends
//     u8  channel    bits 0-5 the channel number; bit 7 set: a fragment of a larger message
//     u16 message    the message's number within its channel
//     [u16 fragment index, u16 fragment count]   fragments only; 2 <= count <= kMaxFragments
//     u16 length     the chunk's bytes that follow; never past the payload's end
//
// A message larger than one packet travels as fragments of kFragmentSize bytes (the last one
// shorter); the receiver reassembles it in a bounded buffer (reassembly.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace net {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline constexpr std::size_t kMaxPayload = 1200;        // a connection payload packet's limit
inline constexpr std::size_t kHeaderSize = 14;
inline constexpr std::size_t kChunkHeaderSize = 5;
inline constexpr std::size_t kFragmentHeaderSize = 9;
inline constexpr std::size_t kFragmentSize = 1024;
inline constexpr std::size_t kMaxFragments = 1024;      // so a message is at most 1 MiB
inline constexpr std::size_t kMaxMessageSize = kFragmentSize * kMaxFragments;
inline constexpr std::size_t kMaxChannels = 64;
// The largest message that still travels whole in one packet beside the header.
inline constexpr std::size_t kMaxUnfragmented = kMaxPayload - kHeaderSize - kChunkHeaderSize;

struct PacketHeader {
    std::uint16_t sequence = 0;
    std::uint16_t ack = 0;
    std::uint32_t ack_bits = 0;
    std::uint16_t rtt_ms = 0;  // at most 0x7FFF
    bool has_ack = false;
    std::uint32_t tick = 0;
};

struct Chunk {
    std::uint8_t channel = 0;
    std::uint16_t message = 0;
    bool fragment = false;
    std::uint16_t fragment_index = 0;
    std::uint16_t fragment_count = 0;
    ByteSpan bytes;  // points into the packet it was read from
};

struct Packet {
    PacketHeader header;
    std::vector<Chunk> chunks;
};

// Reads a payload. Fails, naming what was wrong, on a short header, a chunk that runs past the
// end, a channel number of kMaxChannels or more, or fragment fields out of range.
[[nodiscard]] base::Result<Packet> read_packet(ByteSpan payload);

void write_header(const PacketHeader& h, Bytes& out);
// Appends one chunk; the caller keeps the packet within kMaxPayload.
void write_chunk(const Chunk& c, Bytes& out);
inline std::size_t chunk_size(const Chunk& c) {
    return (c.fragment ? kFragmentHeaderSize : kChunkHeaderSize) + c.bytes.size();
}

// Sequence numbers wrap at 65536: a is newer than b when it is less than half the range ahead.
constexpr bool sequence_newer(std::uint16_t a, std::uint16_t b) {
    return a != b && static_cast<std::uint16_t>(a - b) < 0x8000;
}

}  // namespace net
