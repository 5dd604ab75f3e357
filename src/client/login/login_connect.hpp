// The network client start: the one client entity made from a connect token (or the development
// connection's parameters, whose key exists in developer builds only), with the netcode settings
// and the link-simulation presets of TOVEL_NET. It runs inside the calling system and acts only
// through its deferred commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "net/netcode.hpp"
#include "net/netcode_link.hpp"

namespace client::login {

struct NetcodeSettings {
    int disconnect_packets = 10;
    double keep_alive_interval_s = 0.1;
    int client_timeout_s = 3;
    int token_expiry_s = 30;
};
inline constexpr NetcodeSettings kNetcodeSettings{};

struct LinkPreset {
    std::string_view name;
    double latency_ms;
    double jitter_ms;
    double loss;  // fraction of incoming packets dropped
};
// "good", "average" or "poor" exactly; none for anything else (the caller warns) or absent.
std::optional<LinkPreset> link_preset(std::string_view value);
// TOVEL_NET through the developer reader: the preset, logging the simulation or the warning.
std::optional<LinkPreset> link_preset_from_env();

// "tovel_mm" as a big-endian number.
std::uint64_t game_protocol_id();

// The development server's key; none in a release build, which has no such key at all.
std::optional<net::netcode::Key> development_key();

// Unix time in nanoseconds, 1 when the clock reads before 1970.
std::uint64_t direct_client_id(std::int64_t unix_ns);

// A connect token for the development server made locally from the manual parameters; fails in a
// release build.
[[nodiscard]] base::Result<std::vector<std::uint8_t>> direct_token(const net::Address& server, std::uint64_t client_id);

// The addresses the client dials for `auth`, as the log names them: a token's server list in the
// order netcode tries it (not the play answer's address, which a token may not hold), joined with
// ", "; "an unreadable token" when the token cannot be read.
[[nodiscard]] std::string dialled_addresses(const net::Authentication& auth);

// Spawns the client entity ("Client": the layer's client marker and link with the TOVEL_NET
// conditions, the netcode transport, Dialing at `now`), triggers the layer's Connect on it and
// logs "connecting to {dialled_addresses} as {label}". When the layer cannot build the netcode
// client, logs "cannot start the connection: {}", spawns nothing and returns false.
[[nodiscard]] bool connect(engine::Commands& commands, const net::Authentication& auth, std::string_view label,
                           engine::Duration now);

// The development connection: inserts Rejoin without an account (a drop dials again directly),
// then connects to shared::server_addr() as "a guest" with a client id from the Unix time. False
// when nothing was dialled (a release build, or the layer refused).
[[nodiscard]] bool connect_direct(engine::Commands& commands, engine::Duration now);

// Name of the client entity.
struct EntityName {
    std::string value;
};

// Update: starts the network client for a play answer the login flow accepted (PendingConnection,
// taken), inserting the account resources first; or, once, for the development connection.
struct PendingConnection;
struct DirectConnection;
void start_connection(engine::OptResMut<PendingConnection> pending, engine::OptRes<DirectConnection> direct,
                      engine::Res<engine::Time> time, engine::Commands commands);

}  // namespace client::login
