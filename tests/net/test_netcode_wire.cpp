// netcode bytes on the wire: tokens, packets and challenge tokens compared byte for byte with
// buffers laid out by hand and sealed with raw libsodium calls, plus the readers' refusals.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

namespace net::netcode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Independent little-endian writer: the vectors must not lean on the codec under test.
struct Layout {
    // The bytes laid out so far. Each method appends to them and returns the layout itself, so a
    // wire format reads as one chain from its first field to its last.
    Bytes b;
    Layout& raw(std::initializer_list<std::uint8_t> v) { return b.insert(b.end(), v), *this; }
    Layout& raw(std::span<const std::uint8_t> v) { return b.insert(b.end(), v.begin(), v.end()), *this; }
    // Writes the low n bytes of v, least significant first, and drops whatever lies above them:
    // le(5000, 2) appends 0x88 0x13, since 5000 is 0x1388.
    Layout& le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // 13 bytes, because the terminating zero is part of the version on the wire; the offsets used
    // further down count it.
    Layout& version() { return raw({'N', 'E', 'T', 'C', 'O', 'D', 'E', ' ', '1', '.', '0', '2', 0}); }
    // Fills with zeros up to n bytes in total, not by n more. A layout already longer than n would
    // be cut, so n has to cover all the fields.
    Layout& pad_to(std::size_t n) { return b.resize(n, 0), *this; }
};

// A repeatable key whose byte i is seed + 7 * i modulo 256. Two different seeds differ in every
// byte, so a swapped or wrong key cannot go unnoticed.
Key key_of(std::uint8_t seed) {
    Key k;
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(seed + i * 7);
    return k;
}

constexpr std::uint64_t kProtocol = 0x746f76656c5f6d6dULL;  // "tovel_mm"

// The 12-byte nonce is four zero bytes followed by the sequence in little-endian: sequence 1000
// puts 0xE8 0x03 at indices 4 and 5 and leaves the rest zero.
std::array<std::uint8_t, 12> nonce96(std::uint64_t sequence) {
    std::array<std::uint8_t, 12> n{};
    for (int i = 0; i < 8; ++i) n[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(sequence >> (8 * i));
    return n;
}

// A sealed packet of any type, from the layout alone.
Bytes seal_by_hand(std::uint8_t type, std::uint64_t sequence, const Bytes& body, const Key& key) {
    // Finds the fewest bytes that hold the sequence, with at least one even for sequence 0. For
    // 0x0100000000 the shift by 32 still leaves 1 and the shift by 40 leaves 0, so it takes 5.
    // Testing seq_bytes < 8 first keeps the shift below 64, where it would be undefined.
    std::size_t seq_bytes = 1;
    while (seq_bytes < 8 && (sequence >> (8 * seq_bytes)) != 0) ++seq_bytes;
    // The high four bits hold the number of sequence bytes and the low four the type: type 4 with
    // a two-byte sequence gives 0x24.
    const auto prefix = static_cast<std::uint8_t>(seq_bytes << 4 | type);
    Layout ad;
    // The prefix is authenticated though it travels in clear, so a changed type or sequence length
    // breaks the seal. The sequence bytes are left out here, but they form the nonce, so changing
    // them breaks it too.
    ad.version().le(kProtocol, 8).raw({prefix});
    // The 16 extra bytes are the Poly1305 tag, which libsodium appends to the ciphertext.
    Bytes sealed(body.size() + 16);
    const auto nonce = nonce96(sequence);
    crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), nullptr, body.data(), body.size(), ad.b.data(),
                                              ad.b.size(), nullptr, nonce.data(), key.data());
    Layout packet;
    packet.raw({prefix}).le(sequence, static_cast<int>(seq_bytes)).raw(sealed);
    return packet.b;
}

struct HandOpened {
    // A type read from a packet has only four bits, so 0xFF cannot be mistaken for one.
    std::uint8_t type = 0xFF;
    Bytes body;
};

