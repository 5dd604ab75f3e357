// The box a sprite draws when its picture cannot be loaded: the size and place the picture would
// have had, so a missing file shows where and how big the thing is.
#include <gtest/gtest.h>

#include "engine/scene/missing_picture.hpp"

using namespace engine;

// Checks the placeholder box from the sprite and its atlas layout alone, since a picture that
// failed to load has no size to give. Each row gives a sprite and the outline expected around its
// origin, y up; the inner rectangle is then derived from that outline.
TEST(MissingPicture, TheBoxHasThePicturesSizeAndPlaceWithAnOutlineInside) {
    const TextureAtlasLayout grid = TextureAtlasLayout::from_grid({32, 24}, 4, 2);
    struct Case {
        const char* what;
        Sprite sprite;
        Rect outline;
    };
    // Starts from a default sprite, so each row states just the fields that matter to it.
    auto sprite = [](auto&& change) {
        Sprite s;
        change(s);
        return s;
    };
    // A 32 x 24 cell centred on the origin spans -16..16 by -12..12; anchored at its feet, y runs
    // 0..24 instead. The rectangle (4, 4)..(10, 8) is 6 x 4, hence 3 and 2 to each side. With no
    // size at all the box is 16 x 16, even though a layout is passed.
    const Case cases[] = {
        {"nothing says a size", Sprite{}, {{-8, -8}, {8, 8}}},
        {"an atlas cell", sprite([](Sprite& s) { s.atlas = TextureAtlas{{0, 0}, 5}; }), {{-16, -12}, {16, 12}}},
        {"the cell, from its feet",
         sprite([](Sprite& s) {
             s.atlas = TextureAtlas{{0, 0}, 1};
             s.anchor = Anchor::bottom_center();
         }),
         {{-16, 0}, {16, 24}}},
        {"a custom size wins", sprite([](Sprite& s) {
             s.atlas = TextureAtlas{{0, 0}, 1};
             s.custom_size = Vec2{10, 40};
         }),
         {{-5, -20}, {5, 20}}},
        {"a rectangle of the picture", sprite([](Sprite& s) { s.rect = Rect{{4, 4}, {10, 8}}; }), {{-3, -2}, {3, 2}}},
        {"flipped and tiled: one box all the same", sprite([](Sprite& s) {
             s.custom_size = Vec2{64, 8};
             s.flip_x = s.flip_y = true;
             s.tiled = Tiled{};
         }),
         {{-32, -4}, {32, 4}}},
    };
    for (const Case& c : cases) {
        const auto box = missing_picture_box(c.sprite, &grid);
        ASSERT_TRUE(box) << c.what;
        EXPECT_EQ(box->outline, c.outline) << c.what;
        const float b = MissingPictureBox::kBorder;
        EXPECT_EQ(box->inside, (Rect{c.outline.min + Vec2{b, b}, c.outline.max - Vec2{b, b}})) << c.what;
    }
}

TEST(MissingPicture, ACellBeyondTheLayoutDrawsNothingAndATinyBoxIsAllOutline) {
    const TextureAtlasLayout grid = TextureAtlasLayout::from_grid({32, 24}, 4, 2);
    Sprite beyond;
    // Four columns by two rows give cells 0 to 7, so 8 is the first index outside.
    beyond.atlas = TextureAtlas{{0, 0}, 8};
    EXPECT_FALSE(missing_picture_box(beyond, &grid));

    Sprite tiny;
    tiny.custom_size = Vec2{1, 6};
    const auto box = missing_picture_box(tiny, nullptr);
    ASSERT_TRUE(box);
    // The border shrinks to half the thin side, 0.5: the width becomes 1 - 2 x 0.5 = 0 and the
    // height 6 - 2 x 0.5 = 5. A full border would turn the inner rectangle inside out.
    EXPECT_EQ(box->inside.size().x, 0.0f);
    EXPECT_EQ(box->inside.size().y, 5.0f);  // the thin side sets the outline's width
}
