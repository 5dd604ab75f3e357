// One end of a link: sequence numbers and acks, the round-trip estimate, the channels, and
// fragmentation of large messages. It knows nothing of sockets or of the engine: payloads go in
// through `receive` and come out of `write_packets`, so tests drive two ends by hand.
//
// Channels are numbered in the order given. Reliable channels keep every message until a packet
// holding it (or, for a fragmented one, each of its fragments) is acknowledged, and send it
// again once max(min_resend, resend_factor x RTT) has passed since it last left. Receiving,
//   ordered    hands messages over exactly once, in send order;
//   unordered  hands them over exactly once, as they complete;
//   sequenced  hands over only a message newer than every one handed over before.
// Unreliable channels send a message once; the with-acks mode reports which were acknowledged
// (replication uses this to know what the peer holds).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "net/packet.hpp"
#include "net/reassembly.hpp"

namespace net {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::nanoseconds;  // time since an epoch the caller chooses

enum class Mode : std::uint8_t {
    UnorderedUnreliableWithAcks,
    UnorderedUnreliable,
    SequencedUnreliable,
    UnorderedReliable,
    SequencedReliable,
    OrderedReliable,
};
constexpr bool reliable(Mode m) { return m >= Mode::UnorderedReliable; }

struct ChannelConfig {
    Mode mode = Mode::OrderedReliable;
    float resend_factor = 1.5f;
    Duration min_resend{0};
    float priority = 1.0f;  // higher leaves first when a flush cannot take everything
};

struct Delivered {
    std::uint8_t channel = 0;
    std::uint16_t message = 0;
    std::uint32_t tick = 0;  // the peer's tick in the packet that completed the message
    Bytes bytes;
};

// Why a received payload was dropped whole. The first two are packets nobody can read; the
// others are readable packets that came again or too late.
enum class DropKind : std::uint8_t { Malformed, UnknownChannel, Duplicate, TooOld };
inline constexpr bool unreadable(DropKind k) { return k == DropKind::Malformed || k == DropKind::UnknownChannel; }
struct Dropped {
    DropKind kind = DropKind::Malformed;
    std::string detail;  // "bad packet: ...", "duplicate packet", ...
};

struct ConnectionStats {
    std::uint64_t packets_sent = 0, packets_received = 0;
    std::uint64_t packets_dropped = 0;  // malformed, duplicated or too old
    std::uint64_t resends = 0;
    std::uint64_t bytes_sent = 0;
};

class Connection {
public:
    static constexpr std::uint16_t kWindow = 512;     // reliable messages in flight per channel
    static constexpr Duration kInitialRtt = std::chrono::milliseconds(100);

    explicit Connection(std::vector<ChannelConfig> channels);

    // Queues a message; returns its number in the channel, or an error for an unknown channel
    // or a message larger than kMaxMessageSize.
    [[nodiscard]] base::Result<std::uint16_t> send(std::uint8_t channel, ByteSpan message);

    // Takes in one received payload. A malformed packet, one naming a channel this end does not
    // have, a duplicate or one older than the ack window is dropped whole and counted in
    // packets_dropped; returns why it was dropped, or nothing when it was taken in.
    [[nodiscard]] std::optional<Dropped> receive(ByteSpan payload, Instant now);

    // Moves out every message completed since the last call, channels in arrival order.
    std::vector<Delivered> take_delivered();
    // Messages acknowledged since the last call: on with-acks channels each packet holding one,
    // on reliable channels a message once all its fragments are.
    struct Acked {
        std::uint8_t channel;
        std::uint16_t message;
    };
    std::vector<Acked> take_acked();

    // Writes the payloads due now (at most `max_packets`); sends a bare header when acks are
    // owed and nothing else is due.
    void write_packets(Instant now, std::uint32_t tick, std::vector<Bytes>& out, std::size_t max_packets = 64);

    Duration rtt() const { return rtt_; }
    bool rtt_measured() const { return rtt_measured_; }
    std::uint32_t peer_tick() const { return peer_tick_; }       // newest tick heard from the peer
    Instant peer_tick_heard() const { return peer_tick_heard_; }  // when it arrived
    Duration peer_rtt() const { return std::chrono::milliseconds(peer_rtt_ms_); }
    const ConnectionStats& stats() const { return stats_; }
    // Reliable messages not yet acknowledged, over all channels.
    std::size_t unacked() const;

private:
    struct Outgoing {
        std::uint16_t id = 0;
        Bytes bytes;
        std::uint16_t fragments = 1;  // 1: travels whole
        std::vector<std::optional<Instant>> last_sent;  // per fragment
        std::vector<bool> acked;
        std::uint16_t acked_count = 0;
    };
    struct Channel {
        ChannelConfig config;
        std::uint16_t next_id = 0;
        std::deque<Outgoing> pending;  // reliable: unacked in id order; unreliable: not yet sent
        // receive side
        std::uint16_t next_expected = 0;                  // ordered
        std::optional<std::uint16_t> newest_delivered;    // sequenced
        std::vector<std::optional<Bytes>> ordered_hold;   // ordered: completed, waiting for earlier ones
        std::vector<std::uint8_t> seen;                   // unordered reliable: delivered ids, by id % kWindow
        std::vector<std::uint16_t> seen_id;
        Reassembly reassembly;
    };
    struct SentEntry {
        std::uint8_t channel;
        std::uint16_t message;
        std::uint16_t fragment;
    };
    struct SentPacket {
        bool live = false;
        std::uint16_t sequence = 0;
        Instant sent{};
        std::vector<SentEntry> entries;
    };

    void process_ack(std::uint16_t seq, Instant now, bool sample_rtt);
    void accept_chunk(const Chunk& c, std::uint32_t tick);
    void deliver(std::uint8_t channel, std::uint16_t id, Bytes bytes, std::uint32_t tick);
    bool is_duplicate_reliable(Channel& ch, std::uint16_t id) const;

    std::vector<Channel> channels_;
    std::vector<SentPacket> sent_;  // ring by sequence
    std::uint16_t next_sequence_ = 0;
    // receive window
    bool any_received_ = false;
    std::uint16_t remote_latest_ = 0;
    std::uint32_t remote_bits_ = 0;
    bool ack_owed_ = false;
    std::uint32_t peer_tick_ = 0;
    Instant peer_tick_heard_{};
    std::uint16_t peer_rtt_ms_ = 0;
    Duration rtt_ = kInitialRtt;
    bool rtt_measured_ = false;
    std::vector<Delivered> delivered_;
    std::vector<Acked> acked_;
    ConnectionStats stats_;
};

}  // namespace net
