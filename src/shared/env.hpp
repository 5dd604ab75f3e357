// Process settings from the environment: game server address, account service, developer
// switches, the day-clock override and the wall clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/address.hpp"
#include "os/env.hpp"

namespace shared {

// A variable's value; none when it is unset or not valid UTF-8.
inline std::optional<std::string> env_text(const char* name) { return os::env::text(name); }

// True in a release build: one that carries the manifest verification key.
bool has_release_key();  // patchkit::manifest::has_release_key

// A developer switch: not present in a release build (the environment is not even read), and
// not present when unset or not valid UTF-8.
std::optional<std::string> dev_env_var(const char* name);
// The same for switches whose mere presence counts; the raw value.
std::optional<std::string> dev_env_var_os(const char* name);

// TOVEL_PORT as a decimal u16 (an optional '+', digits only); 5000 otherwise.
std::uint16_t server_port();

using SocketAddr = os::address::SocketAddr;
// TOVEL_SERVER_ADDR resolved (a literal with a port, or host:port through the resolver; the first
// address); 127.0.0.1 with server_port() otherwise.
SocketAddr server_addr();

// TOVEL_TIME as a fraction of the day (day, dusk, dawn, night, or hours); none in a release build.
std::optional<float> time_of_day_override();

// TOVEL_AUTH_URL unchanged, or the built-in account service address.
std::string auth_base_url();

// Seconds since 1970-01-01 UTC, with the fraction.
double unix_time();

}  // namespace shared