// The next datagram from `from` opened by hand; type 0xFF when none came or it did not open.
HandOpened open_by_hand(Transport& socket, const Address& from, const Key& key) {
    std::array<std::uint8_t, 2048> in;
    Address sender;
    const auto n = socket.receive(sender, in);
    // 18 bytes is the least a sealed packet can have: one of prefix, one of sequence and 16 of
    // tag, around an empty body.
    if (!n || sender != from || *n < 18) return {};
    const std::uint8_t prefix = in[0];
    const std::size_t seq_bytes = prefix >> 4;
    std::uint64_t sequence = 0;
    // The inverse of the byte order in seal_by_hand: 0xE8 0x03 becomes 0xE8 | 0x300 = 1000. The
    // byte is widened to 64 bits before the shift, because an int could not hold the fifth byte
    // and those after it.
    for (std::size_t i = 0; i < seq_bytes; ++i) sequence |= std::uint64_t{in[1 + i]} << (8 * i);
    Layout ad;
    ad.version().le(kProtocol, 8).raw({prefix});
    // What remains after prefix, sequence and tag. A 27-byte datagram with a two-byte sequence
    // carries 27 - 1 - 2 - 16 = 8 bytes of body.
    Bytes body(*n - 1 - seq_bytes - 16);
    const auto nonce = nonce96(sequence);
    // The length passed in includes the tag, as libsodium expects, while the output is 16 bytes
    // shorter.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(body.data(), nullptr, nullptr, in.data() + 1 + seq_bytes,
                                                  *n - 1 - seq_bytes, ad.b.data(), ad.b.size(), nonce.data(),
                                                  key.data()) != 0)
        return {};
    return {static_cast<std::uint8_t>(prefix & 0x0F), body};
}

TEST(NetcodeWire, protocol_id_reads_the_name_big_endian) {
    // The first character lands in the highest byte, so the little-endian field on the wire
    // carries the name reversed.
    EXPECT_EQ(protocol_id_from_name("tovel_mm"), kProtocol);
}

TEST(NetcodeWire, private_token_seals_like_xchacha20poly1305_over_its_layout) {
    PrivateToken t;
    t.client_id = 0x1122334455667788ULL;
    // A negative timeout checks that the field is signed: it must go out as 0xFFFFFFFF and come
    // back as -1, not as a large positive number.
    t.timeout_seconds = -1;
    Address v6{};
    v6.family = Address::Family::ipv6;
    v6.ip = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    v6.port = 40000;
    t.servers = {Address::ipv4(127, 0, 0, 1, 5000), v6};
    t.client_to_server_key = key_of(1);
    t.server_to_client_key = key_of(2);
    for (std::size_t i = 0; i < t.user_data.size(); ++i) t.user_data[i] = static_cast<std::uint8_t>(255 - i);

    Layout plain;
    // Client id, timeout and server count fill the first 16 bytes. The two addresses take 7 and
    // 19, the keys and user data 320, so 362 bytes are used before the padding.
    plain.le(t.client_id, 8).le(0xFFFFFFFFu, 4).le(2, 4);
    plain.raw({1, 127, 0, 0, 1}).le(5000, 2);
    // The address keeps its bytes in network order, but the wire holds eight 16-bit groups, each
    // little-endian: 0x20 0x01 in v6.ip goes out as 0x01 0x20. Copying the 16 bytes straight
    // across would fail here.
    plain.raw({2}).le(0x2001, 2).le(0x0db8, 2).le(0, 2).le(0, 2).le(0, 2).le(0, 2).le(0, 2).le(0x1234, 2).le(40000, 2);
    // The padding runs to 1024 although only the first 1008 bytes are plaintext; the last 16 are
    // room for the tag, so the token can be sealed in place.
    plain.raw(t.client_to_server_key).raw(t.server_to_client_key).raw(t.user_data).pad_to(1024);
    const auto written = write_private_token(t);
    ASSERT_EQ(Bytes(written.begin(), written.end()), plain.b);

    std::array<std::uint8_t, kNonceBytes> nonce;
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
    const Key private_key = key_of(9);
    const std::uint64_t expire = 1'900'000'000;
    Layout ad;
    // The token's associated data is version, protocol id and expiry, 29 bytes with no packet
    // prefix, because the token is sealed before any packet exists.
    ad.version().le(kProtocol, 8).le(expire, 8);
    Bytes expected(1024);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(expected.data(), &length, plain.b.data(), 1008, ad.b.data(), ad.b.size(),
                                               nullptr, nonce.data(), private_key.data());
    ASSERT_EQ(length, 1024u);

    auto sealed = written;
    seal_private_token(sealed, kProtocol, expire, nonce, private_key);
    EXPECT_EQ(Bytes(sealed.begin(), sealed.end()), expected);

    // Opening works in place: from here on sealed holds plaintext, which is what the reader is
    // given. The expiry check further down therefore starts again from expected, which is still
    // encrypted.
    ASSERT_TRUE(open_private_token(sealed, kProtocol, expire, nonce, private_key));
    auto read = read_private_token({sealed.data(), 1008});
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->client_id, t.client_id);
    EXPECT_EQ(read->timeout_seconds, -1);
    EXPECT_EQ(read->servers, t.servers);
    EXPECT_EQ(read->user_data, t.user_data);

    // The expiry is bound in: the same bytes with another expiry do not open.
    auto moved = Bytes(expected.begin(), expected.end());
    std::array<std::uint8_t, 1024> again;
    std::memcpy(again.data(), moved.data(), 1024);
    EXPECT_FALSE(open_private_token(again, kProtocol, expire + 1, nonce, private_key));
}

