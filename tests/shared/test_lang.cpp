// Language tables: loading by code, the lookup chain and placeholder filling.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "shared/lang.hpp"

namespace shared::lang {
namespace {

using fixtures::Install;
using fixtures::Layout;

// The code is fixed at "th" because the lookup and format tests depend only on the two tables: the
// chosen one first, the English fallback second.
Lang tables(LangTable current, LangTable english) { return Lang{"th", std::move(current), std::move(english)}; }

TEST(LangLookup, ChosenThenEnglishThenTheKey) {
    // "a" and "empty" are in both tables and show that the chosen one wins; "b" is only in English
    // and shows the fallback.
    const Lang lang = tables({{"a", "ไทย"}, {"empty", ""}}, {{"a", "English"}, {"b", "only English"}, {"empty", "E"}});
    EXPECT_EQ(lang.get("a"), "ไทย");
    EXPECT_EQ(lang.get("b"), "only English");
    EXPECT_EQ(lang.get("empty"), "");  // an empty text is a text
    EXPECT_EQ(lang.get("c.missing"), "c.missing");
    EXPECT_EQ(lang.get("A"), "A");  // keys match exactly
}

TEST(LangLookup, FormatFillsNamedPlaceholders) {
    // Doubled braces are no escape: in "{{name}}" the inner {name} is filled and the outer pair
    // stays, giving "{Ann}". Spaces inside the braces or another letter case make it a different
    // name, which stays as written.
    const Lang lang = tables({{"of", "{n} of {n}"},
                              {"left", "{n} left"},
                              {"pair", "{a}-{b}"},
                              {"braces", "{{name}} { name } {Name}"},
                              {"th", "ได้ {item} x{count}"}},
                             {});
    struct Case {
        std::string key;
        std::vector<Arg> args;
        std::string want;
    };
    // The "pair" rows guard against filling one argument after another. With a = "{b}" and b =
    // "X", that would turn "{a}-{b}" into "X-X", while a single pass gives "{b}-X". Among the
    // numbers, 18446744073709551615 is the largest 64-bit unsigned value, and 0.1f must not show
    // the extra digits it gains when widened to double.
    const Case cases[] = {
        {"of", {{"n", 3}}, "3 of 3"},
        {"left", {}, "{n} left"},
        {"left", {{"m", 1}}, "{n} left"},
        {"braces", {{"name", "Ann"}}, "{Ann} { name } {Name}"},
        {"th", {{"item", "ปลา"}, {"count", 2u}}, "ได้ ปลา x2"},
        {"unknown.{x}", {{"x", "key"}}, "unknown.key"},  // a key without text is filled too
        // A value is never searched again, whatever the order of the arguments.
        {"pair", {{"a", "{b}"}, {"b", "X"}}, "{b}-X"},
        {"pair", {{"b", "{a}"}, {"a", "X"}}, "X-{a}"},
        {"pair", {{"a", "{a}"}}, "{a}-{b}"},
        // The text form of numbers.
        {"of", {{"n", -7}}, "-7 of -7"},
        {"of", {{"n", std::uint64_t{18446744073709551615u}}}, "18446744073709551615 of 18446744073709551615"},
        {"of", {{"n", 1.5f}}, "1.5 of 1.5"},
        {"of", {{"n", 2.0}}, "2 of 2"},
        {"of", {{"n", 0.1f}}, "0.1 of 0.1"},
        {"of", {{"n", 1500.0f}}, "1500 of 1500"},
        {"of", {{"n", true}}, "true of true"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lang.format(c.key, std::span<const Arg>(c.args)), c.want) << c.key;
    }
    // The rows pass a span over a vector; this call covers the braced list written in place.
    EXPECT_EQ(lang.format("pair", {{"a", 1}, {"b", "two"}}), "1-two");
}

TEST(LangTexts, FromTextsNamesTheCodeOfABadText) {
    auto ok = Lang::from_texts("th", R"({"a": "ก"})", R"({"a": "A", "b": "B"})");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->code, "th");
    EXPECT_EQ(ok->get("b"), "B");

