/*
 * Checks how parse_recipes_file and parse_gather_file turn RON text into values, and which error
 * text they give for input they refuse. The two parser tests work from tables: a case holds a
 * name, the text, the expected error (empty when the text must be accepted) and, for accepted
 * text, a function that inspects the result. file_cases::run takes a parser together with its
 * table. The last test sends the sample files under data/ through the same two parsers, so a
 * format change has to suit both the tables and the samples.
 */
#include <gtest/gtest.h>

#include "file_cases.hpp"
#include "shared/craft.hpp"

using namespace shared;
using namespace shared::craft;
using file_cases::Case;
using world::PropKind;

namespace {

// The expected errors hold the message without a line and column. Where two mistakes are present,
// the text pins which one is met first: a record lacking both station and output is reported for
// station.
TEST(RecipesFile, ReadsRecipes) {
    using Recipes = std::vector<Recipe>;
    // The three fields a recipe can't do without, left without parentheses so that a case can wrap
    // them as (...), Recipe(...) or Make(...) and append more fields, such as a second level to
    // provoke the duplicate error.
    const std::string base = "station: Campfire, inputs: [(\"fish\", 1)], output: (\"grilled_fish\", 1)";
    std::vector<Case<Recipes>> cases = {
        {"defaults: level 1, xp 5, no fuel", "[(" + base + ")]", "",
         [](const Recipes& v) {
             // ASSERT rather than EXPECT, because the lines below index v[0]; going on with an
             // empty vector would be undefined behaviour.
             ASSERT_EQ(v.size(), 1u);
             EXPECT_EQ(v[0].station, PropKind::Campfire);
             EXPECT_EQ(v[0].inputs, (std::vector<ItemAmount>{{"fish", 1}}));
             EXPECT_EQ(v[0].output, ItemAmount("grilled_fish", 1));
             // The text gives none of these three fields, so the values come from the defaults 1,
             // 5 and 0.
             EXPECT_EQ(v[0].level, 1u);
             EXPECT_EQ(v[0].xp, 5u);
             EXPECT_EQ(v[0].fuel, 0u);
         }},
        {"named and unnamed alike, in order; every field; unknown ones skipped",
         "[Recipe(" + base + ", fuel: 0), (fuel: 2, xp: 9, level: 3, output: (\"plank\", 4,), inputs: [(\"wood:1\", 2), "
         "(\"nail\", 1)], station: Tree(YangNa), note: Thing(a: [1, 2], b: \"x\"))]",
         "",
         [](const Recipes& v) {
             // The first record is written Recipe(...) and the second just (...). Swapping their
             // order in the result would fail the fuel checks, 0 and then 2.
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[0].fuel, 0u);
             // The second record lists its fields in another order than the first, and the unknown
             // note field follows station. Its nested value has to be skipped whole for the
             // closing parenthesis to be found.
             EXPECT_EQ(v[1].station, PropKind::tree(world::Tree::YangNa));
             EXPECT_EQ(v[1].inputs.size(), 2u);
             // Written as ("plank", 4,), so a trailing comma inside the pair is allowed, while a
             // third element is refused in a case below.
             EXPECT_EQ(v[1].output, ItemAmount("plank", 4));
             EXPECT_EQ(v[1].level, 3u);
             EXPECT_EQ(v[1].xp, 9u);
             EXPECT_EQ(v[1].fuel, 2u);
         }},
        {"empty list", "[]", "", [](const Recipes& v) { EXPECT_TRUE(v.empty()); }},

        {"without station and output", "[(inputs: [])]", "Unexpected missing field named `station` in `Recipe`"},
        {"level twice", "[(" + base + ", level: 2, level: 2)]", "Unexpected duplicate field named `level` in `Recipe`"},
        {"under another record name", "[Make(" + base + ")]", "Expected struct `Recipe` but found `Make`"},
        {"a quoted field name", "[(\"station\": Campfire)]", "Expected identifier"},
        {"an unknown station", "[(station: Oven, inputs: [], output: (\"x\", 1))]",
         shared::data::unknown_variant("Oven", world::prop_kind_info())},
        {"an output of the key only", "[(station: Campfire, inputs: [], output: (\"x\"))]",
         "Expected a tuple of size 2 but found one element instead"},
        {"an output of three elements", "[(station: Campfire, inputs: [], output: (\"x\", 1, 2))]",
         "Expected closing `)`"},
        {"an output in brackets", "[(station: Campfire, inputs: [], output: [\"x\", 1])]", "Expected opening `(`"},
        {"an output with the count first", "[(station: Campfire, inputs: [], output: (1, \"x\"))]", "Expected string"},
        {"a named input pair", "[(station: Campfire, inputs: [Pair(\"x\", 2)], output: (\"x\", 1))]",
         "Expected opening `(`"},
        {"two records without a comma", "[(" + base + ") (" + base + ")]", "Expected comma"},
        {"a list of a lone comma", "[,]", "Expected opening `(` for struct `Recipe`"},
        {"only a comment", "/* none */", "Expected opening `[`"},
    };
    file_cases::run(&parse_recipes_file, cases);
}