TEST(NetcodeWire, connect_token_and_connection_request_follow_the_public_layout) {
    ConnectToken t;
    t.protocol_id = kProtocol;
    t.create_timestamp = 1'800'000'000;
    t.expire_timestamp = 1'800'000'030;
    for (std::size_t i = 0; i < t.nonce.size(); ++i) t.nonce[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < t.sealed_private.size(); ++i) t.sealed_private[i] = static_cast<std::uint8_t>(i * 3);
    t.timeout_seconds = 3;
    // The port 0x1389 has two different bytes, so the expected 0x89 0x13 shows the byte order.
    t.servers = {Address::ipv4(10, 1, 2, 3, 0x1389)};
    t.client_to_server_key = key_of(4);
    t.server_to_client_key = key_of(5);

    Layout expected;
    // The fields up to the nonce take 61 bytes and the sealed part 1024, which puts the timeout at
    // offset 1085, the server count at 1089 and the first address at 1093.
    expected.version().le(kProtocol, 8).le(t.create_timestamp, 8).le(t.expire_timestamp, 8).raw(t.nonce);
    expected.raw(t.sealed_private).le(3, 4).le(1, 4).raw({1, 10, 1, 2, 3, 0x89, 0x13});
    expected.raw(t.client_to_server_key).raw(t.server_to_client_key).pad_to(2048);
    const auto bytes = write_connect_token(t);
    ASSERT_EQ(Bytes(bytes.begin(), bytes.end()), expected.b);

    auto back = read_connect_token(bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->expire_timestamp, t.expire_timestamp);
    EXPECT_EQ(back->servers, t.servers);
    EXPECT_EQ(back->sealed_private, t.sealed_private);
    EXPECT_EQ(back->server_to_client_key, t.server_to_client_key);

    Layout request;
    // The request goes out unsealed, with a zero prefix and no sequence. It repeats only what the
    // server needs to open the private part; the creation time, server list and session keys of
    // the public part are left out, as the keys would be readable by anyone on the path.
    request.raw({0}).version().le(kProtocol, 8).le(t.expire_timestamp, 8).raw(t.nonce).raw(t.sealed_private);
    std::array<std::uint8_t, kConnectionRequestBytes> packet;
    write_connection_request(packet, t);
    // 1 + 13 + 8 + 8 + 24 + 1024 = 1078.
    EXPECT_EQ(request.b.size(), 1078u);
    EXPECT_EQ(Bytes(packet.begin(), packet.end()), request.b);
}

