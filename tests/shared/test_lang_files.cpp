/*
 * Pins how parse_lang_file turns RON text into a LangTable of keys and texts, and the messages it
 * gives for text it refuses. The first test hands a table of inline cases to file_cases::run; the
 * second parses the sample files en.ron and th.ron and requires each to hold every key of the
 * other.
 */
#include <gtest/gtest.h>

#include "file_cases.hpp"
#include "shared/lang.hpp"

using namespace shared::lang;
using file_cases::Case;

namespace {

TEST(LangFile, ReadsTables) {
    // Cases that should parse leave the message empty and check the table; the refused ones give
    // the message and leave the check out.
    std::vector<Case<LangTable>> cases = {
        {"comments before and between entries, a trailing comma",
         "// English\n{\n  // login\n  \"login.title\": \"Log in\",\n  /* loot */ \"loot.too_far\": \"Too far\",\n}\n",
         "",
         [](const LangTable& t) {
             // Two entries only: the trailing comma adds no third, and the comments add nothing.
             EXPECT_EQ(t.size(), 2u);
             EXPECT_EQ(t.at("login.title"), "Log in");
             EXPECT_EQ(t.at("loot.too_far"), "Too far");
         }},
        {"a key given twice keeps the later text", "{\"a\": \"one\", \"a\": \"two\"}", "",
         [](const LangTable& t) { EXPECT_EQ(t.at("a"), "two"); }},
        {"escapes resolved, placeholders kept, any key",
         "{\"q\": \"say \\\"hi\\\" to {name}\", \"\": \"empty key\", \"nodots\": r#\"raw \"x\"\"#, "
         "\"th\": \"ที่นี่\"}",
         "",
         [](const LangTable& t) {
             EXPECT_EQ(t.at("q"), "say \"hi\" to {name}");
             EXPECT_EQ(t.at(""), "empty key");
             // In the raw string only a quote followed by # ends the text, so the quotes round x
             // stay in it.
             EXPECT_EQ(t.at("nodots"), "raw \"x\"");
             EXPECT_EQ(t.at("th"), "ที่นี่");
         }},
        {"the RON code-point escape", "{\"e\": \"caf\\u{e9}\"}", "",
         [](const LangTable& t) { EXPECT_EQ(t.at("e"), "caf\xc3\xa9"); }},
        {"empty map", "{}", "", [](const LangTable& t) { EXPECT_TRUE(t.empty()); }},

        {"a JSON-style escape", "{\"e\": \"caf\\u00e9\"}", "Invalid escape sequence"},
        {"a key without quotes", "{login: \"x\"}", "Expected string"},
        {"a text that is no string", "{\"a\": 1}", "Expected string"},
        {"a missing colon", "{\"a\" \"x\"}", "Expected colon"},
        {"two entries without a comma", "{\"a\": \"x\" \"b\": \"y\"}", "Expected comma"},
        {"a string left open", "{\"a\": \"x}", "Expected end of string"},
        {"a second map", "{} {}", "Non-whitespace trailing characters"},
        {"no map", "[]", "Expected opening `{`"},
    };
    file_cases::run(&parse_lang_file, cases);
}

TEST(LangFile, SampleTablesReadWithTheSameKeys) {
    auto en = parse_lang_file(file_cases::asset_text("lang/en.ron"));
    ASSERT_TRUE(en.ok()) << en.error().text();
    auto th = parse_lang_file(file_cases::asset_text("lang/th.ron"));
    ASSERT_TRUE(th.ok()) << th.error().text();
    // Both directions are needed, since either file could hold an extra key; comparing sizes would
    // miss one key swapped for another.
    for (const auto& [key, text] : en.value()) EXPECT_TRUE(th->contains(key)) << "th lacks " << key;
    for (const auto& [key, text] : th.value()) EXPECT_TRUE(en->contains(key)) << "en lacks " << key;
}

}  // namespace
