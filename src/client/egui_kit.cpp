// The immediate-mode kit's geometry: the tiled nine-slice and the decorated window's layout.
#include "client/egui_kit.hpp"

#include <algorithm>
#include <array>

namespace client::egui_kit {

namespace {

// One third of a nine-slice along one axis: a screen span and the image span it shows.
struct Band {
    float screen0, screen1;
    float image0, image1;
};

// The end bands keep their fixed size and the middle takes the rest: from 0 to 200 with margin 14
// and size 64, the screen spans are 0 to 28, 28 to 172 and 172 to 200, showing image pixels 0 to
// 14, 14 to 50 and 50 to 64.
std::array<Band, 3> bands(float lo, float hi, float margin, float size) {
    const float edge = PIXEL_SCALE * margin;
    return {Band{lo, lo + edge, 0, margin}, Band{lo + edge, hi - edge, margin, size - margin},
            Band{hi - edge, hi, size - margin, size}};
}

// A zero margin gives bands with no image, and a rectangle no wider than both edges leaves no
// middle. The image test also keeps for_each_tile's step above zero, without which its loop would
// not end.
bool drawn(const Band& b) {
    return PIXEL_SCALE * (b.image1 - b.image0) > 0 && b.screen1 - b.screen0 > 0;
}

// A tile's screen span and image span: full tiles repeat the band's image; the last is cut.
struct Tile {
    float screen0, screen1, image0, image1;
};

template <class F>
void for_each_tile(const Band& b, F f) {
    const float tile = PIXEL_SCALE * (b.image1 - b.image0);
    // The tolerance keeps a rounding remainder from adding a sliver of a tile at the end.
    for (float t = b.screen0; t < b.screen1 - 0.01f; t += tile) {
        const float end = std::min(t + tile, b.screen1);
        // A cut tile shows fewer image pixels at the same scale: 28 points left show 14 pixels.
        f(Tile{t, end, b.image0, b.image0 + (end - t) / PIXEL_SCALE});
    }
}

// Four white corners (top-left, top-right, bottom-left, bottom-right) and two triangles.
void add_quad(Mesh& mesh, const FramedImage& art, const Tile& tx, const Tile& ty) {
    // Taken before the pushes, so the indices stay right when the mesh already holds quads.
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    const float u0 = tx.image0 / art.size.x, u1 = tx.image1 / art.size.x;
    const float v0 = ty.image0 / art.size.y, v1 = ty.image1 / art.size.y;
    mesh.vertices.push_back({{tx.screen0, ty.screen0}, {u0, v0}, IM_COL32_WHITE});
    mesh.vertices.push_back({{tx.screen1, ty.screen0}, {u1, v0}, IM_COL32_WHITE});
    mesh.vertices.push_back({{tx.screen0, ty.screen1}, {u0, v1}, IM_COL32_WHITE});
    mesh.vertices.push_back({{tx.screen1, ty.screen1}, {u1, v1}, IM_COL32_WHITE});
    for (const std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
}

}  // namespace

void paint_nine_slice(Mesh& mesh, const FramedImage& art, Rect rect) {
    for (const Band& row : bands(rect.min_y, rect.max_y, art.margin.y, art.size.y)) {
        if (!drawn(row)) continue;
        for (const Band& col : bands(rect.min_x, rect.max_x, art.margin.x, art.size.x)) {
            if (!drawn(col)) continue;
            for_each_tile(row, [&](const Tile& ty) {
                for_each_tile(col, [&](const Tile& tx) { add_quad(mesh, art, tx, ty); });
            });
        }
    }
}

Mesh nine_slice_mesh(const FramedImage& art, Rect rect) {
    Mesh mesh;
    mesh.texture = art.texture;
    paint_nine_slice(mesh, art, rect);
    return mesh;
}

// With a 100-point title and a close button this gives 196: in window_parts the title then ends
// 118 points into the content and the button starts at 150.
float min_content_width(float title_width, bool closable) {
    return title_width + 48 + (closable ? 48 : 0);
}

WindowParts window_parts(Rect frame) {
    const ImVec2 c{frame.min_x + SIDE_MARGIN, frame.min_y + TOP_MARGIN};
    WindowParts parts;
    parts.content_corner = c;
    parts.panel = frame;
    // The lower edge lies HEADER_HEIGHT below the content corner, where content starts, so the two
    // change together.
    parts.divider = {frame.min_x + 12, c.y + 52, frame.max_x - 12, c.y + 70};
    parts.plate = {c.x, c.y, frame.max_x - SIDE_MARGIN, c.y + 48};
    parts.title_anchor = {c.x + 18, c.y + 24};
    // Level with the title, and 6 points inside the plate's right edge at the present CLOSE_SIZE.
    const ImVec2 centre{frame.max_x - 56, c.y + 24};
    parts.close = {centre.x - CLOSE_SIZE / 2, centre.y - CLOSE_SIZE / 2, centre.x + CLOSE_SIZE / 2,
                   centre.y + CLOSE_SIZE / 2};
    return parts;
}

}  // namespace client::egui_kit