TEST(NetcodeWire, generated_token_opens_with_the_private_key_and_carries_the_parameters) {
    TokenParams p;
    p.protocol_id = kProtocol;
    p.client_id = 42;
    p.private_key = key_of(3);
    p.servers = {Address::loopback(5000)};
    p.create_timestamp = 1'800'000'000;
    p.user_data[0] = 0x5A;
    auto bytes = generate_connect_token(p);
    ASSERT_TRUE(bytes.ok());
    auto token = read_connect_token(*bytes);
    ASSERT_TRUE(token.ok());
    // Neither the lifetime nor the timeout is set above, so these two checks pin the defaults of
    // TokenParams: 30 seconds and 3 seconds.
    EXPECT_EQ(token->expire_timestamp - token->create_timestamp, 30u);
    EXPECT_EQ(token->timeout_seconds, 3);
    EXPECT_NE(token->client_to_server_key, token->server_to_client_key);

    // Opened with raw libsodium, independent of the codec.
    Layout ad;
    ad.version().le(kProtocol, 8).le(token->expire_timestamp, 8);
    Bytes plain(1008);
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, token->sealed_private.data(),
                                                         1024, ad.b.data(), ad.b.size(), token->nonce.data(),
                                                         p.private_key.data()),
              0);
    Layout head;
    // The session keys are compared with those of the public part: the client reads its keys there
    // and the server reads them from the sealed part, so the two copies must agree or no packet
    // between them would open. The comparison ends after the first byte of user data.
    head.le(42, 8).le(3, 4).le(1, 4).raw({1, 127, 0, 0, 1}).le(5000, 2).raw(token->client_to_server_key);
    head.raw(token->server_to_client_key).raw({0x5A});
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + static_cast<long>(head.b.size())), head.b);

    EXPECT_FALSE(generate_connect_token(TokenParams{}).ok()) << "no servers";
}

struct PacketCase {
    const char* name;
    PacketType type;
    std::uint64_t sequence;
    Bytes body;
    // This prefix and the sequence bytes are spelled out for each case, so seal_by_hand is itself
    // checked before the codec is compared with it.
    std::uint8_t prefix;
    Bytes sequence_bytes;
};

TEST(NetcodeWire, sealed_packets_match_chacha20poly1305_over_version_protocol_and_prefix) {
    const Key key = key_of(7);
    // The sequences sit at the edges of the length rule: 0 still takes one byte, 255 is the last
    // value that fits in one, 1000 takes two, 0x0100000000 is the first that takes five, and the
    // largest takes eight.
    const PacketCase cases[] = {
        {"denied, sequence 0", PacketType::connection_denied, 0, {}, 0x11, {0x00}},
        {"keep-alive, sequence 1000", PacketType::keep_alive, 1000, {1, 0, 0, 0, 64, 0, 0, 0}, 0x24, {0xE8, 0x03}},
        {"payload, 5-byte sequence", PacketType::payload, 0x0100000000ULL, {9, 8, 7}, 0x55, {0, 0, 0, 0, 1}},
        {"disconnect, largest sequence", PacketType::disconnect, ~0ULL, {}, 0x86, Bytes(8, 0xFF)},
        {"challenge", PacketType::connection_challenge, 255, Bytes(308, 0xC3), 0x12, {0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = seal_by_hand(static_cast<std::uint8_t>(c.type), c.sequence, c.body, key);
        Layout head;
        head.raw({c.prefix}).raw(c.sequence_bytes);
        ASSERT_EQ(Bytes(expected.begin(), expected.begin() + static_cast<long>(head.b.size())), head.b);

        std::array<std::uint8_t, kMaxPacketBytes> out;
        const auto size = write_packet(c.type, c.sequence, c.body, kProtocol, key, out);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(size)), expected);

        // And the hand-made packet opens to the same body.
        PacketType type{};
        // A server refuses a challenge as coming from the wrong direction, so that case has to be
        // read as a client.
        const Side reader = c.type == PacketType::connection_challenge ? Side::client : Side::server;
        Bytes packet = expected;
        ASSERT_FALSE(check_prefix(packet, reader, type));
        OpenedPacket opened{};
        ASSERT_FALSE(open_packet(packet, kProtocol, key, nullptr, opened));
        EXPECT_EQ(opened.sequence, c.sequence);
        EXPECT_EQ(Bytes(opened.body.begin(), opened.body.end()), c.body);
    }
}

TEST(NetcodeWire, challenge_token_is_sealed_without_associated_data) {
    const Key key = key_of(11);
    UserData user{};
    // Only the last byte of the user data is set, so a copy that is cut short or shifted shows up.
    user[255] = 0x77;
    Layout plain;
    // 8 + 256 = 264 bytes of content, padded to 284, and 300 with the tag. A challenge packet puts
    // the 8-byte sequence in front, which gives the 308-byte body used in the other tests.
    plain.le(99, 8).raw(user).pad_to(284);
    Bytes expected(300);
    const auto nonce = nonce96(12345);
    crypto_aead_chacha20poly1305_ietf_encrypt(expected.data(), nullptr, plain.b.data(), 284, nullptr, 0, nullptr,
                                              nonce.data(), key.data());
    const auto token = seal_challenge_token(99, user, 12345, key);
    EXPECT_EQ(Bytes(token.begin(), token.end()), expected);
    auto opened = open_challenge_token(token, 12345, key);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->client_id, 99u);
    EXPECT_EQ(opened->user_data, user);
    // With no associated data, the sequence enters only through the nonce; a different one makes
    // the tag check fail.
    EXPECT_FALSE(open_challenge_token(token, 12346, key)) << "another sequence";
}

