// Where the player's own files lie: the settings file, and the guest login beside it; and where a
// copy of one that can no longer be used is kept. Read by the settings (shell) and the guest login
// (login).
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace client::settings {

// TOVEL_SETTINGS when set and not empty, else tovel-mmorpg/settings.ron under XDG_CONFIG_HOME
// (when absolute) or under HOME/.config; none without any of them. Read in every build.
[[nodiscard]] std::optional<std::filesystem::path> settings_path();
// guest.ron in the settings file's folder; none without a settings path.
[[nodiscard]] std::optional<std::filesystem::path> guest_path();

// Moves `file` aside to the first free name of "{file}.bak", "{file}.bak2", "{file}.bak3" ...,
// never over an earlier copy, so that nothing the player had is lost when the file is replaced.
// Gives where it went, none when there was no such file, or an error naming the file when it
// could not be moved (then it must not be replaced either).
[[nodiscard]] base::Result<std::optional<std::filesystem::path>> keep_aside(const std::filesystem::path& file);

}  // namespace client::settings
