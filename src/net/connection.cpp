/*
 * Carries messages over packets that may be lost, repeated or reordered. send queues a message on
 * its channel; write_packets cuts queued messages into chunks and notes in sent_ what each packet
 * carried; receive matches the peer's acks against those notes to retire messages. Incoming chunks
 * pass the duplicate check and reassembly, then the rule of their channel's mode, and wait until
 * take_delivered. Ids and sequences are 16 bits wide and wrap, so distances are taken as unsigned
 * 16-bit differences.
 */
#include "net/connection.hpp"

#include <algorithm>
#include <numeric>
#include <string>

namespace net {
namespace {
// A record is overwritten 1024 packets later. An ack that comes after that finds another sequence
// in the slot and is ignored.
constexpr std::size_t kSentRing = 1024;
}

Connection::Connection(std::vector<ChannelConfig> channels) : sent_(kSentRing) {
    // A channel's number is its position in the list; entries beyond kMaxChannels are left out.
    channels_.resize(std::min(channels.size(), kMaxChannels));
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        Channel& ch = channels_[i];
        ch.config = channels[i];
        if (ch.config.mode == Mode::OrderedReliable) ch.ordered_hold.resize(kWindow);
        if (ch.config.mode == Mode::UnorderedReliable) {
            ch.seen.resize(kWindow);
            ch.seen_id.resize(kWindow);
        }
    }
}

base::Result<std::uint16_t> Connection::send(std::uint8_t channel, ByteSpan message) {
    if (channel >= channels_.size()) return base::error("no channel " + std::to_string(channel));
    if (message.size() > kMaxMessageSize)
        return base::error("message of " + std::to_string(message.size()) + " bytes is larger than " +
                           std::to_string(kMaxMessageSize));
    Channel& ch = channels_[channel];
    Outgoing o;
    // Ids have no gaps and messages leave `pending` only at the front, so process_ack can find one
    // by subtracting the front's id.
    o.id = ch.next_id++;
    o.bytes.assign(message.begin(), message.end());
    // Rounds up: if a fragment held 1000 bytes, 2500 bytes would need three.
    if (message.size() > kMaxUnfragmented)
        o.fragments = static_cast<std::uint16_t>((message.size() + kFragmentSize - 1) / kFragmentSize);
    o.last_sent.resize(o.fragments);
    o.acked.resize(o.fragments);
    ch.pending.push_back(std::move(o));
    return ch.pending.back().id;
}

std::optional<Dropped> Connection::receive(ByteSpan payload, Instant now) {
    auto packet = read_packet(payload);
    if (!packet) {
        ++stats_.packets_dropped;
        return Dropped{DropKind::Malformed, "bad packet: " + packet.error()};
    }
    // Checked for the whole packet before state changes, so a refused packet is never
    // acknowledged.
    for (const Chunk& c : packet->chunks)
        if (c.channel >= channels_.size()) {
            ++stats_.packets_dropped;
            return Dropped{DropKind::UnknownChannel, "bad packet: no channel " + std::to_string(c.channel)};
        }
    const PacketHeader& h = packet->header;
    // The receive window: the newest sequence and a bit for each of the 32 before it.
    if (!any_received_) {
        any_received_ = true;
        remote_latest_ = h.sequence;
        remote_bits_ = 0;
    } else if (sequence_newer(h.sequence, remote_latest_)) {
        // Bit n stands for the sequence n + 1 before the newest. Going from 10 to 13 shifts by 3
        // and sets bit 2 for packet 10, leaving 11 and 12 clear. The 64-bit operands keep a shift
        // of 32 defined.
        std::uint32_t shift = static_cast<std::uint16_t>(h.sequence - remote_latest_);
        remote_bits_ = shift > 32 ? 0u
                                  : static_cast<std::uint32_t>(std::uint64_t{remote_bits_} << shift |
                                                               std::uint64_t{1} << (shift - 1));
        remote_latest_ = h.sequence;
    } else {
        // With 13 as the newest, packet 11 is 2 back and is looked up in bit 1.
        std::uint32_t back = static_cast<std::uint16_t>(remote_latest_ - h.sequence);
        if (back == 0 || back > 32 || (remote_bits_ >> (back - 1) & 1)) {
            ++stats_.packets_dropped;
            if (back == 0 || back <= 32) return Dropped{DropKind::Duplicate, "duplicate packet"};
            return Dropped{DropKind::TooOld, "packet older than the ack window"};
        }
        remote_bits_ |= 1u << (back - 1);
    }
    ++stats_.packets_received;
    ack_owed_ = true;
    // A late packet must not move the peer's tick backwards; a default Instant means none was
    // heard yet.
    if (h.tick >= peer_tick_ || peer_tick_heard_ == Instant{}) {
        peer_tick_ = h.tick;
        peer_tick_heard_ = now;
    }
    peer_rtt_ms_ = h.rtt_ms;

    // Bit i acknowledges ack - 1 - i, with wrapping: ack 5 and bit 7 mean packet 65533. Only the
    // newest ack is timed, since the bits repeat older ones.
    if (h.has_ack) {
        process_ack(h.ack, now, true);
        for (std::uint32_t i = 0; i < 32; ++i)
            if (h.ack_bits >> i & 1) process_ack(static_cast<std::uint16_t>(h.ack - 1 - i), now, false);
    }
    for (const Chunk& c : packet->chunks) accept_chunk(c, h.tick);
    return std::nullopt;
}

