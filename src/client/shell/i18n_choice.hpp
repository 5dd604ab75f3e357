// Which interface language the client speaks, decided once at start: TOVEL_LANG when it is set
// at all, else the saved language when its tables load, else Thai.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shared/lang.hpp"

namespace client::i18n {

struct LanguageSources {
    bool env_set = false;                 // TOVEL_LANG is set (to anything)
    std::optional<std::string> saved;     // settings.ron's language
    std::function<base::Result<shared::lang::Lang>(const std::string&)> load;  // shared::lang::Lang::load
    std::function<base::Result<shared::lang::Lang>()> from_env;                // shared::lang::Lang::from_env
};

// The language, or "cannot load language: {}" when TOVEL_LANG's (or Thai's) tables do not load.
// A saved language that does not load logs "cannot load saved language: {}" and is passed over.
base::Result<shared::lang::Lang> choose_language(const LanguageSources& sources);

}  // namespace client::i18n
