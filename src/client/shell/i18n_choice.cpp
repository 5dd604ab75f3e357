/*
 * Settles the start-up language by trying the saved one first, unless the environment names one,
 * and falling back to from_env, whose failure is the only one the caller gets back.
 */
#include "client/shell/i18n_choice.hpp"

#include "engine/log.hpp"

namespace client::i18n {

base::Result<shared::lang::Lang> choose_language(const LanguageSources& s) {
    if (!s.env_set && s.saved) {
        auto saved = s.load(*s.saved);
        if (saved) {
            engine::log::info("client::i18n", "language: {}", saved->code);
            return saved;
        }
        engine::log::warn("client::i18n", "cannot load saved language: {}", saved.error());
    }
    // Reached also after a saved language failed to load.
    auto lang = s.from_env();
    if (!lang) return base::error("cannot load language: " + lang.error());
    engine::log::info("client::i18n", "language: {}", lang->code);
    return lang;
}

}  // namespace client::i18n
