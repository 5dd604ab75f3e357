// Connect tokens (public and private parts), their Base64 text, keys and the names of states and
// drop reasons.
#include <sodium.h>

#include <chrono>

#include "net/netcode.hpp"
#include "net/netcode_packet.hpp"

namespace net::netcode {

namespace {

// Runs at the start of random_key and generate_connect_token, the two functions here that draw
// random bytes, so neither depends on its caller having set the library up.
void start_sodium() {
    // Idempotent and thread-safe; fails only without a random source, which nothing here survives.
    if (sodium_init() < 0) std::abort();
}

// Bounds-checked cursors over a fixed buffer: a reader past the end reports failure, never reads.
struct Writer {
    std::span<std::uint8_t> out;
    // Offset of the next write. Each call stores there and then moves it on, so the order of calls
    // is the wire layout, and the buffer must have room for all of them.
    std::size_t at = 0;
    void u8(std::uint8_t v) { out[at++] = v; }
    void u16(std::uint16_t v) {
        put_u16(&out[at], v);
        at += 2;
    }
    void u32(std::uint32_t v) {
        put_u32(&out[at], v);
        at += 4;
    }
    void u64(std::uint64_t v) {
        put_u64(&out[at], v);
        at += 8;
    }
    void bytes(std::span<const std::uint8_t> b) {
        std::memcpy(&out[at], b.data(), b.size());
        at += b.size();
    }
};

struct Reader {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;
    // Sticky: once one read fails, every later one fails too, so a caller can read a run of fields
    // and test this once at the end.
    bool ok = true;
    bool take(std::size_t n) {
        // `at` moves only after a successful take, so it never passes in.size() and the
        // subtraction cannot wrap. With 3 bytes left, a u32 fails and leaves `at` where it was.
        if (!ok || in.size() - at < n) return ok = false;
        return true;
    }
    std::uint8_t u8() { return take(1) ? in[at++] : 0; }
    // The comma advances `at` before the value is fetched, which is why the index steps back by
    // the same width. A failed read gives 0, which only `ok` tells from a real zero.
    std::uint16_t u16() { return take(2) ? (at += 2, get_u16(&in[at - 2])) : 0; }
    std::uint32_t u32() { return take(4) ? (at += 4, get_u32(&in[at - 4])) : 0; }
    std::uint64_t u64() { return take(8) ? (at += 8, get_u64(&in[at - 8])) : 0; }
    void bytes(std::span<std::uint8_t> b) {
        // On failure the target keeps what it held before, so its contents mean nothing until `ok`
        // has been tested.
        if (!take(b.size())) return;
        std::memcpy(b.data(), &in[at], b.size());
        at += b.size();
    }
};

// Writes a count, then per address a type byte, the address and the port: 7 bytes for IPv4, 19 for
// IPv6. The list goes out as it is, so its length must already be within the limit that
// read_addresses enforces; generate_connect_token checks that.
void write_addresses(Writer& w, const std::vector<Address>& servers) {
    w.u32(static_cast<std::uint32_t>(servers.size()));
    for (const auto& a : servers) {
        // The enum's numeric value goes on the wire, and read_addresses expects 1 for IPv4 and 2
        // for IPv6, so those values are part of the format.
        w.u8(static_cast<std::uint8_t>(a.family));
        if (a.family == Address::Family::ipv4) {
            w.bytes({a.ip.data(), 4});
        } else {
            // a.ip holds each group high byte first. Joining the pair into a number leaves the
            // byte order on the wire to put_u16: bytes 0x20, 0x01 become the value 0x2001.
            for (int g = 0; g < 8; ++g)
                w.u16(static_cast<std::uint16_t>(a.ip[static_cast<std::size_t>(2 * g)] << 8 |
                                                 a.ip[static_cast<std::size_t>(2 * g + 1)]));
        }
        w.u16(a.port);
    }
}

// The address list with its count; an error text naming what was wrong.
std::optional<std::string> read_addresses(Reader& r, std::vector<Address>& servers) {
    const std::uint32_t count = r.u32();
    if (!r.ok) return "the server address count is cut off";
    // Checked before reserve, so a wild count in the input cannot ask for a huge allocation. Zero
    // is refused as well.
    if (count < 1 || count > static_cast<std::uint32_t>(kMaxServerAddresses))
        return "the server address count " + std::to_string(count) + " is outside 1 to 32";
    servers.clear();
    servers.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Address a;
        const std::uint8_t type = r.u8();
        if (type == 1) {
            a.family = Address::Family::ipv4;
            r.bytes({a.ip.data(), 4});
        } else if (type == 2) {
            a.family = Address::Family::ipv6;
            for (std::size_t g = 0; g < 8; ++g) {
                // A cut-off read yields zero groups here and the loop simply runs on; the test
                // after the port catches it.
                const std::uint16_t group = r.u16();
                a.ip[2 * g] = static_cast<std::uint8_t>(group >> 8);
                a.ip[2 * g + 1] = static_cast<std::uint8_t>(group);
            }
        } else {
            // A cut-off type byte reads as 0 and lands in this branch. Leaving the loop reports it
            // as running past the end instead of as unknown type 0.
            if (!r.ok) break;
            return "server address " + std::to_string(i + 1) + " has the unknown type " + std::to_string(type);
        }
        a.port = r.u16();
        // Tested before the push, so a half-read address never enters the list.
        if (!r.ok) break;
        servers.push_back(a);
    }
    if (!r.ok) return "the server addresses run past the end";
    return std::nullopt;
}

// Builds the data that is authenticated with the private part but not encrypted: 13 bytes of
// version, the protocol id at offset 13 and the expiry at 21, 29 in all. Sealing and opening both
// use it, so a token whose public protocol id or expiry was changed no longer opens.
std::array<std::uint8_t, 29> token_associated_data(std::uint64_t protocol_id, std::uint64_t expire_timestamp) {
    std::array<std::uint8_t, 29> ad{};
    std::memcpy(ad.data(), kVersionInfo.data(), kVersionInfo.size());
    put_u64(ad.data() + 13, protocol_id);
    put_u64(ad.data() + 21, expire_timestamp);
    return ad;
}

base::Error token_error(const std::string& what) { return base::error("connect token: " + what); }

}  // namespace

