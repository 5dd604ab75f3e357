// The replication frame reader: round trips and what it refuses.
#include <gtest/gtest.h>

#include "net/metadata.hpp"
#include "net/replication_frame.hpp"

using namespace net;

// Compares whole decoded frames with the originals, so a field that is dropped, swapped or cut
// short by either encode or decode makes them unequal. One action of each kind is needed because
// each fills different parts of the action: values for Spawn and Insert, bare component numbers
// for Remove, neither for Despawn.
TEST(ReplicationFrames, EveryActionKindRoundTrips) {
    const Bytes one_two{1, 2}, nine{9}, four{1, 2, 3, 4};
    // The spawned entity's number needs 33 bits, so keeping only the low half would be noticed.
    // Component 4 is the highest number allowed with the limit of 5 passed to decode_actions, and
    // its empty value must survive as present but empty.
    ActionFrame f{77,
                  {{ActionKind::Spawn, 0x1'FFFFFFFEull, marker_bits::kPredicted, {{3, one_two}, {4, {}}}, {}},
                   {ActionKind::Insert, 5, 0, {{0, nine}}, {}},
                   {ActionKind::Remove, 6, 0, {}, {1, 2}},
                   {ActionKind::Despawn, 7, 0, {}, {}}}};
    Bytes b;
    encode(f, b);
    auto back = decode_actions(b, 5);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, f);
    UpdateFrame u{9, {{5, {{2, four}}}}};
    Bytes ub;
    encode(u, ub);
    EXPECT_EQ(decode_updates(ub, 5).value(), u);
}

TEST(ReplicationFrames, MalformedFramesAreRefusedWithTheirReason) {
    // `why` labels a failing row and `says` is the part of the error that must appear, so the rest
    // of the wording is free to change.
    struct Case {
        const char* why;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"a count far past the bytes", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "count larger than the frame"},
        {"an unknown action kind", {1, 1, 9, 5}, "unknown action kind"},
        {"an entity with a null index", {1, 1, 3, 0}, "null index"},
        {"a component number past the registry", {1, 1, 1, 5, 1, 40, 0}, "unknown component number"},
        {"a value longer than the frame", {1, 1, 1, 5, 1, 0, 9, 1}, "runs past the frame"},
        {"bytes after the frame", {1, 0, 0}, "bytes after the frame"},
        {"unknown marker bits", {1, 1, 0, 5, 8, 0}, "marker bits"},
        {"nothing at all", {}, "tick cut short"},
    };
    for (const Case& c : cases) {
        auto r = decode_actions(c.bytes, 5);
        // Must stop the test on success, since the next line reads r.error(), which only a failed
        // result has.
        ASSERT_FALSE(r) << c.why;
        EXPECT_NE(r.error().find(c.says), std::string::npos) << c.why << ": " << r.error();
    }
}

TEST(ReplicationFrames, MetadataMessagesRoundTripAndRefuseBadShapes) {
    Digests d;
    // Two different lists get different values at different places, so a decoder that mixed up the
    // lists would not give back an equal Digests.
    d.messages[0] = 1;
    d.channels[31] = 2;
    auto hello = metadata::decode(metadata::encode(metadata::Hello{d}));
    ASSERT_TRUE(hello);
    EXPECT_EQ(std::get<metadata::Hello>(*hello).digests, d);
    EXPECT_FALSE(metadata::decode(Bytes{1, 2, 3}));               // a hello of the wrong length
    EXPECT_FALSE(metadata::decode(Bytes{2, 0xC3, 0x28}));         // a refusal that is not UTF-8
    EXPECT_FALSE(metadata::decode(Bytes{7}));                      // an unknown kind
    // Only the component list is altered, so compare has to name that list and no other.
    Digests other = d;
    other.components[5] = 9;
    EXPECT_EQ(metadata::compare(d, other), "protocol mismatch: the component list differs");
    EXPECT_EQ(metadata::compare(d, d), std::nullopt);
}

TEST(Metadata, OnlyALinkEndedOverDifferentListsCountsAsAProtocolMismatch) {
    using Kind = DisconnectReason::Kind;
    const std::string mismatch = "protocol mismatch: the message list differs";
    const struct {
        // Kind and text must both fit: the third and fourth rows have a fitting kind with another
        // text, the last two the mismatch text with a kind that does not count.
        DisconnectReason reason;
        bool mismatch;
    } cases[] = {
        {{Kind::LinkFailed, mismatch}, true},          // found on this side
        {{Kind::ByPeer, mismatch}, true},              // the peer's refusal
        {{Kind::LinkFailed, "the server is full"}, false},
        {{Kind::ByPeer, "the server closed the connection"}, false},
        {{Kind::TransportError, mismatch}, false},     // only the metadata exchange reports one
        {{Kind::UserRequested, mismatch}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(metadata::is_protocol_mismatch(c.reason), c.mismatch) << c.reason.text();
}
