// Packets, acks, channels and fragmentation between two connection ends over a bad wire.
#include <gtest/gtest.h>

#include <string>

#include "link_fixture.hpp"
#include "net/packet.hpp"
#include "net/reassembly.hpp"

using namespace net;
using namespace std::chrono_literals;
using net::testing::LinkPair;

namespace {

// The bytes depend on both seed and position, so a swapped message or a misplaced fragment shows
// up in a comparison. Seed 1 gives 31, 38, 45 and so on, wrapping at 256.
Bytes message_bytes(std::size_t n, std::uint32_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    return b;
}

// A channel's number is its position here: the tests send on 0, 1 and 3 by index, so reordering
// the list changes which mode they exercise.
const std::vector<ChannelConfig> kChannels = {
    {Mode::OrderedReliable}, {Mode::SequencedUnreliable}, {Mode::UnorderedReliable}, {Mode::UnorderedUnreliableWithAcks}};

}  // namespace

// All 400 messages are queued before the first step. Eight of them (i = 7, 57, ... 357) are 5007
// to 5357 bytes long and must be fragmented, so small messages behind them have to wait for
// reassembly.
TEST(LayerConnection, OrderedReliableDeliversEachMessageOnceInOrderUnderLossReorderingAndDuplication) {
    LinkPair link(kChannels, {40ms, 30ms, 0.2f}, 0.1);
    std::vector<Bytes> sent;
    for (std::uint32_t i = 0; i < 400; ++i) {
        // Mostly small messages, some that must be fragmented.
        sent.push_back(message_bytes(i % 50 == 7 ? 5000 + i : 1 + i % 90, i));
        ASSERT_TRUE(link.a.send(0, sent.back()));
    }
    std::vector<Bytes> got;
    for (int s = 0; s < 2000 && got.size() < sent.size(); ++s) {
        link.step();
        for (Delivered& d : link.b.take_delivered()) {
            ASSERT_EQ(d.channel, 0);
            got.push_back(std::move(d.bytes));
        }
    }
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(got[i], sent[i]) << "message " << i;
    // The last delivery can come before its ack has travelled back. These 200 steps, 3.2 s of fake
    // time, let acks, resends and second copies drain before the checks below.
    for (int s = 0; s < 200; ++s) link.step();
    EXPECT_TRUE(link.b.take_delivered().empty());  // nothing late and nothing twice
    EXPECT_EQ(link.a.unacked(), 0u);
    EXPECT_GT(link.a.stats().resends, 0u);
    EXPECT_GT(link.b.stats().packets_dropped, 0u);  // duplicates were seen and dropped
}

TEST(LayerConnection, A300KilobyteMessageArrivesWholeOverALossyLink) {
    LinkPair link(kChannels, {20ms, 5ms, 0.1f});
    Bytes big = message_bytes(300 * 1024, 9);
    ASSERT_TRUE(link.a.send(0, big));
    std::vector<Delivered> got;
    // The loop stops at the first delivery of any kind, so a partly assembled message handed over
    // early would fail the comparison below.
    for (int s = 0; s < 600 && got.empty(); ++s) {
        link.step();
        got = link.b.take_delivered();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, big);
}

// A message goes out in each 10 ms step, so there is steady traffic to measure. The 100 steps
// cover one second, about ten round trips.
TEST(LayerConnection, RoundTripEstimateFollowsTheLinkLatency) {
    LinkPair link(kChannels, {50ms, 0ms, 0});
    for (int s = 0; s < 100; ++s) {
        ASSERT_TRUE(link.a.send(1, message_bytes(10, 1)));
        link.step(10ms);
    }
    ASSERT_TRUE(link.a.rtt_measured());
    // 50 ms each way plus up to one step of waiting for the reply.
    EXPECT_GE(link.a.rtt(), 100ms);
    EXPECT_LE(link.a.rtt(), 125ms);
    // The header carries the sender's estimate to the peer.
    using Ms = std::chrono::duration<double, std::milli>;
    // What b holds was written by a one trip earlier, so it trails a's current estimate and is
    // compared with a 5 ms tolerance.
    EXPECT_NEAR(Ms(link.b.peer_rtt()).count(), Ms(link.a.rtt()).count(), 5.0);
}

// The packets are passed by hand, newest first. Both receive calls return no drop: the late packet
// is itself acceptable, and it is the channel that discards message 1 because 2 was already handed
// over.
TEST(LayerConnection, SequencedChannelDropsMessagesOlderThanOneAlreadyHandedOver) {
    Connection a(kChannels), b(kChannels);
    std::vector<Bytes> first, second;
    ASSERT_TRUE(a.send(1, Bytes{1}));
    a.write_packets(0ns, 0, first);
    ASSERT_TRUE(a.send(1, Bytes{2}));
    a.write_packets(1ms, 1, second);
    ASSERT_FALSE(b.receive(second[0], 2ms));
    ASSERT_FALSE(b.receive(first[0], 3ms));
    auto got = b.take_delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, Bytes{2});
}

TEST(LayerConnection, WithAcksChannelReportsWhichMessagesThePeerReceived) {
    LinkPair link(kChannels);
    auto id = link.a.send(3, Bytes{5, 6});
    ASSERT_TRUE(id);
    for (int s = 0; s < 5; ++s) link.step();
    auto acked = link.a.take_acked();
    ASSERT_EQ(acked.size(), 1u);
    EXPECT_EQ(acked[0].channel, 3);
    EXPECT_EQ(acked[0].message, *id);
}

