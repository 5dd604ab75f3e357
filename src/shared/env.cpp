#include "shared/env.hpp"

#include "patchkit/manifest.hpp"

#include <arpa/inet.h>
#include <netdb.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shared/text.hpp"

namespace shared {

namespace {

std::optional<SocketAddr> parse_literal(std::string_view text) {
    // "1.2.3.4:port" or "[v6]:port"
    SocketAddr a;
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon), port_text = text.substr(colon + 1);
    std::uint16_t port = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc{} || p != port_text.data() + port_text.size() || port_text.empty()) return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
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
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string host(text.substr(0, colon)), port(text.substr(colon + 1));
    std::uint16_t number = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc{} || p != port.data() + port.size() || port.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
    SocketAddr a;
    std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
    a.length = static_cast<socklen_t>(found->ai_addrlen);
    freeaddrinfo(found);
    return a;
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

bool has_release_key() { return patchkit::manifest::has_release_key(); }

std::optional<std::string> dev_env_var(const char* name) {
    if (has_release_key()) return std::nullopt;
    return env_text(name);
}

std::optional<std::string> dev_env_var_os(const char* name) {
    if (has_release_key()) return std::nullopt;
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

std::uint16_t server_port() {
    constexpr std::uint16_t kDefault = 5000;
    auto text = env_text("TOVEL_PORT");
    if (!text || text->empty()) return kDefault;
    std::string_view t = *text;
    if (t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return kDefault;
    std::uint16_t port = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
    if (ec != std::errc{} || p != t.data() + t.size()) return kDefault;
    return port;
}

SocketAddr server_addr() {
    if (auto text = env_text("TOVEL_SERVER_ADDR")) {
        if (auto a = resolve(*text)) return *a;
    }
    SocketAddr a;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(server_port());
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

std::optional<float> time_of_day_override() {
    if (has_release_key()) return std::nullopt;
    auto text = env_text("TOVEL_TIME");
    if (!text) return std::nullopt;
    if (*text == "day") return 0.5f;
    if (*text == "dusk") return 0.77f;
    if (*text == "dawn") return 0.25f;
    if (*text == "night") return 0.0f;
    std::string_view t = *text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    float hours = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), hours);
    if (t.empty() || ec != std::errc{} || p != t.data() + t.size()) return std::nullopt;
    float r = std::fmod(hours / 24.0f, 1.0f);
    if (r < 0.0f) r += 1.0f;
    return r;
}

std::string auth_base_url() {
    if (auto url = env_text("TOVEL_AUTH_URL")) return *url;
    return DM_DEFAULT_AUTH_URL;
}

double unix_time() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0.0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace shared
