// The immediate-mode kit: five painted images registered as toolkit textures with their
// nine-slice margins, the tiled nine-slice painter, the decorated panel window (wooden panel,
// header plate with the title, divider, close button) and cards.
// Art is drawn at two toolkit points per image pixel; edges and centres repeat, never stretch.
//
// EguiKitPlugin registers the art in Startup, after the UI kit painted it in PreStartup, so
// EguiArt exists before any Update or Gui system runs.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/app.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/scene/image.hpp"

namespace client::egui_kit {

// Toolkit points per image pixel, at zoom 1.
inline constexpr float PIXEL_SCALE = 2.0f;

// A screen rectangle in toolkit points, from (min_x, min_y) to (max_x, max_y).
struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool operator==(const Rect&) const = default;
};

// One painted image as a toolkit texture with its size and nine-slice margin in image pixels
// (x: left and right columns; y: top and bottom rows). The size is (1, 1) when the image was
// missing at registration.
using FramedImage = engine::imgui::FramedImage;

// Resource, inserted once at start-up.
struct EguiArt {
    FramedImage panel;  // window background, margin (14, 14)
    FramedImage plate;  // header plate behind the title, (6, 6)
    FramedImage inset;  // card background, (8, 8)
    FramedImage bar;    // divider under the header, (6, 0): a horizontal three-slice
    FramedImage close;  // close button, drawn whole
};

// Vertices and triangles for one texture, ready to append to a draw list.
using Mesh = engine::imgui::Mesh;

// Appends the tiled nine-slice of `art` over `rect`. Each tile is a quad of four white
// vertices (top-left, top-right, bottom-left, bottom-right) and the triangles (0, 1, 2),
// (2, 1, 3); a last tile cut short shows the beginning of its image band. The mesh's texture
// must be art's texture. At `zoom` an image pixel is PIXEL_SCALE * zoom points.
void paint_nine_slice(Mesh& mesh, const FramedImage& art, Rect rect, float zoom = 1);
// A new mesh of art's texture holding its nine-slice over `rect`.
Mesh nine_slice_mesh(const FramedImage& art, Rect rect, float zoom = 1);

// ---- decorated window geometry ------------------------------------------------------------
// In points at zoom 1; a window drawn at another zoom (engine::imgui::zoom()) multiplies them.

inline constexpr float SIDE_MARGIN = 30, TOP_MARGIN = 18, BOTTOM_MARGIN = 30;
inline constexpr float HEADER_HEIGHT = 70;  // content starts this far below the content area's top
inline constexpr float TITLE_SIZE = 22;
inline constexpr std::uint32_t TITLE_COLOUR = IM_COL32(245, 204, 115, 255);
inline constexpr float CLOSE_SIZE = 40;
inline constexpr std::uint32_t CLOSE_IDLE_TINT = IM_COL32(225, 225, 225, 255);
inline constexpr float CARD_MARGIN = 16;  // inner margin of a card, all sides

// The content never gets narrower than the title plus room for the close button, so the
// button never covers the title. `title_width` is as drawn, at `zoom`.
float min_content_width(float title_width, bool closable, float zoom = 1);

// Where the pieces of a decorated window go, given its frame's outer rectangle, at `zoom`.
struct WindowParts {
    ImVec2 content_corner;  // top-left of the content area
    Rect panel;             // the whole frame
    Rect divider;           // the wooden bar under the header
    Rect plate;             // the header plate
    ImVec2 title_anchor;    // the title's left edge and vertical centre
    Rect close;             // the close button
};
WindowParts window_parts(Rect frame, float zoom = 1);

// ---- registration -------------------------------------------------------------------------

// Registers the image as a toolkit texture (none without a renderer, as in headless runs).
FramedImage framed_image(engine::World& world, engine::Handle<engine::Image> image, float margin_x,
                         float margin_y);
// System (Startup): EguiArt from the painted art: panel, plate, inset, bar and close.
void register_art(engine::World& world);

struct EguiKitPlugin {
    void build(engine::App& app) const;
};

// ---- windows and cards ----------------------------------------------------------------------

// The body of a decorated panel window, laid out in the current window from its cursor: the
// content sits inside the margins, 70 points below the header's top. Use through
// decorated_window. The window itself should have no title bar, background or padding.
// The chrome is drawn at the zoom current when the frame begins.
class DecoratedFrame {
public:
    // The content is at least `min_content` points wide (and always room for the title).
    DecoratedFrame(std::string_view title, bool closable, float min_content = 0);
    // Paints the frame under the content; true when the close button was clicked.
    bool finish(const EguiArt& art);

private:
    engine::imgui::BackgroundSlot slot_;
    std::string_view title_;
    bool closable_;
    ImVec2 origin_;
    float zoom_;
    float title_height_;
};

// Runs `content` as the body of a decorated window titled `title`; returns whether its close
// button (only when `closable`) was clicked this frame. The caller closes its window then.
template <class F>
bool decorated_window(std::string_view title, bool closable, const EguiArt& art, F&& content) {
    DecoratedFrame frame(title, closable);
    std::forward<F>(content)();
    return frame.finish(art);
}

// A boxed group of content: 16 points of margin around it over the inset art.
class CardFrame {
public:
    CardFrame();
    void finish(const EguiArt& art);

private:
    engine::imgui::BackgroundSlot slot_;
    ImVec2 origin_;
    float zoom_;
};

template <class F>
void card(const EguiArt& art, F&& content) {
    CardFrame frame;
    std::forward<F>(content)();
    frame.finish(art);
}

// A section heading line: 18 points in the title gold.
void section_heading(std::string_view text);

}  // namespace client::egui_kit