Key random_key() {
    start_sodium();
    Key key;
    randombytes_buf(key.data(), key.size());
    return key;
}

// Packs the text with its first character in the highest byte. A shorter name is filled with zero
// bytes at the low end, so "AB" gives 0x4142000000000000, and characters after the eighth are
// ignored. The cast to an unsigned byte keeps a negative char from spreading its sign over the
// bytes above it.
std::uint64_t protocol_id_from_name(std::string_view eight_chars) {
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < 8; ++i)
        id = (id << 8) | (i < eight_chars.size() ? static_cast<std::uint8_t>(eight_chars[i]) : 0);
    return id;
}

// ---- private part ---------------------------------------------------------------------------

std::array<std::uint8_t, kPrivateTokenBytes> write_private_token(const PrivateToken& token) {
    std::array<std::uint8_t, kPrivateTokenBytes> out{};
    Writer w{out};
    w.u64(token.client_id);
    // The sign survives the trip: -1 is written as 0xFFFFFFFF and read_private_token casts it back
    // to -1.
    w.u32(static_cast<std::uint32_t>(token.timeout_seconds));
    write_addresses(w, token.servers);
    w.bytes(token.client_to_server_key);
    w.bytes(token.server_to_client_key);
    w.bytes(token.user_data);
    return out;
}

// Mirrors write_private_token field by field, so a change of order or width has to be made in
// both. Bytes after the user data are ignored, which lets the caller pass the padded buffer.
base::Result<PrivateToken> read_private_token(std::span<const std::uint8_t> plain) {
    Reader r{plain};
    PrivateToken token;
    token.client_id = r.u64();
    token.timeout_seconds = static_cast<std::int32_t>(r.u32());
    if (auto problem = read_addresses(r, token.servers)) return token_error(*problem);
    r.bytes(token.client_to_server_key);
    r.bytes(token.server_to_client_key);
    r.bytes(token.user_data);
    // One test covers the user data and both keys, since a failure in any of them stays set in the
    // reader.
    if (!r.ok) return token_error("the private part is cut off");
    return token;
}

// Encrypts all but the last kMacBytes of the buffer in place and puts the tag into that tail. The
// nonce, protocol id and expiry must be the ones published in the token, or open_private_token
// will fail. A nonce must not be used twice with the same key.
void seal_private_token(std::array<std::uint8_t, kPrivateTokenBytes>& buffer, std::uint64_t protocol_id,
                        std::uint64_t expire_timestamp, std::span<const std::uint8_t, kNonceBytes> nonce,
                        const Key& private_key) {
    const auto ad = token_associated_data(protocol_id, expire_timestamp);
    constexpr std::size_t plain = kPrivateTokenBytes - kMacBytes;
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(buffer.data(), buffer.data() + plain, nullptr, buffer.data(),
                                                        plain, ad.data(), ad.size(), nullptr, nonce.data(),
                                                        private_key.data());
}