void Connection::process_ack(std::uint16_t seq, Instant now, bool sample_rtt) {
    SentPacket& s = sent_[seq % kSentRing];
    // Successive headers repeat the same acks; clearing `live` makes each packet count once.
    if (!s.live || s.sequence != seq) return;
    s.live = false;
    if (sample_rtt) {
        Duration sample = now - s.sent;
        if (!rtt_measured_) {
            rtt_ = sample;
            rtt_measured_ = true;
        } else {
            // Moves a tenth of the way to the sample: 100 ms followed by a sample of 150 ms gives
            // 105 ms.
            rtt_ += (sample - rtt_) / 10;
        }
    }
    for (const SentEntry& e : s.entries) {
        Channel& ch = channels_[e.channel];
        // Unreliable messages leave `pending` once sent, so there is nothing to look up.
        if (!reliable(ch.config.mode)) {
            acked_.push_back({e.channel, e.message});
            continue;
        }
        if (ch.pending.empty()) continue;
        // An id already retired wraps to a large distance: with 7 at the front, 5 gives 65534 and
        // is skipped.
        std::uint16_t at = static_cast<std::uint16_t>(e.message - ch.pending.front().id);
        if (at >= ch.pending.size()) continue;
        Outgoing& o = ch.pending[at];
        // A resent fragment can be acknowledged through several packets but must be counted once.
        if (!o.acked[e.fragment]) {
            o.acked[e.fragment] = true;
            if (++o.acked_count == o.fragments) acked_.push_back({e.channel, e.message});
        }
        // A finished message behind an unfinished one stays, which keeps the ids in the queue
        // consecutive.
        while (!ch.pending.empty() && ch.pending.front().acked_count == ch.pending.front().fragments)
            ch.pending.pop_front();
    }
}

bool Connection::is_duplicate_reliable(Channel& ch, std::uint16_t id) const {
    switch (ch.config.mode) {
    case Mode::OrderedReliable: {
        // Ids already delivered wrap to a large distance: expecting 10, id 9 gives 65535. The
        // sender stays within kWindow of its oldest unacknowledged message, so new ids fall below
        // the limit.
        std::uint16_t ahead = static_cast<std::uint16_t>(id - ch.next_expected);
        return ahead >= kWindow || ch.ordered_hold[id % kWindow].has_value();
    }
    // Ids kWindow apart share a slot, so the stored id must match too.
    case Mode::UnorderedReliable: return ch.seen[id % kWindow] && ch.seen_id[id % kWindow] == id;
    case Mode::SequencedReliable: return ch.newest_delivered && !sequence_newer(id, *ch.newest_delivered);
    default: return false;
    }
}

void Connection::accept_chunk(const Chunk& c, std::uint32_t tick) {
    Channel& ch = channels_[c.channel];
    // Tested before reassembly, so late fragments of a delivered message do not start collecting
    // it again.
    if (reliable(ch.config.mode) && is_duplicate_reliable(ch, c.message)) return;
    if (!c.fragment) return deliver(c.channel, c.message, Bytes(c.bytes.begin(), c.bytes.end()), tick);
    if (auto whole = ch.reassembly.add(c.message, c.fragment_index, c.fragment_count, c.bytes))
        deliver(c.channel, c.message, std::move(*whole), tick);
}

void Connection::deliver(std::uint8_t channel, std::uint16_t id, Bytes bytes, std::uint32_t tick) {
    Channel& ch = channels_[channel];
    switch (ch.config.mode) {
    case Mode::OrderedReliable:
        // Expecting 5, message 6 is held; when 5 arrives, both are released in order, with the
        // tick of the packet that filled the gap.
        ch.ordered_hold[id % kWindow] = std::move(bytes);
        while (auto& slot = ch.ordered_hold[ch.next_expected % kWindow]) {
            delivered_.push_back({channel, ch.next_expected, tick, std::move(*slot)});
            slot.reset();
            ++ch.next_expected;
        }
        return;
    case Mode::UnorderedReliable:
        ch.seen[id % kWindow] = 1;
        ch.seen_id[id % kWindow] = id;
        break;
    case Mode::SequencedReliable:
    case Mode::SequencedUnreliable:
        // Sequenced unreliable messages skip the check in accept_chunk, so stale ones are stopped
        // here.
        if (ch.newest_delivered && !sequence_newer(id, *ch.newest_delivered)) return;
        ch.newest_delivered = id;
        break;
    default: break;
    }
    delivered_.push_back({channel, id, tick, std::move(bytes)});
}

