/*
 * Turns an accepted play answer, or the development connection, into a client entity that dials
 * the game server. start_connection picks the path: the direct one builds its parameters from the
 * built-in key, the other hands on the token taken from PendingConnection. Both end in connect,
 * which makes the transport, adds simulated link conditions if asked and spawns the entity. World
 * changes go through Commands in the order they are queued, so Rejoin, where a path inserts it, is
 * there before the client.
 */
#include "client/login/login_connect.hpp"

#include <array>
#include <string>
#include <variant>

#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "engine/log.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/netcode.hpp"
#include "shared/env.hpp"

namespace client::login {

std::optional<LinkPreset> link_preset(std::string_view value) {
    static constexpr std::array<LinkPreset, 3> kPresets{{
        {"good", 40, 6, 0.002},
        {"average", 100, 15, 0.02},
        {"poor", 200, 30, 0.1},
    }};
    for (const auto& p : kPresets)
        if (p.name == value) return p;
    return std::nullopt;
}

// An unset variable stays silent, while an unknown value is warned about and then treated the same
// way. connect calls this for each client it makes, so the lines are logged again on each dial.
std::optional<LinkPreset> link_preset_from_env() {
    auto value = shared::dev_env_var("TOVEL_NET");
    if (!value) return std::nullopt;
    auto preset = link_preset(*value);
    if (!preset) {
        engine::log::warn("client::login", "unknown TOVEL_NET={}, expected good, average or poor", *value);
        return std::nullopt;
    }
    engine::log::info("client::login", "simulating network conditions: latency {} ms, jitter {} ms, loss {}",
                      preset->latency_ms, preset->jitter_ms, preset->loss);
    return preset;
}

// Netcode accepts a client only when both ends use the same protocol id, so the server must derive
// it from the same name.
std::uint64_t game_protocol_id() { return net::netcode::protocol_id_from_name("tovel_mm"); }

std::optional<net::netcode::Key> development_key() {
#ifdef DM_DEV_NETCODE_KEY
    constexpr std::string_view hex = DM_DEV_NETCODE_KEY;
    // Checked while compiling, so the loop below can read two digits per key byte without a length
    // test: a 32-byte key uses indexes 0 to 63.
    static_assert(hex.size() == 64, "DM_DEV_NETCODE_KEY must be 64 hex digits");
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    net::netcode::Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The high digit comes first: "a3" gives 10 * 16 + 3 = 163.
        int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
        // One character that is no hex digit discards the whole key, and callers see the same none
        // as in a build without the macro.
        if (hi < 0 || lo < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
#else
    return std::nullopt;
#endif
}

// A plain cast would wrap a negative time to a huge number: -1 would become 2^64 - 1.
std::uint64_t direct_client_id(std::int64_t unix_ns) { return unix_ns < 0 ? 1 : static_cast<std::uint64_t>(unix_ns); }

base::Result<std::vector<std::uint8_t>> direct_token(const net::Address& server, std::uint64_t client_id) {
    auto key = development_key();
    if (!key) return base::error("a release build has no development connection");
    net::netcode::TokenParams p;
    p.protocol_id = game_protocol_id();
    p.client_id = client_id;
    p.private_key = *key;
    p.servers = {server};
    p.timeout_seconds = kNetcodeSettings.client_timeout_s;
    p.expire_seconds = static_cast<std::uint64_t>(kNetcodeSettings.token_expiry_s);
    auto token = net::netcode::generate_connect_token(p);
    if (!token) return std::move(token).take_error();
    return std::vector<std::uint8_t>(token->begin(), token->end());
}

std::string dialled_addresses(const net::Authentication& auth) {
    if (const auto* manual = std::get_if<net::ManualAuth>(&auth)) return manual->server.to_string();
    // With ManualAuth ruled out, std::get expects the token alternative; a further kind of
    // authentication would throw here until it got its own branch.
    auto token = net::netcode::read_connect_token(std::get<net::ConnectTokenAuth>(auth).token);
    if (!token) return "an unreadable token";
    std::string out;
    for (const net::Address& a : token->servers) {
        if (!out.empty()) out += ", ";
        out += a.to_string();
    }
    return out;
}

bool connect(engine::Commands& commands, const net::Authentication& auth, std::string_view label,
             engine::Duration now) {
    // Filled by position, so the order must follow the fields of net::NetcodeSettings.
    const net::NetcodeSettings settings{kNetcodeSettings.disconnect_packets, kNetcodeSettings.keep_alive_interval_s,
                                        kNetcodeSettings.client_timeout_s,
                                        static_cast<std::uint64_t>(kNetcodeSettings.token_expiry_s)};
    // Made before anything is queued, so a failure leaves no half-built client entity behind.
    auto transport = net::make_netcode_client(auth, settings, std::chrono::duration<double>(now).count());
    if (!transport) {
        engine::log::error("client::login", "cannot start the connection: {}", transport.error());
        return false;
    }
    std::optional<net::LinkConditions> incoming;
    if (auto preset = link_preset_from_env()) {
        auto ms = [](double v) { return std::chrono::duration_cast<net::Duration>(std::chrono::duration<double, std::milli>(v)); };
        incoming = net::LinkConditions{ms(preset->latency_ms), ms(preset->jitter_ms), static_cast<float>(preset->loss)};
    }
    auto client = commands.spawn(EntityName{"Client"}, net::ClientMarker{}, net::Link(std::move(*transport), incoming),
                                 reconnect::Dialing{now});
    // Queued after the spawn, so the entity and its link exist when Connect reaches them.
    commands.trigger(net::Connect{}, client.id());
    engine::log::info("client::login", "connecting to {} as {}", dialled_addresses(auth), label);
    return true;
}

bool connect_direct(engine::Commands& commands, engine::Duration now) {
    // Queued ahead of the key check, so it is inserted even when this returns false.
    commands.insert_resource(reconnect::Rejoin{});
    // The clock reading serves as the client id, so guests started at different nanoseconds get
    // different ids.
    const auto unix_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    auto key = development_key();
    if (!key) {
        engine::log::error("client::login", "cannot start the connection: {}",
                           "a release build has no development connection");
        return false;
    }
    const net::Address server = net::Address::from(shared::server_addr());
    net::ManualAuth auth{server, direct_client_id(unix_ns), *key, game_protocol_id()};
    return connect(commands, auth, "a guest", now);
}

void start_connection(engine::OptResMut<PendingConnection> pending, engine::OptRes<DirectConnection> direct,
                      engine::Res<engine::Time> time, engine::Commands commands) {
    // is_added holds only when the resource is new to this system, so a DirectConnection that
    // stays in the world is dialled once. The result can be ignored because failures are already
    // logged.
    if (direct && direct.is_added()) (void)connect_direct(commands, time->elapsed);
    if (!pending) return;
    // Moved out now, while the resource is still there; its removal is deferred, and keeps the
    // next Update from dialling again.
    PlayStart start = std::move(pending->start);
    commands.remove_resource<PendingConnection>();
    // The login flow inserted the session and the guest flag with the answer.
    if (start.session && start.character_id)
        commands.insert_resource(reconnect::Rejoin{reconnect::Rejoin::Account{*start.session, *start.character_id}});
    (void)connect(commands, net::ConnectTokenAuth{std::move(start.token)}, start.name, time->elapsed);
}

}  // namespace client::login
