// The immediate-mode kit: five painted images registered as toolkit textures with their
// nine-slice margins, the tiled nine-slice painter, and the geometry of the decorated panel
// window (wooden panel, header plate with the title, divider, close button) and of cards.
// Art is drawn at two toolkit points per image pixel; edges and centres repeat, never stretch.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace client::egui_kit {

// Toolkit points per image pixel.
inline constexpr float PIXEL_SCALE = 2.0f;

// A screen rectangle in toolkit points, from (min_x, min_y) to (max_x, max_y).
struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool operator==(const Rect&) const = default;
};

// One painted image as a toolkit texture with its nine-slice margin (both in image pixels).
struct FramedImage {
    ImTextureID texture{};
    ImVec2 size{1, 1};    // (1, 1) when the image was missing at registration
    ImVec2 margin{0, 0};  // x: left and right columns; y: top and bottom rows
};

// Resource, inserted once at start-up.
struct EguiArt {
    FramedImage panel;  // window background, margin (14, 14)
    FramedImage plate;  // header plate behind the title, (6, 6)
    FramedImage inset;  // card background, (8, 8)
    FramedImage bar;    // divider under the header, (6, 0): a horizontal three-slice
    FramedImage close;  // close button, drawn whole
};

// Vertices and triangles for one texture, ready to append to a draw list.
struct Mesh {
    ImTextureID texture{};
    std::vector<ImDrawVert> vertices;
    std::vector<std::uint32_t> indices;
};

// Appends the tiled nine-slice of `art` over `rect`. Each tile is a quad of four white
// vertices (top-left, top-right, bottom-left, bottom-right) and the triangles (0, 1, 2),
// (2, 1, 3); a last tile cut short shows the beginning of its image band. The mesh's texture
// must be art's texture.
void paint_nine_slice(Mesh& mesh, const FramedImage& art, Rect rect);
// A new mesh of art's texture holding its nine-slice over `rect`.
Mesh nine_slice_mesh(const FramedImage& art, Rect rect);

// ---- decorated window geometry ------------------------------------------------------------

inline constexpr float SIDE_MARGIN = 30, TOP_MARGIN = 18, BOTTOM_MARGIN = 30;
inline constexpr float HEADER_HEIGHT = 70;  // content starts this far below the content area's top
inline constexpr float TITLE_SIZE = 22;
inline constexpr std::uint32_t TITLE_COLOUR = IM_COL32(245, 204, 115, 255);
inline constexpr float CLOSE_SIZE = 40;
inline constexpr std::uint32_t CLOSE_IDLE_TINT = IM_COL32(225, 225, 225, 255);
inline constexpr float CARD_MARGIN = 16;  // inner margin of a card, all sides

// The content never gets narrower than the title plus room for the close button, so the
// button never covers the title.
float min_content_width(float title_width, bool closable);

// Where the pieces of a decorated window go, given its frame's outer rectangle.
struct WindowParts {
    ImVec2 content_corner;  // top-left of the content area
    Rect panel;             // the whole frame
    Rect divider;           // the wooden bar under the header
    Rect plate;             // the header plate
    ImVec2 title_anchor;    // the title's left edge and vertical centre
    Rect close;             // the close button
};
WindowParts window_parts(Rect frame);

}  // namespace client::egui_kit
