// Shaping, line breaking and cutting, without a window: layouts are plain data.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "window/text.hpp"

namespace {

std::string font_bytes(const char* name) {
    std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/fonts/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Text : public ::testing::Test {
protected:
    static inline const std::string regular = font_bytes("Kanit-Regular.ttf");
    static inline const std::string medium = font_bytes("Kanit-Medium.ttf");
    window::text::Fonts fonts;
    void SetUp() override {
        ASSERT_FALSE(regular.empty());
        ASSERT_TRUE(fonts.add_font("kanit", std::as_bytes(std::span(regular.data(), regular.size()))));
        ASSERT_TRUE(fonts.add_font("kanit-medium", std::as_bytes(std::span(medium.data(), medium.size()))));
        ASSERT_TRUE(fonts.set_family("p", {"kanit"}));
        ASSERT_TRUE(fonts.set_family("title", {"kanit-medium", "kanit"}));
    }
};

TEST_F(Text, FamiliesNeedKnownFontsAndFontsReadableData) {
    EXPECT_FALSE(fonts.set_family("x", {"nope"}));
    EXPECT_FALSE(fonts.set_family("x", {}));
    EXPECT_FALSE(fonts.add_font("kanit", std::as_bytes(std::span(regular.data(), regular.size()))));
    const std::string junk = "not a font";
    EXPECT_FALSE(fonts.add_font("junk", std::as_bytes(std::span(junk.data(), junk.size()))));
}

TEST_F(Text, AFontFileCutShortIsRefusedNamingWhatIsMissing) {
    for (std::size_t keep : {regular.size() / 3, regular.size() - 1, std::size_t{40}, std::size_t{5}}) {
        SCOPED_TRACE(keep);
        const auto cut = std::as_bytes(std::span(regular.data(), keep));
        const auto st = fonts.add_font("cut", cut);
        ASSERT_FALSE(st);
        EXPECT_NE(st.error().find("font cut: "), std::string::npos) << st.error();
        EXPECT_FALSE(window::text::check_font(cut));
    }
    const auto st = fonts.add_font("third", std::as_bytes(std::span(regular.data(), regular.size() / 3)));
    EXPECT_NE(st.error().find("runs past the end"), std::string::npos) << st.error();
    EXPECT_TRUE(window::text::check_font(std::as_bytes(std::span(medium.data(), medium.size()))));
    // a collection whose header ends before its first face's offset
    const std::string collection("ttcf\0\1\0\0\0\0\0\1", 12);
    EXPECT_FALSE(window::text::check_font(std::as_bytes(std::span(collection.data(), collection.size()))));
}

TEST(BuiltInFont, ShapesThaiAndEnglishWithRealGlyphs) {
    window::text::Fonts fonts;
    ASSERT_TRUE(fonts.add_font("builtin", window::text::builtin_font()));
    ASSERT_TRUE(fonts.set_family("ui", {"builtin"}));
    const auto& l = fonts.layout("ui", 16, "ผู้เล่น Player");
    ASSERT_GE(l.glyphs.size(), 13u);
    for (const auto& g : l.glyphs) EXPECT_NE(g.index, 0u) << "no glyph for the byte at " << g.cluster;
    EXPECT_GT(l.width, 60.0f);
}

// The GUI's own text drawing puts a tone mark over an upper vowel at the same place as over a
// bare consonant, so the two overlap. Shaped, the tone mark is raised or swapped for a higher
// form above the vowel.
TEST_F(Text, ThaiMarksStackAboveUpperVowels) {
    struct Case {
        const char* stacked;  // consonant, upper vowel, tone mark
        const char* bare;     // consonant, tone mark
    };
    const Case cases[] = {{"ที่", "ท่"}, {"ปิ่", "ป่"}, {"ตั้", "ต้"}, {"ผื่", "ผ่"}, {"น้ำ", "น้"}};
    for (const auto& c : cases) {
        const auto& stacked = fonts.layout("p", 40, c.stacked);
        const auto& bare = fonts.layout("p", 40, c.bare);
        ASSERT_GE(stacked.glyphs.size(), 3u) << c.stacked;
        ASSERT_GE(bare.glyphs.size(), 2u) << c.bare;
        // The tone mark is the last glyph of the stacked cluster (SARA AM follows it in น้ำ).
        const auto& tone = std::string_view(c.stacked).ends_with("ำ") ? stacked.glyphs[stacked.glyphs.size() - 2]
                                                                        : stacked.glyphs.back();
        const auto& lone = bare.glyphs.back();
        EXPECT_TRUE(tone.index != lone.index || tone.y < lone.y - 2)
            << c.stacked << ": " << tone.index << "@" << tone.y << " vs " << lone.index << "@" << lone.y;
    }
}

TEST_F(Text, WrapsAtAllowedBreaksWithinTheWidth) {
    const std::pair<const char*, int> cases[] = {
        {"Could not reach the update server. Check your internet connection and try again", 3},
        {"ติดต่อเซิร์ฟเวอร์อัปเดตไม่ได้ ตรวจการเชื่อมต่ออินเทอร์เน็ตแล้วลองใหม่", 2},
        {"Supercalifragilisticexpialidociousandthensome", 2},  // one word: cut between letters
    };
    for (auto [text, min_lines] : cases) {
        const auto& one = fonts.layout("p", 17, text);
        EXPECT_EQ(one.lines, 1) << text;
        const auto& l = fonts.layout("p", 17, text, 180);
        EXPECT_GE(l.lines, min_lines) << text;
        EXPECT_LE(l.width, 180.0f) << text;
        EXPECT_FLOAT_EQ(l.height, static_cast<float>(l.lines) * l.line_height);
        for (const auto& g : l.glyphs) EXPECT_LE(g.y, l.height) << text;
    }
    EXPECT_EQ(fonts.layout("p", 17, "first\nsecond").lines, 2);
    EXPECT_EQ(fonts.layout("p", 17, "").lines, 1);
    EXPECT_EQ(fonts.layout("p", 17, "").width, 0.0f);
}

TEST_F(Text, LongLinesAreCutWithAnEllipsis) {
    const std::string url = "http://127.0.0.1:45678/patch/blobs/0123456789abcdef0123456789abcdef";
    const auto& full = fonts.layout_line("p", 12, url, 1000);
    EXPECT_FALSE(full.truncated);
    const auto& cut = fonts.layout_line("p", 12, url, 120);
    EXPECT_TRUE(cut.truncated);
    EXPECT_LE(cut.width, 120.0f);
    EXPECT_GT(cut.width, 100.0f);
    EXPECT_LT(cut.glyphs.size(), full.glyphs.size());
    const auto& ellipsis = fonts.layout("p", 12, "…");
    ASSERT_EQ(ellipsis.glyphs.size(), 1u);
    EXPECT_EQ(cut.glyphs.back().index, ellipsis.glyphs.back().index);
    // Thai is cut between characters, never between a consonant and its marks.
    const auto& thai = fonts.layout_line("p", 12, "ที่นี่ที่นี่ที่นี่ที่นี่ที่นี่ที่นี่", 40);
    EXPECT_TRUE(thai.truncated);
    EXPECT_EQ((thai.glyphs.size() - 1) % 3, 0u);
}

TEST_F(Text, FallsBackAlongTheFamily) {
    // Latin and Thai both come from the title face; nothing is missing.
    const auto& l = fonts.layout("title", 26, "เล่นเกม Play");
    for (const auto& g : l.glyphs) {
        EXPECT_NE(g.index, 0u);
        EXPECT_EQ(g.font, 1u);
    }
}

}  // namespace
