// Nine-slice geometry: corners once at their scale, edges and centre tiled and cut.
#include <gtest/gtest.h>

#include "engine/ui/paint.hpp"

namespace {

using namespace engine::ui;

TEST(NineSlice, TilesCornersEdgesAndCentre) {
    // A 64 x 64 frame with 14-pixel borders, drawn at twice its size: one tile per cell.
    const NineSlice frame{{14, 14, 14, 14}, 2, 2};
    const Rect src{0, 0, 64, 64};
    auto tiles = nine_slice({0, 0, 128, 128}, src, frame, 1);
    ASSERT_EQ(tiles.size(), 9u);
    EXPECT_EQ(tiles[0].dst, (Rect{0, 0, 28, 28}));
    EXPECT_EQ(tiles[4].dst, (Rect{28, 28, 100, 100}));
    EXPECT_EQ(tiles[4].src, (Rect{14, 14, 50, 50}));
    // One pixel wider: the middle column gets a second tile of one pixel showing half an image
    // pixel, the first pixels of the edge, not a squeezed copy.
    tiles = nine_slice({0, 0, 129, 128}, src, frame, 1);
    ASSERT_EQ(tiles.size(), 12u);
    EXPECT_EQ(tiles[2].dst, (Rect{100, 0, 101, 28}));
    EXPECT_FLOAT_EQ(tiles[2].src.x0, 14);
    EXPECT_FLOAT_EQ(tiles[2].src.x1, 14.5f);
    // Too small for two full corners: corners shrink to fit, the middle disappears.
    tiles = nine_slice({0, 0, 20, 128}, src, frame, 1);
    for (const auto& t : tiles) EXPECT_LE(t.dst.x1, 20.0f);
    EXPECT_FLOAT_EQ(tiles[0].dst.x1, 10);
    // A caps-only bar (no top or bottom border): one row, caps once, wood repeated.
    const NineSlice bar{{6, 6, 0, 0}, 2, 2};
    tiles = nine_slice({0, 0, 100, 18}, {0, 0, 24, 9}, bar, 1);
    float covered = 0;
    for (const auto& t : tiles) {
        EXPECT_FLOAT_EQ(t.dst.y0, 0);
        EXPECT_FLOAT_EQ(t.dst.y1, 18);
        covered += t.dst.width();
    }
    EXPECT_FLOAT_EQ(covered, 100);
    EXPECT_EQ(tiles.front().dst, (Rect{0, 0, 12, 18}));
    EXPECT_EQ(tiles.back().dst, (Rect{88, 0, 100, 18}));
}

}  // namespace
