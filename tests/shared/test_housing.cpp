/*
 * Feeds house tables written as RON to parse_houses_file and compares either the resulting HouseDb
 * or the full error text, position included. The parser checks form alone: styles may be absent
 * from the table, and size lists and stage lists may be empty. Whether every style is there with
 * five stages is decided later by HouseDb::load. Records may be written with or without their type
 * name, and the tests mix both ways.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shared/housing.hpp"

using namespace shared;
using namespace shared::housing;
using world::PlotSize;

namespace {

// Gives "ok" for a successful parse, so text that is accepted by mistake shows up as a plain
// mismatch and error() is never asked of a success.
std::string error_text(const ron::Parsed<HouseDb>& p) { return p.ok() ? std::string("ok") : p.error().text(); }

// Cottage uses the named form, trailing commas and several lines; the other two styles are bare
// one-line records. All must be read alike.
TEST(Houses, ReadsStylesWithTheirStages) {
    // A raw string, so the quotes need no escaping. The RON inside must not contain a closing
    // parenthesis directly followed by a quote, as that would end the literal.
    auto db = parse_houses_file(R"(HouseDb(styles: {
        Cottage: StyleDef(
            sizes: [Small, Medium],
            level: 3,
            walls: (60.5, 8, 96),
            stages: [
                StageDef(materials: [("log", 10), ("plank:1", 4)], work: 20),
                (work: 0, materials: []),
            ],
        ),
        ThaiHouse: (sizes: [], level: 0, walls: (0, 0, 0), stages: []),
        WoodHouse: (sizes: [Large, Large], level: 1, walls: (1, 2, 3), stages: []),
    }))");
    ASSERT_TRUE(db.ok()) << db.error().text();
    // Must hold before the look-ups below, where at() would throw for a missing style.
    ASSERT_EQ(db->styles.size(), 3u);

    const StyleDef& c = db->styles.at(HouseStyle::Cottage);
    EXPECT_EQ(c.sizes, (std::vector<PlotSize>{PlotSize::Small, PlotSize::Medium}));
    EXPECT_EQ(c.level, 3u);
    // 8 and 96 are written without a decimal point in the text and still arrive as floats.
    EXPECT_EQ(c.walls, (WallBlock{60.5f, 8.0f, 96.0f}));
    ASSERT_EQ(c.stages.size(), 2u);
    // The amount spec "plank:1" is kept as one string here; the parser does not split it at the
    // colon.
    EXPECT_EQ(c.stages[0].materials, (std::vector<ItemAmount>{{"log", 10}, {"plank:1", 4}}));
    EXPECT_EQ(c.stages[0].work, 20u);
    // This stage lists work before materials, and an empty material list is accepted.
    EXPECT_TRUE(c.stages[1].materials.empty());

    EXPECT_TRUE(db->styles.at(HouseStyle::ThaiHouse).sizes.empty());
    // a size named twice is kept as written
    EXPECT_EQ(db->styles.at(HouseStyle::WoodHouse).sizes, (std::vector<PlotSize>{PlotSize::Large, PlotSize::Large}));
}

// The size of 1 and level 2 together show that the second Cottage replaces the first whole and
// isn't added beside it.
TEST(Houses, AStyleGivenTwiceKeepsTheLaterOne) {
    auto db = parse_houses_file(
        "(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0), stages: []),"
        " Cottage: (sizes: [], level: 2, walls: (0, 0, 0), stages: [])})");
    ASSERT_TRUE(db.ok()) << db.error().text();
    ASSERT_EQ(db->styles.size(), 1u);
    EXPECT_EQ(db->styles.at(HouseStyle::Cottage).level, 2u);

    // The styles field may be empty but not left out: "()" is refused in the error cases below.
    auto none = parse_houses_file("(styles: {})");
    ASSERT_TRUE(none.ok()) << none.error().text();
    EXPECT_TRUE(none->styles.empty());
}

// Columns count from 1. A missing field is noticed at the closing parenthesis of its record, so
// "()" gives 1:2. A range covers the offending word with its end exclusive: Bungalow has eight
// letters and is reported as 1:11-1:19.
TEST(Houses, Errors) {
    // A complete and valid record, so in the cases that use it the mistake can only lie in the
    // text around it.
    const std::string style = "(sizes: [], level: 1, walls: (0, 0, 0), stages: [])";
    struct Case {
        std::string text;
        std::string error;
    };
    // Field names are matched by exact case. Walls counts as an unknown field and is skipped, so
    // the error is about the missing walls and points at the end of the record, column 70, not at
    // the misspelt name.
    const Case cases[] = {
        {"", "1:1: Expected opening `(` for struct `HouseDb`"},
        {"()", "1:2: Unexpected missing field named `styles` in `HouseDb`"},
        {"(styles: [])", "1:10: Expected opening `{`"},
        {"(styles: {\"Cottage\": " + style + "})", "1:11: Expected identifier"},
        {"(styles: {Bungalow: " + style + "})",
         "1:11-1:19: Unexpected variant named `Bungalow` in enum `HouseStyle`, expected one of `Cottage`, "
         "`WoodHouse`, or `ThaiHouse` instead"},
        {"(styles: {cottage: " + style + "})",
         "1:11-1:18: Unexpected variant named `cottage` in enum `HouseStyle`, expected one of `Cottage`, "
         "`WoodHouse`, or `ThaiHouse` instead"},
        {"(styles: {Cottage(1): " + style + "})", "1:18: Expected colon"},
        // several missing: the first in declaration order is named
        {"(styles: {Cottage: (walls: (0, 0, 0), sizes: [])})",
         "1:48: Unexpected missing field named `level` in `StyleDef`"},
        {"(styles: {Cottage: (level: 1, walls: (0, 0, 0), stages: [])})",
         "1:59: Unexpected missing field named `sizes` in `StyleDef`"},
        {"(styles: {Cottage: (sizes: [], level: 1, Walls: (0, 0, 0), stages: [])})",
         "1:70: Unexpected missing field named `walls` in `StyleDef`"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0))})",
         "1:58: Unexpected missing field named `stages` in `StyleDef`"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0), stages: [(work: 1)])})",
         "1:77: Unexpected missing field named `materials` in `StageDef`"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0), stages: [(materials: [])])})",
         "1:83: Unexpected missing field named `work` in `StageDef`"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0), stages: [(work: 1, materials: [], work: 1)])})",
         "1:94-1:98: Unexpected duplicate field named `work` in `StageDef`"},
        {"(styles: {Cottage: (sizes: [Tiny], level: 1, walls: (0, 0, 0), stages: [])})",
         "1:29-1:33: Unexpected variant named `Tiny` in enum `PlotSize`, expected one of `Small`, `Medium`, or "
         "`Large` instead"},
        {"(styles: {Cottage: (sizes: [], level: -1, walls: (0, 0, 0), stages: [])})", "1:39-1:41: Integer is out of bounds"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0), stages: [])})",
         "1:54: Expected a tuple of size 3 but found 2 elements instead"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0, 0), stages: [])})", "1:59: Expected closing `)`"},
        {"(styles: {Cottage: (sizes: [], level: 1, walls: (0, 0, 0), stages: [(materials: [(\"log\")], work: 1)])})",
         "1:88: Expected a tuple of size 2 but found one element instead"},
        {"(styles: {}) (styles: {})", "1:14: Non-whitespace trailing characters"},
        {"Houses(styles: {})", "1:1-1:7: Expected struct `HouseDb` but found `Houses`"},
    };
    for (const Case& c : cases) {
        // Many of the messages look alike, so a failure also prints the text that was parsed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_text(parse_houses_file(c.text)), c.error);
    }
}

}  // namespace
