/*
 * Turns a payload into a header with a list of chunks, and appends headers and chunks to a byte
 * buffer in the same layout. Reading checks each length before moving its cursor past it and stops
 * at the first fault, so a caller gets a whole packet or an error. Writing checks nothing:
 * write_header goes first, then write_chunk once per chunk, with sizes and ranges kept by the
 * caller.
 */
#include "net/packet.hpp"

#include <algorithm>
#include <string>

namespace net {
namespace {

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* p) {
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

base::Result<Packet> read_packet(ByteSpan payload) {
    if (payload.size() < kHeaderSize) return base::error("packet shorter than its header");
    if (payload.size() > kMaxPayload) return base::error("packet longer than " + std::to_string(kMaxPayload) + " bytes");
    const std::uint8_t* p = payload.data();
    const std::uint8_t* end = p + payload.size();
    Packet packet;
    std::uint16_t rtt = u16_at(p + 8);
    packet.header = {u16_at(p), u16_at(p + 2), u32_at(p + 4), static_cast<std::uint16_t>(rtt & 0x7FFF), (rtt & 0x8000) != 0,
                     u32_at(p + 10)};
    p += kHeaderSize;
    // A payload that ends right after the header is valid and has no chunks.
    while (p < end) {
        // These 5 bytes cover the channel, message and length of a whole chunk; a fragment needs 4
        // more, tested below.
        if (end - p < static_cast<std::ptrdiff_t>(kChunkHeaderSize)) return base::error("chunk header cut short");
        Chunk c;
        c.channel = *p & 0x3F;
        c.fragment = (*p & 0x80) != 0;
        if (*p & 0x40) return base::error("chunk flags hold an unknown bit");
        c.message = u16_at(p + 1);
        p += 3;
        if (c.fragment) {
            // Six bytes are the index, the count and the length that is read after this block.
            if (end - p < 6) return base::error("fragment header cut short");
            c.fragment_index = u16_at(p);
            c.fragment_count = u16_at(p + 2);
            p += 4;
            if (c.fragment_count < 2 || c.fragment_count > kMaxFragments || c.fragment_index >= c.fragment_count)
                return base::error("fragment " + std::to_string(c.fragment_index) + " of " +
                                   std::to_string(c.fragment_count) + " is out of range");
        }
        std::size_t length = u16_at(p);
        p += 2;
        if (length > static_cast<std::size_t>(end - p)) return base::error("chunk length runs past the packet");
        if (c.fragment && (length == 0 || length > kFragmentSize)) return base::error("fragment size out of range");
        // A view, not a copy: the payload must outlive the returned packet.
        c.bytes = ByteSpan(p, length);
        p += length;
        packet.chunks.push_back(c);
    }
    return packet;
}

void write_header(const PacketHeader& h, Bytes& out) {
    put16(out, h.sequence);
    put16(out, h.ack);
    put32(out, h.ack_bits);
    // Saturating keeps a long round trip out of bit 15: 40000 ms is sent as 32767.
    put16(out, static_cast<std::uint16_t>(std::min<std::uint16_t>(h.rtt_ms, 0x7FFF) | (h.has_ack ? 0x8000 : 0)));
    put32(out, h.tick);
}

void write_chunk(const Chunk& c, Bytes& out) {
    out.push_back(static_cast<std::uint8_t>(c.channel | (c.fragment ? 0x80 : 0)));
    put16(out, c.message);
    if (c.fragment) {
        put16(out, c.fragment_index);
        put16(out, c.fragment_count);
    }
    put16(out, static_cast<std::uint16_t>(c.bytes.size()));
    out.insert(out.end(), c.bytes.begin(), c.bytes.end());
}

}  // namespace net
