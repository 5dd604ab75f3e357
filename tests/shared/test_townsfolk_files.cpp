/*
 * Checks how parse_townsfolk_file turns a map of ids into definitions with a look, a shop, a day
 * plan and optional deliveries. The table pairs accepted texts with lambdas that examine the
 * result, and rejected texts with the exact error message. Day entries get the closest attention,
 * since each is a plain pair whose hour and activity are told apart by position alone. The sample
 * asset is read last, to show that real data passes the same parser.
 */
#include <gtest/gtest.h>

#include "file_cases.hpp"
#include "shared/townsfolk.hpp"

using namespace shared;
using namespace shared::townsfolk;
using file_cases::Case;

namespace {

TEST(TownsfolkFile, ReadsDefinitions) {
    std::vector<Case<TownsfolkDefs>> cases = {
        {"no deliveries; the day plan kept as written",
         "{\"pla\": TownsfolkDef(look: \"fisher\", shop: \"fishstall\", day: [(18.0, Fire), (6, Work), (6.5, Shop,)])}",
         "",
         [](const TownsfolkDefs& t) {
             const auto& d = t.at("pla");
             EXPECT_EQ(d.look, "fisher");
             EXPECT_EQ(d.shop, "fishstall");
             // The hours stay at 18, 6, 6.5 as written; the parser does not sort them. The whole
             // number 6 is read as a float, and a comma after the last element of a pair is
             // allowed.
             EXPECT_EQ(d.day, (std::vector<DayEntry>{{18.0f, Activity::Fire}, {6.0f, Activity::Work},
                                                     {6.5f, Activity::Shop}}));
             // A definition that leaves out delivers gets an empty list, unlike shop and day,
             // which are required.
             EXPECT_TRUE(d.delivers.empty());
         }},
        {"deliveries, keep defaults to 0, unknown fields skipped",
         "{\"pla\": (look: \"f\", shop: \"s\", day: [], delivers: [Delivery(to: \"cookhouse\", item: \"fish\", count: 3, "
         "note: [1]), (keep: 2, count: 1, item: \"x\", to: \"y\")])}",
         "",
         [](const TownsfolkDefs& t) {
             // The first delivery contains an unknown field whose value is a list, and the parser
             // has to step over all of it to reach the next delivery. The second gives its fields
             // in reverse order.
             const auto& d = t.at("pla");
             EXPECT_TRUE(d.day.empty());
             ASSERT_EQ(d.delivers.size(), 2u);
             EXPECT_EQ(d.delivers[0].to, "cookhouse");
             EXPECT_EQ(d.delivers[0].count, 3u);
             // No keep was written here, so this is the default.
             EXPECT_EQ(d.delivers[0].keep, 0u);
             EXPECT_EQ(d.delivers[1].keep, 2u);
         }},
        {"an id given twice keeps the later one",
         "{\"a\": (look: \"1\", shop: \"s\", day: []), \"a\": (look: \"2\", shop: \"s\", day: [])}", "",
         [](const TownsfolkDefs& t) {
             // The later definition replaces the earlier one, so the size stays 1 and no error is
             // raised.
             EXPECT_EQ(t.size(), 1u);
             EXPECT_EQ(t.at("a").look, "2");
         }},
        {"empty map", "{}", "", [](const TownsfolkDefs& t) { EXPECT_TRUE(t.empty()); }},

        {"without shop and day", "{\"a\": (look: \"x\")}", "Unexpected missing field named `shop` in `TownsfolkDef`"},
        {"delivers given twice", "{\"a\": (look: \"x\", shop: \"s\", day: [], delivers: [], delivers: [])}",
         "Unexpected duplicate field named `delivers` in `TownsfolkDef`"},
        {"a delivery without count", "{\"a\": (look: \"x\", shop: \"s\", day: [], delivers: [(to: \"s\", item: \"i\")])}",
         "Unexpected missing field named `count` in `Delivery`"},
        {"a delivery without item and count", "{\"a\": (look: \"x\", shop: \"s\", day: [], delivers: [(to: \"s\")])}",
         "Unexpected missing field named `item` in `Delivery`"},
        {"an activity in quotes", "{\"a\": (look: \"x\", shop: \"s\", day: [(6.0, \"Work\")])}", "Expected identifier"},
        {"an activity that does not exist", "{\"a\": (look: \"x\", shop: \"s\", day: [(6.0, Nap)])}",
         "Unexpected variant named `Nap` in enum `Activity`, expected one of `Sleep`, `Work`, `Shop`, `Meal`, `Fire`, "
         "or `Deliver` instead"},
        {"an activity in lower case", "{\"a\": (look: \"x\", shop: \"s\", day: [(6.0, shop)])}",
         "Unexpected variant named `shop` in enum `Activity`, expected one of `Sleep`, `Work`, `Shop`, `Meal`, `Fire`, "
         "or `Deliver` instead"},
        {"an entry of the hour only", "{\"a\": (look: \"x\", shop: \"s\", day: [(6.0)])}",
         "Expected a tuple of size 2 but found one element instead"},
        {"the name before the hour", "{\"a\": (look: \"x\", shop: \"s\", day: [(Shop, 6.5)])}", "Expected float"},
        {"an entry of three elements", "{\"a\": (look: \"x\", shop: \"s\", day: [(6.0, Work, Work)])}",
         "Expected closing `)`"},
        {"an id without quotes", "{a: (look: \"x\", shop: \"s\", day: [])}", "Expected string"},
        {"an empty text", "", "Expected opening `{`"},
    };
    // When several required fields are absent, the message names the first in the order of the
    // definition: shop before day, item before count. Activities are bare, case-sensitive names,
    // so a quoted one already fails as an identifier, before any lookup among the variants.
    file_cases::run(&parse_townsfolk_file, cases);
}

TEST(TownsfolkFile, SampleFileReads) {
    auto townsfolk = parse_townsfolk_file(file_cases::asset_text("data/townsfolk.ron"));
    // Stops here on a failed parse, because the next line reaches into the value.
    ASSERT_TRUE(townsfolk.ok()) << townsfolk.error().text();
    EXPECT_FALSE(townsfolk->empty());
}

}  // namespace