// Undoes seal_private_token in place. It returns false when the key, nonce, protocol id, expiry or
// any sealed byte does not match, and the buffer must not be read then. After success the tail
// still holds the tag, not plain text.
bool open_private_token(std::array<std::uint8_t, kPrivateTokenBytes>& buffer, std::uint64_t protocol_id,
                        std::uint64_t expire_timestamp, std::span<const std::uint8_t, kNonceBytes> nonce,
                        const Key& private_key) {
    const auto ad = token_associated_data(protocol_id, expire_timestamp);
    constexpr std::size_t plain = kPrivateTokenBytes - kMacBytes;
    return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(buffer.data(), nullptr, buffer.data(), plain,
                                                               buffer.data() + plain, ad.data(), ad.size(),
                                                               nonce.data(), private_key.data()) == 0;
}

// ---- whole token ----------------------------------------------------------------------------

TokenBytes write_connect_token(const ConnectToken& token) {
    TokenBytes out{};
    Writer w{out};
    w.bytes({reinterpret_cast<const std::uint8_t*>(kVersionInfo.data()), kVersionInfo.size()});
    w.u64(token.protocol_id);
    w.u64(token.create_timestamp);
    w.u64(token.expire_timestamp);
    w.bytes(token.nonce);
    w.bytes(token.sealed_private);
    w.u32(static_cast<std::uint32_t>(token.timeout_seconds));
    write_addresses(w, token.servers);
    w.bytes(token.client_to_server_key);
    w.bytes(token.server_to_client_key);
    return out;
}

// Accepts exactly one size and returns the public fields with the private part still sealed. It
// does not compare the expiry with the clock; that is left to the caller.
base::Result<ConnectToken> read_connect_token(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kConnectTokenBytes)
        return token_error(std::to_string(bytes.size()) + " bytes where 2048 are expected");
    Reader r{bytes};
    std::array<std::uint8_t, 13> version{};
    r.bytes(version);
    if (std::memcmp(version.data(), kVersionInfo.data(), version.size()) != 0)
        return token_error("the version is not NETCODE 1.02");
    ConnectToken token;
    token.protocol_id = r.u64();
    token.create_timestamp = r.u64();
    token.expire_timestamp = r.u64();
    // Equal timestamps pass, so a token with a lifetime of zero seconds still reads.
    if (token.create_timestamp > token.expire_timestamp) return token_error("it was created after it expires");
    r.bytes(token.nonce);
    r.bytes(token.sealed_private);
    token.timeout_seconds = static_cast<std::int32_t>(r.u32());
    if (auto problem = read_addresses(r, token.servers)) return token_error(*problem);
    r.bytes(token.client_to_server_key);
    r.bytes(token.server_to_client_key);
    if (!r.ok) return token_error("the keys are cut off");
    return token;
}

// Checks the addresses, draws fresh keys and a nonce, seals the private part and returns the
// finished token bytes. The timeout, the addresses and both session keys go into the private and
// the public part alike, so that server and client work from the same values.
base::Result<TokenBytes> generate_connect_token(const TokenParams& params) {
    start_sodium();
    if (params.servers.empty() || params.servers.size() > static_cast<std::size_t>(kMaxServerAddresses))
        return token_error("needs 1 to 32 server addresses");
    for (const auto& a : params.servers)
        if (!a.valid()) return token_error("a server address has no family");

    // A create timestamp of zero stands for the current time in whole seconds since the epoch; any
    // other value is used unchanged.
    std::uint64_t now = params.create_timestamp;
    if (now == 0) {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    }
    PrivateToken secret;
    secret.client_id = params.client_id;
    secret.timeout_seconds = params.timeout_seconds;
    secret.servers = params.servers;
    // Each direction gets its own key, drawn anew for every token.
    secret.client_to_server_key = random_key();
    secret.server_to_client_key = random_key();
    secret.user_data = params.user_data;

    ConnectToken token;
    token.protocol_id = params.protocol_id;
    token.create_timestamp = now;
    // Must be set before sealing, since it is part of the authenticated data. Created at 1000 with
    // a lifetime of 30 seconds, the token expires at 1030.
    token.expire_timestamp = now + params.expire_seconds;
    randombytes_buf(token.nonce.data(), token.nonce.size());
    // The field holds plain text until the next statement encrypts it, so nothing may use the
    // token between the two.
    token.sealed_private = write_private_token(secret);
    seal_private_token(token.sealed_private, token.protocol_id, token.expire_timestamp, token.nonce,
                       params.private_key);
    token.timeout_seconds = params.timeout_seconds;
    token.servers = params.servers;
    token.client_to_server_key = secret.client_to_server_key;
    token.server_to_client_key = secret.server_to_client_key;
    // Wiping has to follow the copies above; done earlier, the token would carry keys of zeros.
    sodium_memzero(secret.client_to_server_key.data(), kKeyBytes);
    sodium_memzero(secret.server_to_client_key.data(), kKeyBytes);
    return write_connect_token(token);
}

