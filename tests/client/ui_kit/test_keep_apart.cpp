// Keeping world texts clear of each other and of the HUD's texts, as a table of boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/ui_kit/keep_apart.hpp"

namespace {

using client::ui_kit::keep_clear;
using client::ui_kit::Moves;
using client::ui_kit::RankedBox;
using client::ui_kit::TextBox;

// Boxes settle in order of rank, the lowest number first, each keeping clear of the obstacles and
// of the boxes settled before it. With a gap of 2, a box at 104 meeting one that spans 100 to 110
// could go up to 88 or down to 112; down is 8 away against 16, so it ends at 112.
TEST(KeepClear, NearerTextsStayAndTheOthersMoveTheShorterWayAround) {
    struct Case {
        std::string name;
        std::vector<RankedBox> boxes;
        std::vector<TextBox> obstacles;
        std::vector<float> tops;  // each box's top afterwards, in the boxes' order
    };
    constexpr auto up = Moves::Up;
    // Boxes are written as left, top, width and height, followed by the rank and, for bubbles, the
    // allowed direction. Only tops are compared, as the moves are vertical. In the bubble row,
    // going down to 112 would be 7 away, but only up is allowed: 100 - 2 - 20 = 78.
    const Case cases[] = {
        {"apart, nothing moves", {{{0, 0, 50, 10}, 0}, {{100, 0, 50, 10}, 1}}, {}, {0, 0}},
        {"exactly a gap apart is clear", {{{0, 100, 50, 10}, 0}, {{0, 112, 50, 10}, 1}}, {}, {100, 112}},
        {"the farther text goes below, the shorter way", {{{0, 100, 50, 10}, 0}, {{10, 104, 50, 10}, 1}}, {}, {100, 112}},
        {"ranks swapped: the other one stays and this one goes above",
         {{{0, 100, 50, 10}, 1}, {{10, 104, 50, 10}, 0}}, {}, {92, 104}},
        {"a bubble only goes up, over its speaker's name, though down is shorter",
         {{{0, 100, 50, 10}, 0}, {{0, 105, 60, 20}, 1, up}}, {}, {100, 78}},
        {"two bubbles stack upwards", {{{0, 100, 60, 20}, 0, up}, {{10, 104, 60, 20}, 1, up}}, {}, {100, 78}},
        {"a tie goes up; the third clears both by going down",
         {{{0, 100, 50, 10}, 0}, {{0, 100, 50, 10}, 1}, {{0, 100, 50, 10}, 2}}, {}, {100, 88, 112}},
        {"over the hotbar: moved above it, the HUD box stays", {{{100, 605, 80, 14}, 0}}, {{0, 600, 300, 40}}, {584}},
        {"a name over the minimap's caption goes below it", {{{900, 128, 90, 14}, 0}}, {{880, 120, 120, 16}}, {138}},
        {"a place clear of one box but on another is passed over",
         {{{0, 100, 50, 10}, 0}, {{0, 88, 50, 10}, 1}, {{0, 106, 50, 10}, 2}}, {}, {100, 88, 112}},
        {"boxes of no size take no room and stay", {{{0, 100, 0, 0}, 0}, {{0, 100, 50, 10}, 1}}, {}, {100, 100}},
        {"equal ranks: the lower bottom edge settles first",
         {{{0, 100, 50, 10}, 5}, {{0, 95, 50, 10}, 5}}, {}, {100, 88}},
    };
    for (const Case& c : cases) {
        // The boxes are moved in place, so each run works on its own copy of the row.
        std::vector<RankedBox> boxes = c.boxes;
        keep_clear(boxes, c.obstacles, 2);
        ASSERT_EQ(boxes.size(), c.tops.size()) << c.name;
        // Comparing by index also checks that the boxes keep their places in the list, whatever
        // order they settled in.
        for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_FLOAT_EQ(boxes[i].box.top, c.tops[i]) << c.name << ", box " << i;
        // The same boxes given the other way round come out the same.
        std::vector<RankedBox> reversed(c.boxes.rbegin(), c.boxes.rend());
        keep_clear(reversed, c.obstacles, 2);
        // Box i of the reversed list is box size - 1 - i of the row. Equal ranks are the delicate
        // case: the bottom edge has to decide there, as the place in the list would give another
        // result when reversed.
        for (std::size_t i = 0; i < reversed.size(); ++i)
            EXPECT_FLOAT_EQ(reversed[i].box.top, c.tops[c.tops.size() - 1 - i]) << c.name << ", reversed, box " << i;
    }
}

TEST(KeepClear, TextsPlacedOnTheScreenStayOnIt) {
    // A 576 px tall screen: top buttons along the top edge, the hotbar at the bottom.
    constexpr float kScreen = 576;
    struct Case {
        std::string name;
        std::vector<RankedBox> boxes;
        std::vector<TextBox> obstacles;
        std::vector<float> tops;
    };
    // The buttons end at 40 and the hotbar starts at 530. A 14 px text therefore fits under the
    // buttons at 40 + 2 = 42 and above the hotbar at 530 - 2 - 14 = 514, whereas the other way
    // around would put it at -16 or at 578, past the edge.
    const TextBox top_buttons{0, 0, 300, 40}, hotbar{0, 530, 300, 46};
    // When no place is clear, 562 is chosen: the text then ends exactly at 576 and covers only a
    // 30 px wide part of the small box. The row starting at -20 shows that the screen does not
    // hold back a text already outside it: -32 is 12 away, -4 would be 16.
    const Case cases[] = {
        {"under the top buttons, up is shorter but off the top: it goes below them",
         {{{10, 10, 80, 14}, 0}}, {top_buttons}, {42}},
        {"on the hotbar, down is shorter but off the bottom: it goes above it",
         {{{10, 560, 80, 14}, 0}}, {hotbar}, {514}},
        {"the shorter way still wins where it stays on the screen",
         {{{10, 50, 80, 14}, 0}}, {{0, 56, 300, 20}}, {40}},
        {"a bubble that may only rise, under the top buttons with no room above, does not rise off the top",
         {{{10, 20, 80, 14}, 0, Moves::Up}}, {top_buttons}, {20}},
        {"no clear place on the screen: the one on it that hides the least",
         {{{10, 10, 80, 14}, 0}}, {{0, 0, 300, 560}, {0, 562, 40, 14}}, {562}},
        {"a text already off the top, its speaker past the edge, is left to move as before",
         {{{10, -20, 80, 14}, 0}}, {{0, -16, 300, 10}}, {-32}},
        {"the second text settles on the screen too, clear of the first",
         {{{10, 10, 80, 14}, 0}, {{10, 12, 80, 14}, 1}}, {top_buttons}, {42, 58}},
    };
    for (const Case& c : cases) {
        std::vector<RankedBox> boxes = c.boxes;
        // The last argument is the screen height. The calls in the other tests leave it out, and
        // their boxes are not held to a screen.
        keep_clear(boxes, c.obstacles, 2, kScreen);
        ASSERT_EQ(boxes.size(), c.tops.size()) << c.name;
        for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_FLOAT_EQ(boxes[i].box.top, c.tops[i]) << c.name << ", box " << i;
    }
}

TEST(KeepClear, ACrowdEndsWithNoTwoTextsMeeting) {
    // Twelve names and bubbles on one spot and a HUD box beside it: every pair ends clear.
    std::vector<RankedBox> boxes;
    // The lefts stay below 30 with a width of 60, and the tops lie within 3 px with a height of
    // 14, so every pair overlaps at the start. All ranks differ, and every third box may only
    // rise.
    for (int i = 0; i < 12; ++i)
        boxes.push_back({{static_cast<float>(i * 7 % 30), 300.0f + static_cast<float>(i % 4), 60, 14},
                         static_cast<float>(i), i % 3 == 0 ? Moves::Up : Moves::Either});
    // The HUD box touches none of the starting places but lies just below them, so texts pushed
    // down have to get past it as well.
    const std::vector<TextBox> hud{{0, 330, 200, 30}};
    keep_clear(boxes, hud, 1);
    // The comparisons are strict, so boxes that share just an edge do not count as meeting.
    auto meet = [](const TextBox& a, const TextBox& b) {
        return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_FALSE(meet(boxes[i].box, hud[0])) << i;
        for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(meet(boxes[i].box, boxes[j].box)) << i << " " << j;
    }
}

}  // namespace