TEST(NetcodeWire, packet_checks_refuse_in_the_fixed_order) {
    const Key key = key_of(7);
    std::array<std::uint8_t, kMaxPacketBytes> good;
    const Bytes body{1, 2, 3};
    // Sequence 7 takes one byte, so the packet is 21 bytes: prefix 0x15 at 0, sequence at 1, body
    // at 2 to 4 and tag from 5 on. The changes below rely on these positions.
    const auto size = write_packet(PacketType::payload, 7, body, kProtocol, key, good);
    const Bytes packet(good.begin(), good.begin() + static_cast<long>(size));

    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        Side reader;
        Drop expected;
    };
    // Some cases break two rules at once to fix the order. Prefix 0x00 also has no sequence bytes,
    // yet a client reports the direction. Prefix 0x85 in 20 bytes passes the 18-byte minimum but
    // needs 1 + 8 + 16 = 25, so it is too small on the second look. Prefix 0x14 is well formed for
    // a server and fails only at the seal.
    const Case cases[] = {
        {"17 bytes", [](Bytes& p) { p.resize(17); }, Side::server, Drop::too_small},
        {"type 7", [](Bytes& p) { p[0] = 0x17; }, Side::server, Drop::bad_packet_type},
        {"type 15", [](Bytes& p) { p[0] = 0x1F; }, Side::client, Drop::bad_packet_type},
        {"challenge read by a server", [](Bytes& p) { p[0] = 0x12; }, Side::server, Drop::wrong_direction},
        {"response read by a client", [](Bytes& p) { p[0] = 0x13; }, Side::client, Drop::wrong_direction},
        {"request read by a client", [](Bytes& p) { p[0] = 0x00; }, Side::client, Drop::wrong_direction},
        {"no sequence bytes", [](Bytes& p) { p[0] = 0x05; }, Side::server, Drop::bad_sequence_bytes},
        {"nine sequence bytes", [](Bytes& p) { p[0] = 0x95; }, Side::server, Drop::bad_sequence_bytes},
        {"eight sequence bytes in 20", [](Bytes& p) { p[0] = 0x85, p.resize(20); }, Side::server, Drop::too_small},
        {"type changed to keep-alive", [](Bytes& p) { p[0] = 0x14; }, Side::server, Drop::decrypt_failed},
        {"sequence changed", [](Bytes& p) { p[1] ^= 1; }, Side::server, Drop::decrypt_failed},
        {"body bit flipped", [](Bytes& p) { p[3] ^= 0x40; }, Side::client, Drop::decrypt_failed},
        {"tag bit flipped", [](Bytes& p) { p.back() ^= 1; }, Side::client, Drop::decrypt_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes p = packet;
        c.change(p);
        PacketType type{};
        auto drop = check_prefix(p, c.reader, type);
        if (!drop) {
            OpenedPacket opened{};
            drop = open_packet(p, kProtocol, key, nullptr, opened);
        }
        ASSERT_TRUE(drop);
        EXPECT_EQ(*drop, c.expected) << to_string(*drop);
    }

    // Another game's protocol id, or the wrong key, fails the seal.
    Bytes p = packet;
    OpenedPacket opened{};
    EXPECT_EQ(open_packet(p, kProtocol + 1, key, nullptr, opened), Drop::decrypt_failed);
    p = packet;
    EXPECT_EQ(open_packet(p, kProtocol, key_of(8), nullptr, opened), Drop::decrypt_failed);
}