// ---- Base64 ---------------------------------------------------------------------------------

std::string to_base64(std::span<const std::uint8_t> bytes) {
    // The macro's length includes the terminating zero that sodium_bin2base64 writes, so one input
    // byte needs 5 characters of room for 4 of text.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating zero
    return text;
}

base::Result<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // Every 4 characters decode to at most 3 bytes, and the extra 3 cover a remainder. A 2048-byte
    // token is 2732 characters of text, for which this reserves 2052 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return base::error("the text is not standard padded Base64");
    bytes.resize(length);
    return bytes;
}

// ---- names ----------------------------------------------------------------------------------

const char* to_string(ClientState state) {
    // With no default label, a compiler can warn when a new state lacks a name. The return after
    // the switch serves values outside the enum.
    switch (state) {
        case ClientState::connect_token_expired: return "connect token expired";
        case ClientState::invalid_connect_token: return "invalid connect token";
        case ClientState::connection_timed_out: return "connection timed out";
        case ClientState::connection_response_timed_out: return "connection response timed out";
        case ClientState::connection_request_timed_out: return "connection request timed out";
        case ClientState::connection_denied: return "connection denied";
        case ClientState::disconnected: return "disconnected";
        case ClientState::sending_connection_request: return "sending connection request";
        case ClientState::sending_connection_response: return "sending connection response";
        case ClientState::connected: return "connected";
    }
    return "unknown";
}

const char* to_string(Drop reason) {
    switch (reason) {
        case Drop::too_small: return "too small";
        case Drop::bad_packet_type: return "bad packet type";
        case Drop::wrong_direction: return "wrong direction";
        case Drop::bad_sequence_bytes: return "bad sequence length";
        case Drop::replayed: return "replayed";
        case Drop::decrypt_failed: return "decryption failed";
        case Drop::bad_size: return "wrong size for its type";
        case Drop::unknown_sender: return "unknown sender";
        case Drop::wrong_state: return "not expected now";
        case Drop::bad_request_size: return "connection request of the wrong size";
        case Drop::bad_version: return "wrong version";
        case Drop::bad_protocol_id: return "wrong protocol id";
        case Drop::token_expired: return "connect token expired";
        case Drop::token_decrypt_failed: return "connect token does not open";
        case Drop::token_invalid: return "connect token does not read";
        case Drop::server_not_listed: return "server not in the connect token";
        case Drop::already_connected: return "already connected";
        case Drop::token_reused: return "connect token used from another address";
        case Drop::challenge_failed: return "challenge token does not open";
        case Drop::mapping_full: return "too many handshakes";
        case Drop::queue_full: return "receive queue full";
        // Not a reason but listed so that the switch covers the whole enum; it comes out as
        // "unknown".
        case Drop::count_: break;
    }
    return "unknown";
}

const char* to_string(ServerEvent::Reason reason) {
    switch (reason) {
        case ServerEvent::Reason::none: return "none";
        case ServerEvent::Reason::client_disconnected: return "the client disconnected";
        case ServerEvent::Reason::timed_out: return "the client timed out";
        case ServerEvent::Reason::server_disconnected: return "the server disconnected the client";
    }
    return "unknown";
}

std::uint64_t DropCounters::total() const {
    std::uint64_t sum = 0;
    for (const auto n : by_reason) sum += n;
    return sum;
}

}  // namespace net::netcode
