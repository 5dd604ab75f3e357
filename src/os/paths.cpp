/*
 * Finds the program's own path through /proc and the settings through environment variables;
 * settings_file tries its own variable first, then builds on config_dir, and nothing is cached
 * between calls.
 */
#include "os/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace os::paths {
namespace {

// A variable set to the empty string counts as unset, so callers test one pointer.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

base::Result<std::filesystem::path> executable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return base::error("cannot read the program's path: " + ec.message());
    return p;
}

std::optional<std::filesystem::path> config_dir() {
    if (const char* xdg = env("XDG_CONFIG_HOME")) {
        std::filesystem::path p(xdg);
        // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
        if (p.is_absolute()) return p / "tovel-mmorpg";
    }
    if (const char* home = env("HOME")) return std::filesystem::path(home) / ".config" / "tovel-mmorpg";
    return std::nullopt;
}

std::optional<std::filesystem::path> settings_file() {
    if (const char* s = env("TOVEL_SETTINGS")) return std::filesystem::path(s);
    if (auto dir = config_dir()) return *dir / "settings.ron";
    return std::nullopt;
}

}  // namespace os::paths
