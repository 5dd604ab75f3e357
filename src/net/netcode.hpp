// netcode 1.02 connections over UDP: connect tokens, the client state machine and the server's
// client slots. Every packet but the connection request is sealed with ChaCha20-Poly1305; a
// datagram that fails any check is dropped and counted by reason, never acted on.
//
// Sections: constants and keys; connect tokens; drop counters; Client; Server.
//
// Time is injected: `now` is any monotonic clock in seconds chosen by the caller, so tests can
// step it. The server also reads Unix time (token expiry) through ServerConfig::unix_clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "net/udp.hpp"

namespace net::netcode {

// ---- constants and keys -------------------------------------------------------------------

inline constexpr std::size_t kConnectTokenBytes = 2048;
inline constexpr std::size_t kPrivateTokenBytes = 1024;
inline constexpr std::size_t kChallengeTokenBytes = 300;
inline constexpr std::size_t kUserDataBytes = 256;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kMacBytes = 16;
inline constexpr std::size_t kMaxPayloadBytes = 1200;
inline constexpr std::size_t kConnectionRequestBytes = 1078;
inline constexpr std::size_t kMaxPacketBytes = 1 + 8 + kMaxPayloadBytes + kMacBytes;
inline constexpr int kMaxServerAddresses = 32;
inline constexpr int kMaxClients = 256;
inline constexpr std::size_t kReplayBufferSize = 256;
inline constexpr std::string_view kVersionInfo{"NETCODE 1.02\0", 13};

using Key = std::array<std::uint8_t, kKeyBytes>;
using UserData = std::array<std::uint8_t, kUserDataBytes>;
using TokenBytes = std::array<std::uint8_t, kConnectTokenBytes>;

// A fresh random key (for tokens and tests).
Key random_key();

// The eight ASCII bytes of `name` read as a big-endian number ("tovel_mm" style protocol ids).
std::uint64_t protocol_id_from_name(std::string_view eight_chars);

// ---- connect tokens -----------------------------------------------------------------------

// The private part, sealed with the key shared by the backend and the servers.
struct PrivateToken {
    std::uint64_t client_id = 0;
    std::int32_t timeout_seconds = 0;  // negative: no time-out
    std::vector<Address> servers;      // 1 to 32
    Key client_to_server_key{};
    Key server_to_client_key{};
    UserData user_data{};
};

// The whole token as the client holds it; `sealed_private` stays opaque to the client.
struct ConnectToken {
    std::uint64_t protocol_id = 0;
    std::uint64_t create_timestamp = 0;
    std::uint64_t expire_timestamp = 0;
    std::array<std::uint8_t, kNonceBytes> nonce{};
    std::array<std::uint8_t, kPrivateTokenBytes> sealed_private{};
    std::int32_t timeout_seconds = 0;
    std::vector<Address> servers;
    Key client_to_server_key{};
    Key server_to_client_key{};
};

struct TokenParams {
    std::uint64_t protocol_id = 0;
    std::uint64_t client_id = 0;
    Key private_key{};
    std::vector<Address> servers;
    std::int32_t timeout_seconds = 3;
    std::uint64_t expire_seconds = 30;
    std::uint64_t create_timestamp = 0;  // Unix seconds; 0 takes the current time
    UserData user_data{};
};

// A sealed token for `params`, with fresh random session keys and nonce. Fails when the server
// list is empty, longer than 32, or holds an address without a family.
[[nodiscard]] base::Result<TokenBytes> generate_connect_token(const TokenParams& params);

// Encoding to and from the 2048 bytes (public part; the private part stays sealed).
TokenBytes write_connect_token(const ConnectToken& token);
// Fails, naming the field, on a wrong length, a server count outside [1,32], an unknown address
// type, or a create time later than the expiry.
[[nodiscard]] base::Result<ConnectToken> read_connect_token(std::span<const std::uint8_t> bytes);

// The private part: plain 1024 bytes, and sealing with the associated data of the token.
std::array<std::uint8_t, kPrivateTokenBytes> write_private_token(const PrivateToken& token);
[[nodiscard]] base::Result<PrivateToken> read_private_token(std::span<const std::uint8_t> plain);
void seal_private_token(std::array<std::uint8_t, kPrivateTokenBytes>& buffer, std::uint64_t protocol_id,
                        std::uint64_t expire_timestamp, std::span<const std::uint8_t, kNonceBytes> nonce,
                        const Key& private_key);
// Opens in place; false when the seal does not verify (the buffer is then unspecified).
[[nodiscard]] bool open_private_token(std::array<std::uint8_t, kPrivateTokenBytes>& buffer, std::uint64_t protocol_id,
                                      std::uint64_t expire_timestamp, std::span<const std::uint8_t, kNonceBytes> nonce,
                                      const Key& private_key);

// Standard Base64 (RFC 4648 alphabet, padded), as the play reply carries tokens.
std::string to_base64(std::span<const std::uint8_t> bytes);
[[nodiscard]] base::Result<std::vector<std::uint8_t>> from_base64(std::string_view text);

// ---- drop counters ------------------------------------------------------------------------

enum class Drop : std::uint8_t {
    too_small,             // shorter than any packet of its kind could be
    bad_packet_type,       // type 7 or above
    wrong_direction,       // a type this end never receives
    bad_sequence_bytes,    // sequence length outside [1,8]
    replayed,              // already received or older than the replay window
    decrypt_failed,        // the seal did not verify
    bad_size,              // decrypted data of the wrong size for its type
    unknown_sender,        // an encrypted packet from an address with no keys
    wrong_state,           // a valid packet this end does not expect now
    bad_request_size,      // connection request not 1078 bytes
    bad_version,           // version info is not "NETCODE 1.02"
    bad_protocol_id,       // another game's protocol id
    token_expired,         // connection request with an expired token
    token_decrypt_failed,  // private token does not open with our key
    token_invalid,         // private token opens but does not read
    server_not_listed,     // our public address is not in the token
    already_connected,     // address or client id already holds a slot
    token_reused,          // token already used from another address
    challenge_failed,      // challenge token does not open
    mapping_full,          // no room to remember another handshaking address
    queue_full,            // payloads arrive faster than the application takes them
    count_,
};
inline constexpr std::size_t kDropReasons = static_cast<std::size_t>(Drop::count_);
const char* to_string(Drop reason);

struct DropCounters {
    std::array<std::uint64_t, kDropReasons> by_reason{};
    void add(Drop reason) { ++by_reason[static_cast<std::size_t>(reason)]; }
    std::uint64_t operator[](Drop reason) const { return by_reason[static_cast<std::size_t>(reason)]; }
    std::uint64_t total() const;
};

// ---- client -------------------------------------------------------------------------------

enum class ClientState : std::int8_t {
    connect_token_expired = -6,
    invalid_connect_token = -5,
    connection_timed_out = -4,
    connection_response_timed_out = -3,
    connection_request_timed_out = -2,
    connection_denied = -1,
    disconnected = 0,
    sending_connection_request = 1,
    sending_connection_response = 2,
    connected = 3,
};
const char* to_string(ClientState state);  // "connection denied", ...

struct ClientConfig {
    int disconnect_packets = 10;           // redundant disconnects sent on leaving
    double keep_alive_interval = 0.1;      // also the request/response resend interval
    // Where the socket binds; the system's choice of port when 0. Unset: 0.0.0.0:0 (or [::]:0
    // for an IPv6 server). Ignored when `transport` is given.
    std::optional<Address> bind;
    std::unique_ptr<Transport> transport;  // tests: a MemoryNetwork endpoint
};

class Client {
public:
    // Reads the token and starts connecting to its first server at time `now`. Fails only when
    // the bytes are not 2048 long or the socket cannot be opened; a token that is not valid
    // leaves the client in `invalid_connect_token` (checked by state()).
    [[nodiscard]] static base::Result<std::unique_ptr<Client>> create(std::span<const std::uint8_t> token,
                                                                     ClientConfig config, double now);
    // Disconnects (the redundant disconnect packets when connected) before it goes.
    ~Client();