TEST(LayerConnection, MalformedAndReplayedPacketsAreDroppedAndCounted) {
    Connection a(kChannels), b(kChannels);
    std::vector<Bytes> out;
    ASSERT_TRUE(a.send(0, Bytes{1, 2, 3}));
    a.write_packets(0ns, 0, out);
    ASSERT_FALSE(b.receive(out[0], 1ms));
    auto again = b.receive(out[0], 2ms);  // the same sequence again
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, DropKind::Duplicate);
    Bytes bad_channel = out[0];
    bad_channel[0] = 9;                 // a fresh sequence
    // The first byte after the header holds the channel number and the flag bits. 40 is 0x28,
    // clear of 0x40 and 0x80, so the packet parses and fails on its channel instead of as
    // malformed.
    bad_channel[kHeaderSize] = 40;      // a channel the connection does not have
    auto unknown = b.receive(bad_channel, 3ms);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, DropKind::UnknownChannel);
    auto cut = b.receive(ByteSpan(out[0]).first(3), 4ms);  // shorter than a header
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->kind, DropKind::Malformed);
    EXPECT_EQ(b.take_delivered().size(), 1u);
    EXPECT_EQ(b.stats().packets_dropped, 3u);
}

TEST(LayerPacket, ReaderRefusesEveryMalformedLayout) {
    Bytes header;
    write_header({1, 2, 3, 4, true, 5}, header);
    auto with = [&](Bytes tail) {
        Bytes p = header;
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    // A plain chunk is a flag and channel byte, a two-byte message number and a two-byte length,
    // then the data. With 0x80 set, a two-byte index and count come before the length. Numbers are
    // little-endian, so 0x01, 0x04 is a count of 1025, one over the cap.
    struct Case {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"short header", Bytes(13, 0)},
        {"chunk header cut short", with({0, 0, 0, 1})},
        {"length past the end", with({0, 0, 0, 5, 0, 1, 2})},
        {"unknown flag bit", with({0x40, 0, 0, 0, 0})},
        {"fragment count of one", with({0x80, 0, 0, 0, 0, 1, 0, 1, 0, 7})},
        {"fragment index past count", with({0x80, 0, 0, 2, 0, 2, 0, 1, 0, 7})},
        {"fragment count over the cap", with({0x80, 0, 0, 0, 0, 0x01, 0x04, 1, 0, 7})},
        {"empty fragment", with({0x80, 0, 0, 0, 0, 2, 0, 0, 0})},
        {"longer than a payload", Bytes(kMaxPayload + 1, 0)},
    };
    for (const Case& c : cases) EXPECT_FALSE(read_packet(c.payload)) << c.what;

    // Two chunks back to back: fragment 1 of 2 of message 3 on channel 1 with data 9, 9, then an
    // empty message on channel 2. An empty message is allowed, although an empty fragment is not.
    auto ok = read_packet(with({0x81, 3, 0, 1, 0, 2, 0, 2, 0, 9, 9, 2, 0, 0, 0, 0}));
    ASSERT_TRUE(ok) << ok.error();
    ASSERT_EQ(ok->chunks.size(), 2u);
    EXPECT_EQ(ok->header.tick, 5u);
    EXPECT_EQ(ok->chunks[0].channel, 1);
    EXPECT_EQ(ok->chunks[0].message, 3);
    EXPECT_EQ(ok->chunks[0].fragment_index, 1);
    EXPECT_EQ(ok->chunks[1].bytes.size(), 0u);
}

TEST(LayerReassembly, StaysWithinItsBudgetAndDropsContradictions) {
    Reassembly r;
    Bytes full(kFragmentSize, 1);
    EXPECT_FALSE(r.add(1, 0, 3, Bytes(10, 1)));  // a non-final fragment must be full size
    EXPECT_EQ(r.held_bytes(), 0u);
    EXPECT_FALSE(r.add(1, 0, 3, full));
    EXPECT_FALSE(r.add(1, 1, 4, full));  // another count: the message is dropped
    EXPECT_EQ(r.held_bytes(), 0u);
    // Many large unfinished messages: the oldest give way, the total stays bounded.
    for (std::uint16_t m = 0; m < 40; ++m)
        for (std::uint16_t f = 0; f < 200; ++f) (void)r.add(m, f, 1024, full);
    // None of the 40 messages can finish, since each gets 200 of its 1024 fragments. Without
    // eviction all 8000 full fragments would stay held.
    EXPECT_LE(r.held_bytes(), Reassembly::kBudget);
    // A full buffer must still take a new message. The final fragment may be short, here two
    // bytes.
    auto whole = [&] {
        (void)r.add(900, 0, 2, full);
        return r.add(900, 1, 2, Bytes{4, 5});
    }();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), kFragmentSize + 2);
}

// If a took that ack 0 at face value, it would forget its reliable message, never resend it, and
// record a false round trip.
TEST(LayerConnection, APeerThatHasReceivedNothingAcknowledgesNothing) {
    Connection a(kChannels), b(kChannels);
    std::vector<Bytes> lost, from_b;
    ASSERT_TRUE(a.send(0, Bytes{1}));
    a.write_packets(0ns, 0, lost);  // sequence 0 never arrives
    ASSERT_TRUE(b.send(1, Bytes{2}));
    b.write_packets(1ms, 0, from_b);  // b's header names ack 0 without having received it
    ASSERT_FALSE(a.receive(from_b[0], 2ms));
    EXPECT_EQ(a.unacked(), 1u);
    EXPECT_FALSE(a.rtt_measured());
}