TEST(GatherFile, ReadsNodesByPropKind) {
    // The required fields that follow item and count. Cases that fail earlier in the record leave
    // it out, since the parser stops at the first error and never gets that far.
    const std::string rest = "profession: Mining, hp: 30, xp: 4, respawn_secs: 60, sound: \"gather.mine\"";
    // Two cases switch on a RON extension in the first line of the text. With implicit_some,
    // bonus: ("x", 0.5) is read as a present bonus; the same words without that line are refused
    // with "Expected option".
    std::vector<Case<GatherTable>> cases = {
        {"defaults: no bonus, level 0; count kept as written",
         "{Boulder: GatherDef(item: \"stone\", count: (3, 1), " + rest + ")}", "",
         [](const GatherTable& t) {
             // at() throws for a key that isn't there, so a node filed under the wrong kind fails
             // the test instead of adding an empty entry as operator[] would.
             const auto& g = t.at(PropKind::Boulder);
             EXPECT_EQ(g.item, "stone");
             // The larger number comes first and stays first: the parser neither sorts the pair
             // nor refuses it.
             EXPECT_EQ(g.count, std::make_pair(3u, 1u));
             EXPECT_FALSE(g.bonus);
             EXPECT_EQ(g.profession, Profession::Mining);
             EXPECT_EQ(g.hp, 30.0f);
             EXPECT_EQ(g.xp, 4u);
             EXPECT_EQ(g.respawn_secs, 60.0f);
             EXPECT_EQ(g.sound, "gather.mine");
             EXPECT_EQ(g.level, 0u);
         }},
        {"payload kinds are distinct keys; bonus and level given",
         "{Tree(YangNa): (item: \"wood\", count: (1, 2), bonus: Some((\"resin\", 0.1)), " + rest +
             ", level: 2), Tree(Takhian): (item: \"log\", count: (1, 1), bonus: None, " + rest + ")}",
         "",
         [](const GatherTable& t) {
             // Both keys are Tree and differ in the payload alone. If comparison ignored the
             // payload, the second node would replace the first and the size would be 1.
             ASSERT_EQ(t.size(), 2u);
             const auto& g = t.at(PropKind::tree(world::Tree::YangNa));
             // Comparing an optional with a plain pair is false when the optional is empty, so no
             // separate check for presence is needed.
             EXPECT_EQ(g.bonus, std::make_pair(std::string("resin"), 0.1f));
             EXPECT_EQ(g.level, 2u);
             EXPECT_FALSE(t.at(PropKind::tree(world::Tree::Takhian)).bonus);
         }},
        {"a kind given twice keeps the later node",
         "{IronVein: (item: \"a\", count: (1, 1), " + rest + "), IronVein: (item: \"b\", count: (1, 1), " + rest + ")}",
         "",
         [](const GatherTable& t) {
             // A repeated key is no error here, unlike a repeated field inside a record: item "a"
             // is replaced by "b".
             EXPECT_EQ(t.size(), 1u);
             EXPECT_EQ(t.at(PropKind::IronVein).item, "b");
         }},
        {"unwrapped variant newtypes: the bonus pair inside Some",
         "#![enable(unwrap_variant_newtypes)]\n{Bush: (item: \"b\", count: (1, 1), bonus: Some(\"x\", 0.5), " + rest +
             ")}",
         "", [](const GatherTable& t) { EXPECT_EQ(t.at(PropKind::Bush).bonus->second, 0.5f); }},
        {"implicit Some: a bare bonus pair",
         "#![enable(implicit_some)]\n{Bush: (item: \"b\", count: (1, 1), bonus: (\"x\", 0.5), " + rest + ")}", "",
         [](const GatherTable& t) { EXPECT_EQ(t.at(PropKind::Bush).bonus->first, "x"); }},
        {"empty map", "{}", "", [](const GatherTable& t) { EXPECT_TRUE(t.empty()); }},

        {"without sound",
         "{Bush: (item: \"b\", count: (1, 1), profession: Herbalism, hp: 1, xp: 1, respawn_secs: 1)}",
         "Unexpected missing field named `sound` in `GatherDef`"},
        {"without profession and hp", "{Bush: (item: \"b\", count: (1, 1), xp: 1, respawn_secs: 1, sound: \"s\")}",
         "Unexpected missing field named `profession` in `GatherDef`"},
        {"count twice", "{Bush: (item: \"b\", count: (1, 1), count: (1, 1), " + rest + ")}",
         "Unexpected duplicate field named `count` in `GatherDef`"},
        {"a payload kind without its payload", "{Tree: (item: \"b\", count: (1, 1), " + rest + ")}",
         "Expected opening `(`"},
        {"a profession in lower case", "{Bush: (item: \"b\", count: (1, 1), profession: woodcutting)}",
         "Unexpected variant named `woodcutting` in enum `Profession`, expected one of `Woodcutting`, `Mining`, "
         "`Herbalism`, `Fishing`, or `Crafting` instead"},
        {"a bare bonus pair", "{Bush: (item: \"b\", count: (1, 1), bonus: (\"x\", 0.5))}", "Expected option"},
        {"a count of one number", "{Bush: (count: (2))}", "Expected a tuple of size 2 but found one element instead"},
        {"a count of three numbers", "{Bush: (count: (1, 2, 3))}", "Expected closing `)`"},
        {"a negative xp", "{Bush: (item: \"b\", count: (1, 1), xp: -1)}", "Integer is out of bounds"},
        {"a quoted key", "{\"Bush\": (item: \"b\")}", "Expected identifier"},
        {"text after the map", "{} {}", "Non-whitespace trailing characters"},
    };
    file_cases::run(&parse_gather_file, cases);
}

TEST(CraftFiles, SampleFilesRead) {
    auto recipes = parse_recipes_file(file_cases::asset_text("data/recipes.ron"));
    // Stops before value() is used on a failed parse, and prints the parser's message to show
    // where the sample is broken.
    ASSERT_TRUE(recipes.ok()) << recipes.error().text();
    // Each flag is or-ed over all the recipes, so one recipe per station is enough and their order
    // and number are free to change.
    bool campfire = false, workbench = false;
    for (const auto& r : recipes.value()) {
        campfire |= r.station == PropKind::Campfire;
        workbench |= r.station == PropKind::Workbench;
    }
    EXPECT_TRUE(campfire);
    EXPECT_TRUE(workbench);

    auto gather = parse_gather_file(file_cases::asset_text("data/gather.ron"));
    ASSERT_TRUE(gather.ok()) << gather.error().text();
    // Only asks for some node, so editing the sample's contents doesn't break the test.
    EXPECT_FALSE(gather->empty());
}

}  // namespace
