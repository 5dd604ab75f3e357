// What the network client start is handed: the netcode settings, the link-simulation presets of
// TOVEL_NET, and the development connection's parameters (its key exists in developer builds
// only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "net/netcode.hpp"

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

}  // namespace client::login