    auto bad = Lang::from_texts("th", "{\"a\": 1}", "{}");
    ASSERT_FALSE(bad.ok());
    // The expected text takes the parser's own message, so only the code in front is fixed here
    // and the parser's wording can change freely.
    EXPECT_EQ(bad.error(), "th: " + parse_lang_file("{\"a\": 1}").error().text());
    // The failing text is the English one, so the error has to name "en" although "th" was asked
    // for.
    auto bad_en = Lang::from_texts("th", "{}", "[");
    ASSERT_FALSE(bad_en.ok());
    EXPECT_EQ(bad_en.error(), "en: " + parse_lang_file("[").error().text());
}

// Each test gets a fresh fixture, so a file removed in one does not affect the next.
class LangLoad : public testing::TestWithParam<Layout> {
protected:
    // An installation with lang/th.ron and lang/en.ron (and any further files).
    void SetUp() override {
        install_.write("lang/th.ron", R"({"hello": "สวัสดี"})");
        install_.write("lang/en.ron", R"({"hello": "Hello", "bye": "Bye"})");
        install_.write("lang/xx.ron", "{\"hello\": }");
        // The files have to be written before this, and the source opened after it: in the packed
        // layout, later changes to the loose files are not seen.
        install_.lay_out(GetParam());
        source_.emplace(install_.dir().string());
    }
    Install install_;
    // Optional because it can only be opened once SetUp has laid out the files. Being declared
    // after install_, it is destroyed first.
    std::optional<DataSource> source_;
};

TEST_P(LangLoad, LoadsByCodeWithEnglishBehind) {
    auto th = Lang::load("th", *source_);
    ASSERT_TRUE(th.ok()) << th.error();
    EXPECT_EQ(th->code, "th");
    EXPECT_EQ(th->get("hello"), "สวัสดี");
    EXPECT_EQ(th->get("bye"), "Bye");

    auto en = Lang::load("en", *source_);  // English twice, as chosen and as fallback
    ASSERT_TRUE(en.ok()) << en.error();
    EXPECT_EQ(en->current, en->fallback);

    const bool packed = GetParam() == Layout::Packed;
    // The path appears twice when packed: "lang/de.ron: lang/de.ron is not in data.pak". Loose
    // files give the system's message instead.
    auto missing = [&](const std::string& path) {
        return path + ": " + (packed ? path + " is not in data.pak" : "No such file or directory");
    };
    struct Case {
        std::string code, error;
    };
    // The last row needs explicit lengths, since a string built from a plain literal would stop at
    // the zero byte. Its message is 67 bytes long, with that byte counted.
    const Case cases[] = {
        {"de", missing("lang/de.ron")},
        {"TH", missing("lang/TH.ron")},  // used as given
        {"", missing("lang/.ron")},
        {"xx", "lang/xx.ron: " + parse_lang_file("{\"hello\": }").error().text()},
        // A code names one file inside lang/ and no other.
        {"../data/th", "language code '../data/th' must be a plain name, without '/', '\\' or '..'"},
        {"en/../th", "language code 'en/../th' must be a plain name, without '/', '\\' or '..'"},
        {"..", "language code '..' must be a plain name, without '/', '\\' or '..'"},
        {"a\\b", "language code 'a\\b' must be a plain name, without '/', '\\' or '..'"},
        {std::string("th\0x", 4), std::string("language code 'th\0x' must be a plain name, without '/', '\\' or '..'", 67)},
    };
    for (const auto& c : cases) {
        auto got = Lang::load(c.code, *source_);
        ASSERT_FALSE(got.ok()) << c.code;
        EXPECT_EQ(got.error(), c.error);
    }

    install_.remove("lang/en.ron");  // only seen when loose
    // The Thai file is still there, yet loading fails: the English fallback is required and not
    // merely used when present.
    if (!packed) {
        auto no_english = Lang::load("th", *source_);
        ASSERT_FALSE(no_english.ok());
        EXPECT_EQ(no_english.error(), missing("lang/en.ron"));
    }
}

// Each block sets the variable for its own scope, so one setting ends before the next begins.
TEST_P(LangLoad, FromEnvDefaultsToThai) {
    {
        fixtures::ScopedEnv env("TOVEL_LANG", std::nullopt);
        auto lang = Lang::from_env(*source_);
        ASSERT_TRUE(lang.ok()) << lang.error();
        EXPECT_EQ(lang->code, "th");
    }
    {
        fixtures::ScopedEnv env("TOVEL_LANG", "en");
        auto lang = Lang::from_env(*source_);
        ASSERT_TRUE(lang.ok()) << lang.error();
        EXPECT_EQ(lang->code, "en");
    }
    {
        // A value that cannot be read as text counts as unset and gives Thai, while the readable
        // but wrong " en" below is an error.
        fixtures::ScopedEnv env("TOVEL_LANG", "\xff");  // not UTF-8
        auto lang = Lang::from_env(*source_);
        ASSERT_TRUE(lang.ok()) << lang.error();
        EXPECT_EQ(lang->code, "th");
    }
    {
        fixtures::ScopedEnv env("TOVEL_LANG", " en");  // not trimmed, so no such file
        EXPECT_FALSE(Lang::from_env(*source_).ok());
    }
}

// Runs every LangLoad test once with loose files and once packed.
INSTANTIATE_TEST_SUITE_P(Layouts, LangLoad, testing::Values(Layout::Loose, Layout::Packed), fixtures::layout_param_name);

TEST(LangSample, BothLanguagesLoadLooseAndPacked) {
    Install install;
    for (const char* tree : {"data", "lang", "maps"}) install.copy_sample(tree);
    // Packing comes after the copies, so that the archive has all three trees.
    install.pack();
    const DataSource loose(std::string(DM_SOURCE_DIR) + "/assets");
    const DataSource packed(install.dir().string());
    for (const DataSource* source : {&loose, &packed}) {
        for (const char* code : {"th", "en"}) {
            auto lang = Lang::load(code, *source);
            ASSERT_TRUE(lang.ok()) << lang.error();
            EXPECT_FALSE(lang->current.empty());
            // The key has to be in the chosen language's own table; a text found only through the
            // English fallback would not do.
            EXPECT_EQ(lang->get("item.gold.name"), lang->current.at("item.gold.name"));
        }
    }
}

}  // namespace
}  // namespace shared::lang
