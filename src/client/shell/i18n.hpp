// The interface language, chosen once while the application is built (TOVEL_LANG when it is set,
// else the saved language when its tables load, else Thai) and inserted as the resource every
// window reads, and the interface font. Its one system runs in First until the window exists,
// then makes Kanit the interface's default family; the language never changes while it runs.
#pragma once

#include "engine/app.hpp"
#include "shared/lang.hpp"

namespace client::i18n {

// Inserts shared::lang::Lang and reads fonts/Kanit-Regular.ttf from the assets folder (a warning
// and the engine's own font when it cannot); stops the program with "cannot load language: {}" when neither
// TOVEL_LANG's nor Thai's tables load (the broken-install check normally shows its own window
// before that can happen).
struct I18nPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::i18n
