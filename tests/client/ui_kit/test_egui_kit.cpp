// The immediate-mode kit's geometry: tiled nine-slices (cells, cut tiles, skipped bands, vertex
// and triangle order) and where the decorated window puts its pieces.
#include <gtest/gtest.h>

#include <vector>

#include "client/ui_kit/egui_kit.hpp"

namespace {

using namespace client::egui_kit;

// A quad as its screen rectangle and its texture range in image pixels.
struct Quad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    bool operator==(const Quad&) const = default;
};

// Reads the mesh back four vertices at a time, taking the first as the top left corner and the
// fourth as the bottom right. Texture coordinates run from 0 to 1 in the mesh; multiplied by the
// image size they become pixels, which the tables below can state as whole numbers.
std::vector<Quad> quads(const Mesh& mesh, const FramedImage& art, std::size_t first_vertex = 0) {
    std::vector<Quad> out;
    // Adding 3 to the index, instead of subtracting it from the size, keeps an empty mesh from
    // wrapping the unsigned size around.
    for (std::size_t i = first_vertex; i + 3 < mesh.vertices.size(); i += 4) {
        const ImDrawVert& tl = mesh.vertices[i];
        const ImDrawVert& br = mesh.vertices[i + 3];
        out.push_back({tl.pos.x, tl.pos.y, br.pos.x, br.pos.y, tl.uv.x * art.size.x,
                       tl.uv.y * art.size.y, br.uv.x * art.size.x, br.uv.y * art.size.y});
    }
    return out;
}

// The texture ids are arbitrary numbers that only need to differ. The last pair is the edge width
// in image pixels, across and down: BAR has no top or bottom edge and so gives a single row, and
// CLOSE has no edges at all and gives a single quad.
const FramedImage PANEL{reinterpret_cast<ImTextureID>(1), {64, 64}, {14, 14}};
const FramedImage BAR{reinterpret_cast<ImTextureID>(2), {24, 9}, {6, 0}};
const FramedImage CLOSE{reinterpret_cast<ImTextureID>(3), {20, 20}, {0, 0}};

TEST(NineSlice, ExactSizeGivesOneTilePerCellInRowOrder) {
    // One image pixel covers two points, so the 64-pixel panel fills 128 points exactly: edges of
    // 14 pixels take 28 points and the 36-pixel middle takes 72.
    const Mesh mesh = nine_slice_mesh(PANEL, {0, 0, 128, 128});
    EXPECT_EQ(mesh.texture, PANEL.texture);
    EXPECT_EQ(quads(mesh, PANEL), (std::vector<Quad>{
                                      {0, 0, 28, 28, 0, 0, 14, 14},
                                      {28, 0, 100, 28, 14, 0, 50, 14},
                                      {100, 0, 128, 28, 50, 0, 64, 14},
                                      {0, 28, 28, 100, 0, 14, 14, 50},
                                      {28, 28, 100, 100, 14, 14, 50, 50},
                                      {100, 28, 128, 100, 50, 14, 64, 50},
                                      {0, 100, 28, 128, 0, 50, 14, 64},
                                      {28, 100, 100, 128, 14, 50, 50, 64},
                                      {100, 100, 128, 128, 50, 50, 64, 64},
                                  }));
}

TEST(NineSlice, VerticesAreWhiteQuadsAppendedAfterExistingOnes) {
    Mesh mesh;
    // Five is not a multiple of four, so indices worked out from a count of quads would be wrong.
    // The new ones must start at the number of vertices already there.
    mesh.vertices.resize(5);  // something already in the mesh
    paint_nine_slice(mesh, CLOSE, {10, 20, 50, 60});
    ASSERT_EQ(mesh.vertices.size(), 9u);
    // The corners come in the order top left, top right, bottom left, bottom right, and the two
    // triangles share the diagonal from 6 to 7.
    EXPECT_EQ(mesh.indices, (std::vector<ImDrawIdx>{5, 6, 7, 7, 6, 8}));
    const std::vector<ImVec2> corners{{10, 20}, {50, 20}, {10, 60}, {50, 60}};
    const std::vector<ImVec2> uvs{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh.vertices[5 + i].pos.x, corners[i].x);
        EXPECT_EQ(mesh.vertices[5 + i].pos.y, corners[i].y);
        EXPECT_EQ(mesh.vertices[5 + i].uv.x, uvs[i].x);
        EXPECT_EQ(mesh.vertices[5 + i].uv.y, uvs[i].y);
        EXPECT_EQ(mesh.vertices[5 + i].col, IM_COL32_WHITE);
    }
}

