// The interface language's choice: TOVEL_LANG, then the saved language, then Thai.
#include <gtest/gtest.h>

#include "client/shell/i18n.hpp"

namespace {

// Tests the language choice with loaders made in memory, so no language file is read. Each call
// hands over whether the variable is set, the saved code, a loader by code and a loader for the
// variable's language.
shared::lang::Lang lang_of(const std::string& code) {
    shared::lang::Lang l;
    l.code = code;
    return l;
}

TEST(Language, env_then_saved_then_thai) {
    using client::i18n::choose_language;
    using client::i18n::LanguageSources;
    auto load = [](const std::string& code) -> base::Result<shared::lang::Lang> {
        if (code == "th" || code == "en") return lang_of(code);
        return base::error("lang/" + code + ".ron: not found");
    };
    // Captures by value, because the returned loader is called after this function has ended.
    auto env_is = [&](std::string code) {
        return [=]() { return load(code); };
    };
    EXPECT_EQ(choose_language({false, "en", load, env_is("th")})->code, "en");
    EXPECT_EQ(choose_language({true, "en", load, env_is("th")})->code, "th");
    EXPECT_EQ(choose_language({false, "de", load, env_is("th")})->code, "th");
    EXPECT_EQ(choose_language({false, std::nullopt, load, env_is("th")})->code, "th");
    // A failing variable is an error even though "en" is saved and loads, while the unknown saved
    // "de" above quietly gave Thai.
    auto broken = choose_language({true, "en", load, env_is("xx")});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "cannot load language: lang/xx.ron: not found");
}

}  // namespace