TEST(NetcodeWire, decrypted_bodies_of_the_wrong_size_are_dropped_but_advance_replay) {
    const Key key = key_of(7);
    // The sizes miss the right ones narrowly: a keep-alive has 8 bytes, so 7 and 9 are tried, and
    // a response has 308, so 307; denied and disconnect packets have no body at all.
    const struct {
        PacketType type;
        std::size_t size;
    } cases[] = {{PacketType::keep_alive, 7}, {PacketType::keep_alive, 9}, {PacketType::connection_denied, 1},
                 {PacketType::disconnect, 4}, {PacketType::connection_response, 307}};
    ReplayProtection replay;
    std::uint64_t sequence = 0;
    for (const auto& c : cases) {
        std::array<std::uint8_t, kMaxPacketBytes> out;
        const Bytes body(c.size, 1);
        const auto n = write_packet(c.type, sequence, body, kProtocol, key, out);
        OpenedPacket opened{};
        EXPECT_EQ(open_packet({out.data(), n}, kProtocol, key, &replay, opened), Drop::bad_size);
        // Each packet needs a fresh sequence, because the shared replay record has already counted
        // the earlier ones and would refuse a repeat before the size matters.
        ++sequence;
    }
    // A payload over 1200 bytes, sealed by hand.
    Bytes big = seal_by_hand(5, 50, Bytes(1201, 2), key);
    OpenedPacket opened{};
    EXPECT_EQ(open_packet(big, kProtocol, key, &replay, opened), Drop::bad_size);
    EXPECT_TRUE(replay.already_received(50)) << "a packet that decrypted counts as received";
}

TEST(NetcodeWire, replay_window_accepts_each_sequence_once_and_refuses_the_too_old) {
    ReplayProtection r;
    // Nothing has arrived yet, so sequence 0 must pass; an empty slot may not look like a received
    // 0.
    EXPECT_FALSE(r.already_received(0));
    r.advance(0);
    EXPECT_TRUE(r.already_received(0));
    r.advance(300);
    // The window is 256 wide and 300 is the newest so far. 44 + 256 = 300 is too old although it
    // never arrived, while 45 is the oldest still accepted. 299 has not come yet and passes, as
    // does anything newer than 300.
    const struct {
        std::uint64_t sequence;
        bool refused;
    } cases[] = {{300, true}, {301, false}, {45, false}, {44, true}, {0, true}, {299, false}, {100000, false}};
    for (const auto& c : cases) EXPECT_EQ(r.already_received(c.sequence), c.refused) << c.sequence;
    r.advance(299);
    EXPECT_TRUE(r.already_received(299));
    // A slot reused by a newer sequence still refuses that newer one.
    r.advance(556);
    EXPECT_TRUE(r.already_received(556));
    EXPECT_TRUE(r.already_received(300)) << "now outside the window";
}

TEST(NetcodeWire, token_reader_refuses_what_the_client_must_not_use) {
    TokenParams p;
    p.protocol_id = kProtocol;
    p.servers = {Address::loopback(5000)};
    p.private_key = key_of(1);
    const auto good = *generate_connect_token(p);
    constexpr std::size_t kCount = 13 + 8 + 8 + 8 + 24 + 1024 + 4;  // the server count's offset
    // The edits rely on the little-endian layout. The byte at kCount is the low byte of the count,
    // so writing 33 makes the count 33, and kCount + 4 is the first address's type. Byte 13 + 8 +
    // 7 is the top byte of the creation time, so 0xFF there puts it far past the expiry. Byte 11
    // turns version 1.02 into 1.03.
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* says;
    } cases[] = {
        {"short", [](Bytes& t) { t.pop_back(); }, "2047 bytes"},
        {"no servers", [](Bytes& t) { t[kCount] = 0; }, "count 0"},
        {"33 servers", [](Bytes& t) { t[kCount] = 33; }, "count 33"},
        {"address type 3", [](Bytes& t) { t[kCount + 4] = 3; }, "unknown type 3"},
        {"created after expiry", [](Bytes& t) { t[13 + 8 + 7] = 0xFF; }, "created after"},
        {"other version", [](Bytes& t) { t[11] = '3'; }, "version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes t(good.begin(), good.end());
        c.change(t);
        auto read = read_connect_token(t);
        ASSERT_FALSE(read.ok());
        // The message is checked as well, so a token refused for some other reason does not pass.
        EXPECT_NE(read.error().find(c.says), std::string::npos) << read.error();
    }
}

