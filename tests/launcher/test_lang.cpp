// Language choice, tables and placeholder filling.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "launcher/lang.hpp"

namespace embedded {
// Checks how a language code is chosen, how a settings text yields one, and how keys become texts.
// The choice tests write settings files into a temporary folder and hold four environment
// variables fixed while the code is picked. The table tests build LauncherLang from small texts,
// so that each fallback from current language to English to the key itself can be told apart. The
// last test turns to the embedded tables declared here and checks them against a list of keys.
std::string_view lang_en();
std::string_view lang_th();
}  // namespace embedded

namespace {

namespace fs = std::filesystem;
using launcher::lang::LauncherLang;
using fixture::EnvGuard;

struct LangEnv {
    // The default values let a case list only its leading variables. nullopt means the variable is
    // unset, while an empty string means it is set to nothing, and the cases expect different
    // results for the two.
    std::optional<std::string> lang = std::nullopt, settings = std::nullopt, xdg = std::nullopt, home = std::nullopt;
};

// Chooses the code with exactly these variables set.
std::string code_with(const LangEnv& e) {
    // The guards live until the return value has been built, so choose_code sees all four
    // variables, and the machine's own settings cannot leak into a case.
    EnvGuard a("TOVEL_LANG", e.lang), b("TOVEL_SETTINGS", e.settings), c("XDG_CONFIG_HOME", e.xdg),
        d("HOME", e.home);
    return launcher::lang::choose_code();
}

TEST(LangChoice, EnvironmentThenSettingsThenThai) {
    fixture::TempDir dir;
    const auto en = dir / "en.ron", th = dir / "th.ron";
    fixture::write(en, "(language: Some(\"en\"))");
    fixture::write(th, "Saved(language: Some(\"th\"), music: Some(0.5))");
    // These two files name "xdg" and "home" as languages, so the result itself shows which file
    // was read.
    fixture::write(dir / "xdg/tovel-mmorpg/settings.ron", "(language: Some(\"xdg\"))");
    fixture::write(dir / "home/.config/tovel-mmorpg/settings.ron", "(language: Some(\"home\"))");
    const std::string xdg = (dir / "xdg").string(), home = (dir / "home").string();

    // The order of precedence is TOVEL_LANG, TOVEL_SETTINGS, XDG_CONFIG_HOME, HOME, then "th". An
    // empty TOVEL_LANG still counts as a choice and gives "", whereas an empty TOVEL_SETTINGS
    // moves on to the next source.
    const std::pair<LangEnv, const char*> cases[] = {
        {{"en", en.string()}, "en"},
        {{"EN", en.string()}, "EN"},  // taken exactly; the tables treat it as Thai
        {{"", en.string()}, ""},
        {{std::string("\xff"), en.string()}, "en"},  // not UTF-8: as if unset
        {{std::nullopt, en.string()}, "en"},
        {{std::nullopt, th.string(), xdg, home}, "th"},
        {{std::nullopt, std::nullopt, xdg, home}, "xdg"},
        {{std::nullopt, "", xdg, home}, "xdg"},              // empty TOVEL_SETTINGS is passed over
        {{std::nullopt, std::nullopt, "relative", home}, "home"},  // so is a relative XDG_CONFIG_HOME
        {{std::nullopt, std::nullopt, "", home}, "home"},
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "th"},
        {{std::nullopt, (dir / "missing.ron").string()}, "th"},
    };
    for (const auto& [env, want] : cases) EXPECT_EQ(code_with(env), want) << (env.settings ? *env.settings : "-");
}

TEST(LangChoice, SettingsThatDoNotNameALanguageGiveNothing) {
    fixture::TempDir dir;
    // A bare struct or one named Saved is accepted, with other fields around the language. Another
    // struct name, a repeated field, text after the closing bracket or a byte that is not UTF-8
    // rejects the whole text, even where "en" could be read from it.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"(language: Some(\"en\"))", "en"},
        {"// saved by the game\nSaved(fog: High, language: Some(\"en\"), keys: {\"a\": [1, 2]})", "en"},
        {"Settings(language: Some(\"en\"))", std::nullopt},
        {"(language: None)", std::nullopt},
        {"(music: Some(0.5))", std::nullopt},
        {"(language: Some(\"en\"), language: Some(\"th\"))", std::nullopt},
        {"(language: Some(\"en\")) trailing", std::nullopt},
        {"(language: Some(\"\xff\"))", std::nullopt},
        {"[1, 2]", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        fixture::write(dir / "s.ron", text);
        EXPECT_EQ(launcher::lang::saved_language(dir / "s.ron"), want) << text;
    }
    EXPECT_EQ(launcher::lang::saved_language(dir / "none.ron"), std::nullopt);
}

