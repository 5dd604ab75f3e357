/*
 * Reads process settings from environment variables and falls back quietly when a value is absent
 * or malformed. The developer switches and the day-clock override first ask has_release_key and
 * give nothing when it is true. server_addr builds on server_port for its fallback.
 */
#include "shared/env.hpp"

#include "patchkit/manifest.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shared/text.hpp"

namespace shared {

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
    // from_chars also checks the range: "70000" passes the digit test but overflows 16 bits, so
    // the default is used, while "0" is returned as 0.
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
    if (ec != std::errc{} || p != t.data() + t.size()) return kDefault;
    return port;
}

SocketAddr server_addr() {
    if (auto text = env_text("TOVEL_SERVER_ADDR")) {
        // An address that does not resolve is dropped without an error, and loopback is used.
        if (auto a = os::address::resolve(*text)) return *a;
    }
    return os::address::loopback_v4(server_port());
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
    // One sign at most: from_chars reads a '-' but no '+', so a '+' is taken off here.
    if (t.starts_with('+')) {
        t.remove_prefix(1);
        // Without this check "+-6" would be read as -6.
        if (t.starts_with('+') || t.starts_with('-')) return std::nullopt;
    }
    float hours = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), hours);
    if (t.empty() || ec != std::errc{} || p != t.data() + t.size()) return std::nullopt;
    // Wraps hours into one day: "30" gives 1.25 and then 0.25, while "-6" gives -0.25, which the
    // next line lifts to 0.75.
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
    // A clock set before 1970 gives 0 rather than a negative time.
    if (since.count() < 0) return 0.0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

}  // namespace shared
