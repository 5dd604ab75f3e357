// Where the player's own files lie: the settings file, and the guest login beside it. Read by the
// settings (shell) and the guest login (login).
#pragma once

#include <filesystem>
#include <optional>

namespace client::settings {

// TOVEL_SETTINGS when set and not empty, else tovel-mmorpg/settings.ron under XDG_CONFIG_HOME
// (when absolute) or under HOME/.config; none without any of them. Read in every build.
[[nodiscard]] std::optional<std::filesystem::path> settings_path();
// guest.ron in the settings file's folder; none without a settings path.
[[nodiscard]] std::optional<std::filesystem::path> guest_path();

}  // namespace client::settings
