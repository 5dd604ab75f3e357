// Where things are: the running program and the per-user settings folder.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace os::paths {

// The running program's file, as the system reports it now. Read it once at start when the
// program may later rename itself.
base::Result<std::filesystem::path> executable();

// The game's per-user settings folder: "tovel-mmorpg" under XDG_CONFIG_HOME when that is an
// absolute path, else under HOME/.config; none when neither is usable.
std::optional<std::filesystem::path> config_dir();

// The settings file: TOVEL_SETTINGS when set and not empty, else "settings.ron" in config_dir().
std::optional<std::filesystem::path> settings_file();

}  // namespace os::paths
