// Paragraphs on the shared text path: glyph positions against HarfBuzz itself, line breaking,
// spans, alignment, line height and the editing caret, all without a window.
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "window/text.hpp"

namespace {

using window::text::Align;
using window::text::Style;

// A missing file gives an empty string rather than an error, which the fixture's set-up then
// catches.
std::string font_bytes(const char* name) {
    std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/fonts/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The font bytes are read once and shared by all tests, while each test gets its own registry and
// so starts with no layouts from another. Being static, the bytes outlive every registry.
class Paragraph : public ::testing::Test {
protected:
    static inline const std::string regular = font_bytes("Kanit-Regular.ttf");
    window::text::Fonts fonts;
    void SetUp() override {
        ASSERT_FALSE(regular.empty());
        ASSERT_TRUE(fonts.add_font("kanit", std::as_bytes(std::span(regular.data(), regular.size()))));
        ASSERT_TRUE(fonts.set_family("p", {"kanit"}));
    }
};

const char* const kThai[] = {"ที่นี่", "ปิ่น", "ตั้ง", "ผู้เล่น", "น้ำ", "กำลัง"};

// Shapes each word a second time with HarfBuzz directly, in font units, and compares glyph by
// glyph, so a misplaced mark shows up as a wrong position and not just a wrong width.
TEST_F(Paragraph, ThaiGlyphsSitWhereHarfBuzzPutsThem) {
    // Read-only mode borrows the bytes without copying and there is no release callback, so the
    // string must outlive the blob.
    hb_blob_t* blob = hb_blob_create(regular.data(), static_cast<unsigned>(regular.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    // A scale equal to the units per em makes HarfBuzz answer in font units, and k turns those
    // into pixels. With 1000 units per em and size 40, k is 0.04 and an advance of 600 is 24
    // pixels.
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    const float size = 40, k = size / static_cast<float>(upem);
    for (const char* text : kThai) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, text, -1, 0, -1);
        // Sets direction, script and language from the text; shaping needs them.
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        const auto& l = fonts.layout("p", Style{size}, text);
        // Fatal on purpose, as the loop below indexes the layout by HarfBuzz's glyph count.
        ASSERT_EQ(l.glyphs.size(), n) << text;
        float pen = 0;
        for (unsigned i = 0; i < n; ++i) {
            // After shaping, this HarfBuzz field holds the glyph index, no longer the character.
            EXPECT_EQ(l.glyphs[i].index, info[i].codepoint) << text << " glyph " << i;
            EXPECT_NEAR(l.glyphs[i].x, pen + static_cast<float>(pos[i].x_offset) * k, 1e-3) << text << " glyph " << i;
            // HarfBuzz measures y upwards from the baseline and the layout downwards from its top,
            // hence the subtracted ascent and the changed sign.
            EXPECT_NEAR(l.glyphs[i].y - l.ascent, -static_cast<float>(pos[i].y_offset) * k, 1e-3) << text;
            // Only the advance moves the pen; a glyph's offsets shift that glyph alone.
            pen += static_cast<float>(pos[i].x_advance) * k;
        }
        EXPECT_NEAR(l.width, pen, 1e-3) << text;
        hb_buffer_destroy(buf);
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

TEST_F(Paragraph, LinesBreakBetweenWordsAndNeverInsideAThaiCluster) {
    struct Case {
        std::string text;
        float width;
    };
    const Case cases[] = {
        {"The quick brown fox jumps over the lazy dog", 120},
        {"ผู้เล่นกำลังเดินทางไปที่นี่ น้ำตั้งอยู่ใกล้ปิ่น", 90},
        {"Thai ผู้เล่น and English words mixed กำลัง here", 100},
    };
    for (const auto& c : cases) {
        // The style holds the size, the line height (0 for the font's own) and the wrap width.
        const auto& l = fonts.layout("p", Style{17, 0, c.width}, c.text);
        const auto stops = window::text::caret_stops(c.text);
        EXPECT_GE(l.lines, 2) << c.text;
        ASSERT_EQ(l.rows.size(), static_cast<std::size_t>(l.lines));
        for (std::size_t r = 0; r < l.rows.size(); ++r) {
            EXPECT_LE(l.rows[r].width, c.width) << c.text << " row " << r;
            // A row starting at a byte that is no caret stop would have split a cluster, parting a
            // consonant from its vowel or tone.
            EXPECT_TRUE(std::binary_search(stops.begin(), stops.end(), l.rows[r].begin)) << c.text << " row " << r;
            if (r > 0) {
                // Wrapped rows join without a gap, so no byte is lost between them, unlike at a
                // line feed, which belongs to neither row.
                EXPECT_EQ(l.rows[r].begin, l.rows[r - 1].end) << c.text;
            }
        }
        EXPECT_EQ(l.rows.back().end, c.text.size());
    }
    // English breaks at spaces only.
    const auto& en = fonts.layout("p", Style{17, 0, 120}, cases[0].text);
    for (const auto& row : en.rows)
        if (row.begin > 0) {
            // The space stays at the end of the row before the break.
            EXPECT_EQ(cases[0].text[row.begin - 1], ' ');
        }
}

TEST_F(Paragraph, EmbeddedBreaksAlignmentAndLineHeight) {
    // Thai words before a line feed are no places where the line must break.
    EXPECT_EQ(fonts.layout("p", Style{20}, "ที่นี่\nปิ่น abc").lines, 2);
    const auto& natural = fonts.layout("p", Style{20}, "one\ntwo words\n");
    EXPECT_EQ(natural.lines, 3);  // a final break opens an empty last line
    // The feed at byte 3 is in neither row: the first ends at 3 and the second begins at 4.
    EXPECT_EQ(natural.rows[0].end, 3u);
    EXPECT_EQ(natural.rows[1].begin, 4u);
    const auto& tall = fonts.layout("p", Style{20, 40}, "one\ntwo words\n");
    // Three rows of 40, counting the empty last one.
    EXPECT_FLOAT_EQ(tall.height, 120);
    EXPECT_FLOAT_EQ(tall.rows[1].top, 40);
    // The extra leading is shared above and below: baselines move down by half of it.
    EXPECT_NEAR(tall.glyphs[0].y - natural.glyphs[0].y, (40 - natural.line_height) / 2, 1e-3);

    const auto& centred = fonts.layout("p", Style{20, 0, 0, Align::Centre}, "a\nwide line");
    // With no wrap width, lines are centred within the widest one, which therefore starts at 0.
    EXPECT_FLOAT_EQ(centred.rows[1].x, 0);
    // Rounded down so that the row starts on a whole pixel.
    EXPECT_NEAR(centred.rows[0].x, std::floor((centred.width - centred.rows[0].width) / 2), 1e-3);
    // Glyph positions already include the row's shift, so drawing must not add it again.
    EXPECT_FLOAT_EQ(centred.glyphs[0].x, centred.rows[0].x + fonts.layout("p", 20, "a").glyphs[0].x);
}

TEST_F(Paragraph, SpansKeepTheirIndexAcrossShaping) {
    const std::string_view spans[] = {"HP ", "ผู้เล่น", " 12/40"};
    const auto& l = fonts.layout("p", Style{16}, spans);
    const auto& whole = fonts.layout("p", 16, "HP ผู้เล่น 12/40");
    ASSERT_EQ(l.glyphs.size(), whole.glyphs.size());
    for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
        const auto c = l.glyphs[i].cluster;
        // Clusters are byte offsets into the joined text. The Thai word is 7 characters of 3
        // bytes, so offsets 0 to 2 belong to span 0, 3 to 23 to span 1, and 24 onwards to span 2.
        const std::uint32_t expect = c < 3 ? 0 : c < 3 + spans[1].size() ? 1 : 2;
        EXPECT_EQ(l.glyphs[i].span, expect) << i;
        EXPECT_FLOAT_EQ(l.glyphs[i].x, whole.glyphs[i].x);  // spans do not change the shaping
    }
}

TEST_F(Paragraph, CaretStopsAreClusterBoundaries) {
    struct Case {
        std::string text;
        std::vector<std::uint32_t> stops;
    };
    // Stops are byte offsets and include both ends of the text, so empty text still has one.
    const Case cases[] = {
        {"", {0}},
        {"ab", {0, 1, 2}},
        {"ที่นี่", {0, 9, 18}},           // consonant + vowel + tone: one cluster each
        {"น้ำ", {0, 9}},                  // SARA AM joins the cluster
        {"a\xFF\xFEz", {0, 1, 2, 3, 4}},  // malformed bytes: one stop each
        {"\xE0\xB8\x81\xE0", {0, 3, 4}},  // a cut-off sequence at the end
    };
    for (const auto& c : cases) EXPECT_EQ(window::text::caret_stops(c.text), c.stops) << c.text;
}

TEST_F(Paragraph, TheCaretFollowsTheShapedTextAndHitsLandOnStops) {
    const std::string text = "ผู้เล่น กำลัง";
    const auto& l = fonts.layout("p", Style{24}, text);
    const auto stops = window::text::caret_stops(text);
    // Below any real position, so that the first stop, at the left edge, passes the strict
    // comparison too.
    float last = -1;
    for (auto s : stops) {
        const float x = window::text::caret_at(l, s).x;
        EXPECT_GT(x, last) << s;  // every stop has a place of its own, left to right
        last = x;
        // Clicking just right of a caret place gives that stop back.
        EXPECT_EQ(window::text::hit_caret(l, stops, ImVec2(x + 0.5f, 5)), s);
    }
    EXPECT_NEAR(last, l.width, 1e-3);
    EXPECT_EQ(window::text::hit_caret(l, stops, ImVec2(-50, 5)), 0u);
    // Clicks outside the text go to the nearest end, even far below the last row.
    EXPECT_EQ(window::text::hit_caret(l, stops, ImVec2(1e4f, 500)), text.size());
    // On a wrapped paragraph the row is picked by height.
    const auto& two = fonts.layout("p", Style{24}, "ที่นี่\nปิ่น");
    // One and a half line heights down is the middle of the second row.
    const auto second = window::text::hit_caret(two, window::text::caret_stops("ที่นี่\nปิ่น"), ImVec2(0, two.line_height * 1.5f));
    // The first word takes 18 bytes and the line feed one, so the second row begins at 19.
    EXPECT_EQ(second, 19u);
    // Offset 19 must be shown at the start of the second row, not at the end of the first, which
    // is offset 18.
    EXPECT_EQ(window::text::caret_at(two, 19).row, 1);
}

}  // namespace
