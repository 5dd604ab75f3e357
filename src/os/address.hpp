// Socket addresses: literals, name resolution and their text form.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os::address {

struct SocketAddr {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string to_string() const;  // "1.2.3.4:5000" or "[::1]:5000"
    std::uint16_t port() const;
};

// "1.2.3.4:port" or "[v6]:port" with a decimal port; none for anything else.
std::optional<SocketAddr> parse_literal(std::string_view text);

// A literal, else "host:port" through the system's resolver (the first address it gives); none
// when the text has no port or the name does not resolve. May block while resolving.
std::optional<SocketAddr> resolve(std::string_view text);

// 127.0.0.1 with the port.
SocketAddr loopback_v4(std::uint16_t port);

}  // namespace os::address
