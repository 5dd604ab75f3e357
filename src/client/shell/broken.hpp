// The broken-install check and its window: before the game is built, load every piece of game
// data the client cannot start without; when one fails, show one small window that names the
// file and the download page, instead of the game.
//
// The check runs on the main thread before the engine exists; the window is an application of
// its own that needs nothing from the data files (built-in texts, the font read from disk).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "client/shell/patcher.hpp"
#include "shared/data_pack.hpp"
#include "shared/lang.hpp"

namespace client::broken {

// One piece of data the game cannot start without. `file` names it when its error names none.
struct Requirement {
    std::string_view file;
    std::function<base::Status(const shared::DataSource&)> load;
};

// The language tables (Thai and English), then everything the protocol's build loads (houses,
// balance and monster numbers, item and economy data, perks, the world and its maps), then the
// sound table.
std::vector<Requirement> game_requirements();

struct DataFailure {
    std::string file;  // the data file that failed, as the player's installation names it
    std::string text;  // the loader's error text
    bool operator==(const DataFailure&) const = default;
};

// Loads each requirement in order and stops at the first failure; nothing when all load.
std::optional<DataFailure> check_data(std::span<const Requirement> requirements,
                                      const shared::DataSource& source = shared::data_source());

// The first data file an error text names ("data/items.ron", "balance.ron", "data.pak" ...),
// relative to `assets` when it lies there; `fallback` when the text names none.
std::string failed_file(std::string_view error, std::string_view assets, std::string_view fallback);

// TOVEL_LANG when set (any text, even empty), else the saved language, else "th".
std::string choose_language(const std::optional<std::string>& env_lang, const std::optional<std::string>& saved);

// The built-in tables: English alone for exactly "en", else Thai over English. The built-in
// texts always parse; if they did not, the program stops.
shared::lang::Lang built_in_lang(std::string_view code);

// The page the window links to: the blocked notice's page, else the built-in download page.
std::string download_page(const patcher::PatchStatus& status);

// Resource of the fallback application.
struct Broken {
    shared::lang::Lang lang;
    std::string page;
    std::string file;  // the data file named in the message
};

// The window's message: "patch.data_unreadable" with the failed file.
std::string message(const Broken& broken);

// The status a broken installation ends the program with, however the window closes: the
// launcher and scripts must not take it for a normal end of play.
inline constexpr int kBrokenExit = 1;

// Shows the window (720 x 300, "Dunmarsh Online") until it is closed or Quit is clicked; returns
// kBrokenExit, or 0 when TOVEL_SHOT asked for a screenshot (taken after 5 s, the end after 8 s).
// The font is read from disk; without it the toolkit's own font draws the texts.
int run(const Broken& broken);

}  // namespace client::broken