const char* kEnglish = R"({"a": "A en", "only_en": "English only", "n": "{x} and {y}"})";
// The comment and the trailing comma are part of the test: the table reader has to accept both.
// The key only_en is absent here to force the fallback to English.
const char* kThai = R"(// Thai
{"a": "A th", "n": "{x} กับ {y}",})";

TEST(LauncherLang, CurrentThenEnglishThenTheKey) {
    const auto th = LauncherLang::from_texts("th", kEnglish, kThai);
    EXPECT_EQ(th.get("a"), "A th");
    EXPECT_EQ(th.get("only_en"), "English only");
    EXPECT_EQ(th.get("launcher.play"), "launcher.play");
    EXPECT_EQ(LauncherLang::from_texts("en", kEnglish, kThai).get("a"), "A en");
    // Only the exact code "en" selects English; other case, a region suffix, an unknown code and
    // an empty one all end at the Thai table.
    for (const char* code : {"EN", "en-US", "fr", ""}) EXPECT_EQ(LauncherLang::from_texts(code, kEnglish, kThai).get("a"), "A th") << code;
}

TEST(LauncherLang, FormatFillsPlaceholdersInArgumentOrder) {
    const auto l = LauncherLang::from_texts("en", kEnglish, kThai);
    EXPECT_EQ(l.format("n", {{"x", "1"}, {"y", "2"}}), "1 and 2");
    EXPECT_EQ(l.format("n", {{"x", "1"}}), "1 and {y}");
    EXPECT_EQ(l.format("n", {{"z", "1"}}), "{x} and {y}");
    // A value holding a later argument's placeholder is filled too; an earlier one's is not.
    EXPECT_EQ(l.format("n", {{"x", "{y}"}, {"y", "2"}}), "2 and 2");
    // Arguments are applied one after another: y turns the text into "{x} and {x}", then x fills
    // both places.
    EXPECT_EQ(l.format("n", {{"y", "{x}"}, {"x", "1"}}), "1 and 1");
    // Text inserted for an argument is not searched again for that same argument, so a value
    // containing its own placeholder cannot grow without end.
    EXPECT_EQ(l.format("n", {{"x", "{x}{x}"}}), "{x}{x} and {y}");
    EXPECT_EQ(l.format("missing", {{"x", "1"}}), "missing");
}

TEST(LauncherLang, BuiltInTablesHoldEveryLauncherKeyInBothLanguages) {
    const char* keys[] = {"launcher.bad_signature", "launcher.checking", "launcher.download_failed",
                          "launcher.downloading", "launcher.offline", "launcher.play", "launcher.restart",
                          "launcher.retry", "launcher.start_failed", "launcher.up_to_date", "launcher.updated",
                          "launcher.write_failed"};
    // The other table is left empty so that the fallback cannot hide a gap: a key missing from the
    // tested language comes back as the key itself and fails below.
    const auto en = LauncherLang::from_texts("en", embedded::lang_en(), "{}");
    const auto th_only = LauncherLang::from_texts("th", "{}", embedded::lang_th());
    for (const char* k : keys) {
        EXPECT_NE(en.get(k), k) << k;
        EXPECT_NE(th_only.get(k), k) << k;
        EXPECT_NE(th_only.get(k), en.get(k)) << k;
    }
    // counted picks the key for the number and format fills it in, so both calls need the same
    // count.
    EXPECT_EQ(en.format(en.counted("launcher.updated", 1), {{"count", "1"}}), "Updated 1 file. Ready to play");
    EXPECT_EQ(en.format(en.counted("launcher.updated", 2), {{"count", "2"}}), "Updated 2 files. Ready to play");
    // Thai writes one form for every count.
    EXPECT_EQ(th_only.format(th_only.counted("launcher.updated", 1), {{"count", "1"}}), "อัปเดตแล้ว 1 ไฟล์ พร้อมเล่น");
    EXPECT_EQ(th_only.format("launcher.downloading", {{"done", "1.0"}, {"total", "2.0"}}),
              "กำลังดาวน์โหลดอัปเดต 1.0 / 2.0 MB");
}

}  // namespace