TEST(NetcodeWire, base64_round_trips_tokens_and_refuses_other_text) {
    TokenParams p;
    p.servers = {Address::loopback(1)};
    const auto token = *generate_connect_token(p);
    const auto text = to_base64(token);
    // 2048 bytes are 682 groups of three and two left over, hence 683 groups of four characters.
    EXPECT_EQ(text.size(), 2732u);
    auto back = from_base64(text);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(std::equal(back->begin(), back->end(), token.begin(), token.end()));

    EXPECT_EQ(to_base64(Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    // In turn: missing padding, a space inside, text after the padding, and the two characters
    // that belong to the URL-safe alphabet only.
    for (const char* bad : {"Zm9vYg", "Zm9v Yg==", "Zm9vYg==x", "Zm9-", "Zm9_"})
        EXPECT_FALSE(from_base64(bad).ok()) << bad;
}

// A peer written from the byte layouts alone, with raw libsodium calls, connects to our server
// over UDP and sends a payload: what a conforming implementation from elsewhere would do.
TEST(NetcodeWire, a_peer_built_from_the_layouts_alone_connects_to_our_server) {
    const Key private_key = key_of(21);
    ServerConfig config;
    config.protocol_id = kProtocol;
    config.private_key = private_key;
    config.max_clients = 3;
    auto server = std::move(Server::create(std::move(config), 0).value());
    // Port 0 lets the system pick a free one, so tests running side by side do not collide.
    auto socket = std::move(UdpSocket::open(Address::loopback(0)).value());
    const Address at = server->address();
    const Key to_server = key_of(30);
    const Key to_peer = key_of(40);

    // The expiry is wall-clock time, unlike the small numbers given to update, which count from
    // the 0 passed to create.
    const std::uint64_t expire = static_cast<std::uint64_t>(time(nullptr)) + 30;
    Layout plain;
    // The token has to name the address the server really listens on, so it is built only after
    // the server has its port.
    plain.le(0xC0FFEE, 8).le(3, 4).le(1, 4).raw({1, at.ip[0], at.ip[1], at.ip[2], at.ip[3]}).le(at.port, 2);
    plain.raw(to_server).raw(to_peer).pad_to(1008);
    Layout token_ad;
    token_ad.version().le(kProtocol, 8).le(expire, 8);
    std::array<std::uint8_t, 24> nonce{};
    nonce[0] = 1;
    Bytes sealed(1024);
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plain.b.data(), 1008, token_ad.b.data(),
                                               token_ad.b.size(), nullptr, nonce.data(), private_key.data());
    Layout request;
    request.raw({0}).version().le(kProtocol, 8).le(expire, 8).raw(nonce).raw(sealed);
    ASSERT_TRUE(socket->send(at, request.b));

    // One update takes in the waiting datagram and sends the answer, so each step of the handshake
    // is a send, an update and a read.
    server->update(0.01);
    const auto challenge = open_by_hand(*socket, at, to_peer);
    ASSERT_EQ(challenge.type, 2);
    ASSERT_EQ(challenge.body.size(), 308u);
    // The challenge body goes back unread and unchanged: its token is sealed with a key the peer
    // does not have. Only the packet around it is resealed, now with the key for the other
    // direction.
    ASSERT_TRUE(socket->send(at, seal_by_hand(3, 0, challenge.body, to_server)));

    server->update(0.02);
    const auto keep_alive = open_by_hand(*socket, at, to_peer);
    ASSERT_EQ(keep_alive.type, 4);
    EXPECT_EQ(keep_alive.body, (Layout{}.le(0, 4).le(3, 4).b)) << "client index 0 of 3";
    auto event = server->poll_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->client_id, 0xC0FFEEu);

    ASSERT_TRUE(socket->send(at, seal_by_hand(5, 1, Bytes{'h', 'i'}, to_server)));
    server->update(0.03);
    EXPECT_EQ(server->receive_payload(0), (Bytes{'h', 'i'}));
    EXPECT_EQ(server->drops().total(), 0u);
}

