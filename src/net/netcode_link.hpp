// The layer's transports over netcode 1.02: a client from a connect token or from manual
// parameters (a development server holding the same private key), and a server's client slots.
#pragma once

#include <memory>
#include <variant>

#include "net/netcode.hpp"
#include "net/transport.hpp"

namespace net {

// The client's fixed settings: 10 disconnect packets, a keep-alive every 0.1 s, a 3 s time-out
// and tokens that expire after 30 s.
struct NetcodeSettings {
    int disconnect_packets = 10;
    double keep_alive_interval = 0.1;
    std::int32_t timeout_seconds = 3;
    std::uint64_t token_expiry_seconds = 30;
};

struct ConnectTokenAuth {
    std::vector<std::uint8_t> token;  // the 2048 bytes
};
struct ManualAuth {
    Address server;
    std::uint64_t client_id = 0;
    netcode::Key private_key{};
    std::uint64_t protocol_id = 0;
};
using Authentication = std::variant<ConnectTokenAuth, ManualAuth>;

// Builds the netcode client (it starts connecting at once). Fails with the netcode error text,
// e.g. a token of the wrong size or a socket that cannot be opened.
[[nodiscard]] base::Result<std::unique_ptr<ClientTransport>> make_netcode_client(const Authentication& auth,
                                                                                 const NetcodeSettings& settings,
                                                                                 double now);

// A server transport over a running netcode server.
std::shared_ptr<ServerTransport> make_netcode_server(std::unique_ptr<netcode::Server> server);

}  // namespace net
