// The interface texts: the chosen language's table over English, as the resource every window
// reads. Built when its plugin is added, before any system runs.
#pragma once

#include "engine/app.hpp"
#include "shared/lang.hpp"

namespace client::i18n {

// Inserts shared::lang::Lang: TOVEL_LANG's tables (Thai when unset) from the game data, or the
// built-in Thai tables when those cannot be read.
struct I18nPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::i18n