// And our client against a server written from the layouts alone: it opens the private token
// with the shared key, challenges, and talks with its own sequence numbers.
TEST(NetcodeWire, our_client_connects_to_a_server_built_from_the_layouts_alone) {
    const Key private_key = key_of(50);
    auto socket = std::move(UdpSocket::open(Address::loopback(0)).value());
    const Address at = socket->local_address();
    TokenParams params;
    params.protocol_id = kProtocol;
    params.client_id = 0xBEEF;
    params.private_key = private_key;
    params.servers = {at};
    ClientConfig config;
    config.bind = Address::loopback(0);
    auto client = std::move(Client::create(*generate_connect_token(params), std::move(config), 0).value());
    const Address peer = client->local_address();

    client->update(0.01);
    std::array<std::uint8_t, 2048> in;
    Address from;
    const auto n = socket->receive(from, in);
    ASSERT_TRUE(n);
    ASSERT_EQ(*n, 1078u);
    ASSERT_EQ(from, peer);
    std::uint64_t expire = 0;
    // The expiry follows prefix, version and protocol id, at 1 + 13 + 8 = 22. The nonce is then at
    // 30 and the sealed token at 54, which ends the packet at 1078.
    for (int i = 0; i < 8; ++i) expire |= std::uint64_t{in[static_cast<std::size_t>(22 + i)]} << (8 * i);
    Layout ad;
    ad.version().le(kProtocol, 8).le(expire, 8);
    ASSERT_EQ(Bytes(in.begin() + 1, in.begin() + 22), Bytes(ad.b.begin(), ad.b.begin() + 21));
    Bytes plain(1008);
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, in.data() + 54, 1024,
                                                         ad.b.data(), ad.b.size(), in.data() + 30, private_key.data()),
              0);
    ASSERT_EQ(Bytes(plain.begin(), plain.begin() + 8), (Layout{}.le(0xBEEF, 8).b));
    Key to_server;
    Key to_peer;
    std::memcpy(to_server.data(), plain.data() + 23, 32);  // after id, timeout, count, one IPv4 address
    std::memcpy(to_peer.data(), plain.data() + 55, 32);

    // A sequence of 77 and 300 filler bytes that are no real token. The client has to echo them
    // without trying to make sense of them.
    Bytes challenge = Layout{}.le(77, 8).b;
    challenge.resize(308, 0xC7);
    // The first sequence from this server is far from 0 and takes four bytes; the client must not
    // expect numbering to start at zero.
    ASSERT_TRUE(socket->send(peer, seal_by_hand(2, 0x1234567, challenge, to_peer)));
    client->update(0.02);
    EXPECT_EQ(client->state(), ClientState::sending_connection_response);
    const auto response = open_by_hand(*socket, peer, to_server);
    ASSERT_EQ(response.type, 3);
    EXPECT_EQ(response.body, challenge);

    ASSERT_TRUE(socket->send(peer, seal_by_hand(4, 300, Layout{}.le(2, 4).le(8, 4).b, to_peer)));
    // Both datagrams wait for the same update, so the client has to become connected on the
    // keep-alive and then accept the payload right behind it.
    ASSERT_TRUE(socket->send(peer, seal_by_hand(5, 301, Bytes{'o', 'k'}, to_peer)));
    client->update(0.03);
    ASSERT_TRUE(client->connected());
    EXPECT_EQ(client->client_index(), 2);
    EXPECT_EQ(client->max_clients(), 8);
    EXPECT_EQ(client->receive_payload(), (Bytes{'o', 'k'}));

    ASSERT_TRUE(client->send_payload(Bytes{'u', 'p'}));
    // There is no update in between: send_payload itself puts the datagram on the socket.
    const auto up = open_by_hand(*socket, peer, to_server);
    EXPECT_EQ(up.type, 5);
    EXPECT_EQ(up.body, (Bytes{'u', 'p'}));

    ASSERT_TRUE(socket->send(peer, seal_by_hand(6, 302, {}, to_peer)));
    client->update(0.04);
    EXPECT_EQ(client->state(), ClientState::disconnected);
    EXPECT_EQ(client->drops().total(), 0u);
}

TEST(NetcodeWire, addresses_parse_and_print) {
    EXPECT_EQ(Address::parse("127.0.0.1:5000"), Address::loopback(5000));
    auto v6 = Address::parse("[::1]:7");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->to_string(), "[::1]:7");
    // In turn: no port, an empty port, one above 65535, a host name, no colon after the bracket,
    // and text after the port.
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "host:80", "[::1]7", "1.2.3.4:5x"})
        EXPECT_FALSE(Address::parse(bad)) << bad;
}

}  // namespace
}  // namespace net::netcode
