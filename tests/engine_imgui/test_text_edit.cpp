// Editing a text field's text: the caret stays on cluster boundaries whatever is typed.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/imgui/painting.hpp"
#include "engine/imgui/text_edit.hpp"
#include "window/text.hpp"

namespace {

using engine::imgui::decode_utf8;
using engine::imgui::TextEdit;

bool on_stop(const std::string& text, std::uint32_t caret) {
    const auto stops = window::text::caret_stops(text);
    return std::binary_search(stops.begin(), stops.end(), caret);
}

TEST(TextEdit, TypingThaiKeepsTheCaretOnClusterBoundaries) {
    std::string text;
    TextEdit edit(text, 0);
    // Typed one code point at a time, as a keyboard sends them.
    for (char32_t c : decode_utf8("ผู้เล่น กำลัง")) {
        ASSERT_TRUE(edit.insert(std::u32string(1, c), 256));
        EXPECT_TRUE(on_stop(text, edit.caret())) << text;
        EXPECT_EQ(edit.caret(), text.size());
    }
    EXPECT_EQ(text, "ผู้เล่น กำลัง");
    // Arrows step over whole clusters: ผู้ is one step.
    edit.home();
    edit.right();
    EXPECT_EQ(edit.caret(), std::string("ผู้").size());
    edit.right();
    EXPECT_EQ(edit.caret(), std::string("ผู้เ").size());
    edit.left();
    edit.left();
    EXPECT_EQ(edit.caret(), 0u);
    edit.left();
    EXPECT_EQ(edit.caret(), 0u);
    // Typing a tone mark in front of a cluster attaches it to the cluster before the caret and
    // the caret moves past the whole cluster.
    std::string word = "ทีนี";
    TextEdit marks(word, static_cast<std::uint32_t>(std::string("ที").size()));
    ASSERT_TRUE(marks.insert(U"\u0E48", 256));
    EXPECT_EQ(word, "ที่นี");
    EXPECT_EQ(marks.caret(), std::string("ที่").size());
    // Backspace takes back the last code point only: the mark, not the whole cluster.
    ASSERT_TRUE(marks.backspace());
    EXPECT_EQ(word, "ทีนี");
    EXPECT_EQ(marks.caret(), std::string("ที").size());
    // Delete removes the whole cluster after the caret.
    ASSERT_TRUE(marks.erase_forward());
    EXPECT_EQ(word, "ที");
    EXPECT_TRUE(on_stop(word, marks.caret()));
}

TEST(TextEdit, ACaretInsideAClusterIsMovedBackAndLimitsHold) {
    std::string text = "น้ำ";
    TextEdit edit(text, 4);  // inside the cluster, even inside a code point
    EXPECT_EQ(edit.caret(), 0u);
    edit.end();
    // Control characters are left out, and are no reason to call the field full.
    const auto controls = edit.insert(U"\n\t\x7F", 256);
    EXPECT_FALSE(controls);
    EXPECT_FALSE(controls.refused);
    EXPECT_EQ(decode_utf8("a\xFF\xE0\xB8"), U"a");  // malformed bytes from a paste are dropped
}

// The limit counts characters as typed (code points), so a Thai line holds as many as an
// English one, though each Thai letter takes three bytes; what does not fit is reported.
TEST(TextEdit, TheLimitCountsCharactersTheSameInThaiAndEnglish) {
    struct Case {
        const char* before;
        const char* typed;
        std::size_t limit;
        const char* after;
        bool refused;
    };
    const Case cases[] = {
        {"", "abcdef", 4, "abcd", true},
        {"", "กขคงจฉ", 4, "กขคง", true},                 // twelve bytes, four characters
        {"น้ำ", "กข", 4, "น้ำก", true},                    // a vowel and a mark count as typed
        {"ab", "cd", 4, "abcd", false},                   // exactly full is not a refusal
        {"กขคง", "x", 4, "กขคง", true},                   // a full field takes nothing more
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        TextEdit edit(text, static_cast<std::uint32_t>(text.size()));
        const auto r = edit.insert(decode_utf8(c.typed), c.limit);
        EXPECT_EQ(text, c.after) << c.typed;
        EXPECT_EQ(r.refused, c.refused) << c.typed;
        EXPECT_LE(engine::imgui::count_chars(text), c.limit) << c.typed;
    }
    // 256 Thai letters fit a 256-character line: 768 bytes.
    std::string line;
    std::string thai;
    for (int i = 0; i < 256; ++i) thai += "ก";
    TextEdit edit(line, 0);
    EXPECT_FALSE(edit.insert(decode_utf8(thai), 256).refused);
    EXPECT_EQ(engine::imgui::count_chars(line), 256u);
    EXPECT_EQ(line.size(), 768u);
    EXPECT_TRUE(edit.insert(U"ข", 256).refused);
}

TEST(NineSliceMesh, TilesAtTwoPointsPerPixelAndCutsTheLastTile) {
    const engine::imgui::FramedImage panel{nullptr, {64, 64}, {14, 14}};
    engine::imgui::Mesh exact;
    engine::imgui::nine_slice_mesh(exact, panel, {0, 0}, {128, 128});
    EXPECT_EQ(exact.vertices.size(), 9u * 4);
    EXPECT_EQ(exact.indices.size(), 9u * 6);
    engine::imgui::Mesh wider;
    engine::imgui::nine_slice_mesh(wider, panel, {0, 0}, {129, 128});
    ASSERT_EQ(wider.vertices.size(), 12u * 4);
    // The extra middle tile of the top row: one point wide, half an image pixel of texture.
    const auto& v = wider.vertices;
    const auto tile = 2 * 4;  // top row: corner, first middle tile, second middle tile
    EXPECT_FLOAT_EQ(v[tile].pos.x, 128 - 28 + 0);
    EXPECT_FLOAT_EQ(v[tile + 1].pos.x - v[tile].pos.x, 1);
    EXPECT_FLOAT_EQ((v[tile + 1].uv.x - v[tile].uv.x) * 64, 0.5f);
    // A bar without vertical margins is one row of tiles 18 points high.
    engine::imgui::Mesh bar;
    engine::imgui::nine_slice_mesh(bar, {nullptr, {24, 9}, {6, 0}}, {0, 0}, {100, 18});
    for (const auto& vert : bar.vertices) EXPECT_TRUE(vert.pos.y == 0 || vert.pos.y == 18);
    // Lower than four margins: top and bottom rows both full height, overlapping; no middle.
    engine::imgui::Mesh low;
    engine::imgui::nine_slice_mesh(low, panel, {0, 0}, {128, 40});
    EXPECT_EQ(low.vertices.size(), 6u * 4);
}

}  // namespace
