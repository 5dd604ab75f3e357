// The interface language, chosen once while the application is built (TOVEL_LANG when it is set,
// else the saved language when its tables load, else Thai) and inserted as the resource every
// window reads, and the interface font. Its one system runs in First until the window exists,
// then makes Kanit the interface's default family in place of the engine's own face; the language
// never changes while it runs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "shared/lang.hpp"

namespace client::i18n {

// Inserts shared::lang::Lang and reads fonts/Kanit-Regular.ttf from the assets folder (one warning,
// "cannot read {}: {}" or "font: {}", and the engine's own face when it cannot be read or is no
// whole font); stops the program with "cannot load language: {}" when neither
// TOVEL_LANG's nor Thai's tables load (the broken-install check normally shows its own window
// before that can happen).
struct I18nPlugin {
    void build(engine::App& app) const;
};

// Where the language may come from; the plugin fills it from the environment, the saved settings
// and the assets folder.
struct LanguageSources {
    bool env_set = false;                 // TOVEL_LANG is set (to anything)
    std::optional<std::string> saved;     // settings.ron's language
    std::function<base::Result<shared::lang::Lang>(const std::string&)> load;  // shared::lang::Lang::load
    std::function<base::Result<shared::lang::Lang>()> from_env;                // shared::lang::Lang::from_env
};

// The language, or "cannot load language: {}" when TOVEL_LANG's (or Thai's) tables do not load.
// A saved language that does not load logs "cannot load saved language: {}" and is passed over.
[[nodiscard]] base::Result<shared::lang::Lang> choose_language(const LanguageSources& sources);

}  // namespace client::i18n
