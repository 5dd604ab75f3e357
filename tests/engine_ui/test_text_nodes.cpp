// Text nodes in the tree: sized by their shaped text, laid out again only when the text, its
// font or its width changes, fonts by path and a default font replaced at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/ui/ui.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

std::string font_path(const char* name) { return std::string(DM_SOURCE_DIR) + "/assets/fonts/" + name; }

class TextNodes : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so app goes before fonts and files. The UiFonts
    // resource holds a plain pointer to fonts, which must outlive the app.
    window::text::Fonts fonts;
    FontFiles files;
    App app;
    World& w = app.world();
    void SetUp() override {
        auto regular = font_from_path(fonts, files, font_path("Kanit-Regular.ttf"));
        ASSERT_TRUE(regular) << regular.error();
        // Regular is the first font loaded, so its glyphs carry index 0, which a later test relies
        // on. A failed assertion here also keeps the test body from running.
        ASSERT_TRUE(fonts.set_family("ui", {*regular}));
        app.add_plugins(UiPlugin{});
        w.insert_resource(UiFonts{&fonts});
    }
};

TEST_F(TextNodes, ABubbleWrapsLongTextAndShrinksToShortText) {
    Node bubble;
    bubble.position = Position::Absolute;
    bubble.max_width = px(220);
    bubble.padding = Edges::axes(px(6), px(3));
    // Thai puts no spaces between words, so the line breaks have to be found inside a run of
    // letters.
    const Entity long_one = w.spawn(bubble, Text{"ผู้เล่นกำลังเดินทางไปที่นี่ และพูดคุยกับชาวเมืองอีกหลายคน in two languages"},
                                    TextFont{"", 13, 0}, TextLayout{Justify::Centre, LineBreak::WordBoundary});
    const Entity short_one = w.spawn(bubble, Text{"น้ำ"}, TextFont{"", 13, 0});
    app.update();
    const auto& l = w.get<ComputedText>(long_one)->layout;
    EXPECT_GE(l.lines, 2);
    // The 220 maximum includes the padding: 220 less 6 on each side leaves 208 for the text.
    EXPECT_LE(l.width, 208.0f);
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(long_one)->rect.width(), 220);
    // The 6 is the top and bottom padding, 3 each.
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(long_one)->rect.height(), l.height + 6);
    const auto& s = w.get<ComputedText>(short_one)->layout;
    EXPECT_EQ(s.lines, 1);
    // The measured width is rounded up to a whole pixel before the 12 of side padding is added.
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(short_one)->rect.width(), std::ceil(s.width) + 12);
}

TEST_F(TextNodes, TextIsLaidOutAgainOnlyWhenItChanges) {
    Node n;
    n.position = Position::Absolute;
    const Entity hint = w.spawn(n, Text{"A"}, TextFont{"", 14, 0});
    app.update();
    // Kept as a number, since the later updates change the node's rectangle.
    const float narrow = w.get<ComputedNode>(hint)->rect.width();
    // Rewriting the same text does not lay it out again; a different one does.
    const std::size_t glyphs = w.get<ComputedText>(hint)->layout.glyphs.size();
    w.get_mut<Text>(hint)->value = "A";
    app.update();
    EXPECT_EQ(w.get<ComputedText>(hint)->layout.glyphs.size(), glyphs);
    w.get_mut<Text>(hint)->value = "A    B";
    app.update();
    EXPECT_GT(w.get<ComputedNode>(hint)->rect.width(), narrow);
    // Another default font: every text without a family of its own follows.
    EXPECT_EQ(w.get<ComputedText>(hint)->layout.glyphs[0].font, 0u);
    auto medium = font_from_path(fonts, files, font_path("Kanit-Medium.ttf"));
    ASSERT_TRUE(medium);
    // Only the resource changes here, not the entity. Medium was loaded second, so the glyphs'
    // font index going from 0 to 1 shows that the text was shaped again.
    w.resource_mut<DefaultFont>().family = *medium;
    app.update();
    EXPECT_EQ(w.get<ComputedText>(hint)->layout.glyphs[0].font, 1u);
}

TEST_F(TextNodes, FontsByPathAreLoadedOnceAndBadOnesNamed) {
    // SetUp has already loaded this path, so the call succeeds and files still holds one entry.
    auto again = font_from_path(fonts, files, font_path("Kanit-Regular.ttf"));
    ASSERT_TRUE(again);
    EXPECT_EQ(files.bytes.size(), 1u);
    auto missing = font_from_path(fonts, files, font_path("nope.ttf"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("nope.ttf"), std::string::npos);
    // This file is not a font. Neither failed load leaves bytes behind, so the count stays at 1.
    auto not_font = font_from_path(fonts, files, font_path("OFL.txt"));
    ASSERT_FALSE(not_font);
    EXPECT_EQ(files.bytes.size(), 1u);
}

}  // namespace