    // Receives what waits, moves the state machine, sends what is due. Call every frame or tick.
    void update(double now);

    ClientState state() const;
    bool connected() const { return state() == ClientState::connected; }
    // Whether the state is final (connected is not; negative states and disconnected are).
    bool finished() const;

    // Sends one payload of 1..1200 bytes to the server; false when not connected or the size is
    // out of range.
    [[nodiscard]] bool send_payload(std::span<const std::uint8_t> payload);
    // The oldest payload received and not yet taken; none when there is none.
    std::optional<std::vector<std::uint8_t>> receive_payload();

    // Sends the redundant disconnect packets (when connected) and moves to `disconnected`.
    void disconnect();

    int client_index() const;  // valid once connected
    int max_clients() const;
    Address server_address() const;  // the server being tried or connected to
    Address local_address() const;
    const DropCounters& drops() const;

    struct Impl;

private:
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// ---- server -------------------------------------------------------------------------------

struct ServerConfig {
    Address bind = Address::loopback(0);  // port 0: the system picks one (see Server::address)
    // The address tokens must list; unset: the bound address.
    std::optional<Address> public_address;
    std::uint64_t protocol_id = 0;
    Key private_key{};
    int max_clients = 64;  // 1 to 256
    int disconnect_packets = 10;
    double keep_alive_interval = 0.1;
    std::function<std::uint64_t()> unix_clock;  // unset: the system clock
    std::unique_ptr<Transport> transport;       // tests: a MemoryNetwork endpoint
};

struct ServerEvent {
    enum class Kind : std::uint8_t { connected, disconnected };
    // Why a client left: it said so, it fell silent, or this server sent it away.
    enum class Reason : std::uint8_t { none, client_disconnected, timed_out, server_disconnected };
    Kind kind;
    int client_index;
    std::uint64_t client_id;
    Reason reason = Reason::none;
};
const char* to_string(ServerEvent::Reason reason);

class Server {
public:
    // Binds and starts listening. Fails when max_clients is outside [1,256] or the socket cannot
    // be bound.
    [[nodiscard]] static base::Result<std::unique_ptr<Server>> create(ServerConfig config, double now);
    ~Server();

    // Receives what waits, handles handshakes, time-outs and keep-alives.
    void update(double now);

    Address address() const;  // the public address tokens must name
    int max_clients() const;
    int connected_count() const;
    bool client_connected(int client_index) const;
    // The slot of a connected client id; -1 when none holds it.
    int find_client(std::uint64_t client_id) const;
    std::uint64_t client_id(int client_index) const;
    Address client_address(int client_index) const;
    const UserData& client_user_data(int client_index) const;

    // Connect and disconnect events in the order they happened.
    std::optional<ServerEvent> poll_event();

    // Sends one payload of 1..1200 bytes to a connected client; false otherwise.
    [[nodiscard]] bool send_payload(int client_index, std::span<const std::uint8_t> payload);
    std::optional<std::vector<std::uint8_t>> receive_payload(int client_index);

    // Sends the redundant disconnect packets and frees the slot.
    void disconnect(int client_index);
    void disconnect_all();

    const DropCounters& drops() const;

    // While false, connection requests are answered with a denial, as when every slot is taken;
    // connected clients stay.
    void set_accepting(bool accepting);

    struct Impl;

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace net::netcode
