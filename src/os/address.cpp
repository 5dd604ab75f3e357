/*
 * Turns "address:port" text into socket addresses and back. resolve() tries parse_literal() first
 * and asks the system's resolver just when that fails, so literals never wait on a lookup. Results
 * carry both the address and the length of its family's structure, which socket calls need
 * together.
 */
#include "os/address.hpp"

#include <arpa/inet.h>
#include <netdb.h>

#include <charconv>
#include <cstring>

namespace os::address {

std::optional<SocketAddr> parse_literal(std::string_view text) {
    // "1.2.3.4:port" or "[v6]:port"
    SocketAddr a;
    // The last colon is the port's, since an IPv6 host has colons of its own: "[::1]:80" splits
    // into "[::1]" and "80".
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon), port_text = text.substr(colon + 1);
    // The 16-bit type does the range check: 70000 makes from_chars report an error.
    std::uint16_t port = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc{} || p != port_text.data() + port_text.size() || port_text.empty()) return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        // Drops the brackets, which inet_pton does not accept, and gives it the terminated string
        // it needs.
        std::string h(host.substr(1, host.size() - 2));
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
        if (inet_pton(AF_INET6, h.c_str(), &in6->sin6_addr) != 1) return std::nullopt;
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        a.length = sizeof(sockaddr_in6);
        return a;
    }
    std::string h(host);
    auto* in4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    if (inet_pton(AF_INET, h.c_str(), &in4->sin_addr) != 1) return std::nullopt;
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    a.length = sizeof(sockaddr_in);
    return a;
}

std::optional<SocketAddr> resolve(std::string_view text) {
    if (auto literal = parse_literal(text)) return literal;
    std::size_t colon = text.rfind(':');
    // A colon at 0 means an empty host, which is refused before the resolver sees it.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string host(text.substr(0, colon)), port(text.substr(colon + 1));
    std::uint16_t number = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // `number` serves just as a check: the resolver would also accept a service name such as
    // "http" as the port.
    if (ec != std::errc{} || p != port.data() + port.size() || port.empty()) return std::nullopt;
    addrinfo hints{};
    // Limits the answers to datagram sockets; the family is left open, so the first result may be
    // IPv4 or IPv6.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
    SocketAddr a;
    // The address belongs to the resolver's list, so it is copied out before freeaddrinfo()
    // releases it.
    std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
    a.length = static_cast<socklen_t>(found->ai_addrlen);
    freeaddrinfo(found);
    return a;
}

SocketAddr loopback_v4(std::uint16_t port) {
    SocketAddr a;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    // INADDR_LOOPBACK is in host order, unlike the bytes inet_pton writes, hence the swap.
    in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof(sockaddr_in);
    return a;
}

std::string SocketAddr::to_string() const {
    char buf[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
        return "[" + std::string(buf) + "]:" + std::to_string(port());
    }
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&storage);
    inet_ntop(AF_INET, &in4->sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(port());
}

std::uint16_t SocketAddr::port() const {
    if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

}  // namespace os::address
