// The launcher's texts: built-in Thai and English tables, the language chosen once at start.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/lang.hpp"

namespace launcher::lang {

// What the launcher reads of the client's settings file.
struct Saved {
    std::optional<std::string> language;
};

// The language field of a settings file; none when the file is missing, unreadable, not UTF-8,
// not a Saved record, or holds no language.
std::optional<std::string> saved_language(const std::filesystem::path& settings_file);
// The same for the file's text.
std::optional<std::string> language_of(std::string_view settings_text);

// TOVEL_LANG when set and valid UTF-8 (taken exactly, even empty), else the settings file's
// language, else "th".
std::string choose_code();

struct Arg {
    std::string_view name;
    std::string value;
};

class LauncherLang {
public:
    // Chooses the language and builds the tables from the built-in texts.
    static LauncherLang load();
    // The tables for `code` from the given texts: English when the code is exactly "en", Thai
    // otherwise, English as the fallback. A text that does not parse stops the program.
    static LauncherLang from_texts(std::string_view code, std::string_view english, std::string_view thai);

    // The text of `key` in the chosen language, else in English, else the key itself.
    std::string_view get(std::string_view key) const;
    // The key of the text for `count` things: "`key`.one" for exactly one where the shown
    // language has that form (shared::lang::counted_key).
    [[nodiscard]] std::string counted(std::string_view key, long long count) const;
    // get(key) with every "{name}" replaced by its value, argument by argument in order.
    std::string format(std::string_view key, std::initializer_list<Arg> args) const;

private:
    shared::lang::LangTable current_;
    shared::lang::LangTable fallback_;
};

}  // namespace launcher::lang