std::vector<Delivered> Connection::take_delivered() { return std::exchange(delivered_, {}); }
std::vector<Connection::Acked> Connection::take_acked() { return std::exchange(acked_, {}); }

std::size_t Connection::unacked() const {
    std::size_t n = 0;
    for (const Channel& ch : channels_)
        if (reliable(ch.config.mode)) n += ch.pending.size();
    return n;
}

void Connection::write_packets(Instant now, std::uint32_t tick, std::vector<Bytes>& out, std::size_t max_packets) {
    std::vector<std::size_t> order(channels_.size());
    std::iota(order.begin(), order.end(), 0);
    // Higher priority goes first; the stable sort keeps equal ones in channel order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return channels_[a].config.priority > channels_[b].config.priority; });

    std::size_t written = 0;
    Bytes* packet = nullptr;
    SentPacket* record = nullptr;
    auto open = [&]() -> bool {
        if (written == max_packets) return false;
        ++written;
        // Taken anew for each packet, since growing `out` may move the earlier ones.
        packet = &out.emplace_back();
        packet->reserve(kMaxPayload);
        std::uint16_t seq = next_sequence_++;
        auto rtt_ms = std::chrono::duration_cast<std::chrono::milliseconds>(rtt_).count();
        write_header({seq, remote_latest_, remote_bits_, static_cast<std::uint16_t>(std::clamp<long long>(rtt_ms, 0, 0x7FFF)),
                      any_received_, tick},
                     *packet);
        record = &sent_[seq % kSentRing];
        *record = {true, seq, now, {}};
        return true;
    };
    // Adds a chunk, opening a new packet when it does not fit; false when the flush is full.
    auto add = [&](const Chunk& c) -> bool {
        if (!packet || packet->size() + chunk_size(c) > kMaxPayload)
            if (!open()) return false;
        write_chunk(c, *packet);
        record->entries.push_back({c.channel, c.message, c.fragment_index});
        return true;
    };

    bool full = false;
    for (std::size_t index : order) {
        Channel& ch = channels_[index];
        bool rel = reliable(ch.config.mode);
        // Waits the scaled round trip, but never less than the channel's min_resend.
        Duration resend = std::max(ch.config.min_resend,
                                   std::chrono::duration_cast<Duration>(rtt_ * static_cast<double>(ch.config.resend_factor)));
        for (std::size_t m = 0; m < ch.pending.size() && !full; ++m) {
            Outgoing& o = ch.pending[m];
            // Messages beyond the window wait until the oldest one is acknowledged, matching the
            // receiver's kWindow slots.
            if (rel && static_cast<std::uint16_t>(o.id - ch.pending.front().id) >= kWindow) break;
            for (std::uint16_t f = 0; f < o.fragments; ++f) {
                if (o.acked[f]) continue;
                // An unreliable fragment is sent once; a reliable one again after `resend` without
                // an ack.
                if (o.last_sent[f] && (!rel || now - *o.last_sent[f] < resend)) continue;
                Chunk c{static_cast<std::uint8_t>(index), o.id, o.fragments > 1, f, o.fragments, {}};
                std::size_t from = std::size_t{f} * kFragmentSize;
                c.bytes = o.fragments > 1 ? ByteSpan(o.bytes).subspan(from, std::min(kFragmentSize, o.bytes.size() - from))
                                          : ByteSpan(o.bytes);
                // What did not fit keeps its last_sent unchanged and is tried again on the next
                // call.
                if (!add(c)) {
                    full = true;
                    break;
                }
                if (o.last_sent[f]) ++stats_.resends;
                o.last_sent[f] = now;
            }
        }
        if (!rel)  // an unreliable message leaves once: drop those fully sent
            while (!ch.pending.empty() &&
                   std::all_of(ch.pending.front().last_sent.begin(), ch.pending.front().last_sent.end(),
                               [](const auto& t) { return t.has_value(); }))
                ch.pending.pop_front();
        if (full) break;
    }
    // With nothing to send, a header alone carries the acks. If max_packets is 0, no packet opens
    // and the ack stays owed.
    if (written == 0 && ack_owed_) open();
    if (written > 0) ack_owed_ = false;
    stats_.packets_sent += written;
    for (std::size_t i = out.size() - written; i < out.size(); ++i) stats_.bytes_sent += out[i].size();
}

}  // namespace net
