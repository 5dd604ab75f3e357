/*
 * Resolves one language code at start-up and inserts a Lang on either path, so systems that take
 * Res<Lang> find it even when loading the tables fails.
 */
#include "client/i18n.hpp"

#include "client/broken.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"

namespace client::i18n {

void I18nPlugin::build(engine::App& app) const {
    const std::string code = broken::choose_language(shared::env_text("TOVEL_LANG"), std::nullopt);
    auto lang = shared::lang::Lang::load(code);
    if (!lang) {
        engine::log::warn("client::i18n", "{}; using the built-in texts", lang.error());
        app.insert_resource(broken::built_in_lang(code));
        return;
    }
    app.insert_resource(std::move(*lang));
}

}  // namespace client::i18n