TEST(NineSlice, OnePointWiderAddsACutTileShowingTheBandsStart) {
    // Between the edges there are 129 - 56 = 73 points: one full 72-point tile and 1 point left
    // over. That makes four columns in three rows, twelve quads.
    const Mesh mesh = nine_slice_mesh(PANEL, {0, 0, 129, 128});
    const auto q = quads(mesh, PANEL);
    ASSERT_EQ(q.size(), 12u);
    // First row: left, middle, the 1-point middle tile (half an image pixel), right.
    EXPECT_EQ(q[1], (Quad{28, 0, 100, 28, 14, 0, 50, 14}));
    EXPECT_EQ(q[2], (Quad{100, 0, 101, 28, 14, 0, 14.5f, 14}));
    EXPECT_EQ(q[3], (Quad{101, 0, 129, 28, 50, 0, 64, 14}));
}

TEST(NineSlice, LowRectangleDrawsFullTopAndBottomRowsOverlappingAndNoMiddle) {
    // A height of 40 is less than the two 28-point edges together, so the middle row is dropped.
    // The bottom row keeps its full height and starts at 40 - 28 = 12, over the top row.
    const auto q = quads(nine_slice_mesh(PANEL, {0, 0, 128, 40}), PANEL);
    ASSERT_EQ(q.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(q[i].y0, 0);
        EXPECT_EQ(q[i].y1, 28);
        EXPECT_EQ(q[3 + i].y0, 12);
        EXPECT_EQ(q[3 + i].y1, 40);
    }
}

TEST(NineSlice, BarIsAThreeSliceRepeatingItsWoodEvery24Points) {
    // Between the 12-point ends lie 76 points: three tiles of 24 and a rest of 4. The rest is cut,
    // not squeezed, and so shows just 2 image pixels, 6 to 8.
    const auto q = quads(nine_slice_mesh(BAR, {0, 0, 100, 18}), BAR);
    EXPECT_EQ(q, (std::vector<Quad>{
                     {0, 0, 12, 18, 0, 0, 6, 9},
                     {12, 0, 36, 18, 6, 0, 18, 9},
                     {36, 0, 60, 18, 6, 0, 18, 9},
                     {60, 0, 84, 18, 6, 0, 18, 9},
                     {84, 0, 88, 18, 6, 0, 8, 9},
                     {88, 0, 100, 18, 18, 0, 24, 9},
                 }));
}

TEST(NineSlice, NarrowRectangleDropsTheMiddleColumn) {
    // 40 points is less than the two 28-point edges: no middle, the edges overlap.
    const auto q = quads(nine_slice_mesh(PANEL, {0, 0, 40, 128}), PANEL);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].x1, 28);
    EXPECT_EQ(q[1].x0, 12);
}

TEST(DecoratedWindow, PiecesSitAtTheirMarginsAroundTheContentCorner) {
    // The plate starts at the content corner, 30 points in and 18 down, and ends 30 points before
    // the right side. The title anchor and the 40-point close button share the plate's middle
    // line: 68 + 24 = 92 and 72 + 20 = 92. The divider begins 4 points under the plate and is
    // inset by 12.
    const WindowParts p = window_parts({100, 50, 500, 400});
    EXPECT_EQ(p.content_corner.x, 130);
    EXPECT_EQ(p.content_corner.y, 68);
    EXPECT_EQ(p.panel, (Rect{100, 50, 500, 400}));
    EXPECT_EQ(p.divider, (Rect{112, 120, 488, 138}));
    EXPECT_EQ(p.plate, (Rect{130, 68, 470, 116}));
    EXPECT_EQ(p.title_anchor.x, 148);
    EXPECT_EQ(p.title_anchor.y, 92);
    EXPECT_EQ(p.close, (Rect{424, 72, 464, 112}));
}

TEST(DecoratedWindow, ContentIsAtLeastTheTitlePlusRoomForTheCloseButton) {
    // A title needs 48 points beyond its own width, and the close button another 48.
    EXPECT_EQ(min_content_width(100, false), 148);
    EXPECT_EQ(min_content_width(100, true), 196);
    // With the narrowest content, the close button starts right of the title's end.
    const float title = 200;
    // For a 200-point title the content is 296 wide. Measured from the content corner, the title
    // ends at 18 + 200 = 218 and the button starts at 296 - 46 = 250.
    const float content = min_content_width(title, true);
    const WindowParts p = window_parts({0, 0, SIDE_MARGIN + content + SIDE_MARGIN, 300});
    EXPECT_GT(p.close.min_x, p.title_anchor.x + title);
}

}  // namespace
