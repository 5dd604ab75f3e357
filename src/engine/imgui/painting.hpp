// Painting helpers and windows of the immediate-mode layer: a background slot painted after
// the content it lies under, tiled nine-slices and textured meshes, filled shapes (ellipses
// too), shaped text at a point, an interact rectangle, and windows anchored at a point with a
// shaped title.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace engine::imgui {

// A slot in the current window's draw list, reserved before the content and painted after
// it, so the painting lies under the content:
//   BackgroundSlot slot;  ...content...;  slot.paint()->AddRectFilled(...);  slot.close();
// Slots nest. Close each in the window that opened it.
class BackgroundSlot {
public:
    BackgroundSlot();
    ~BackgroundSlot();
    BackgroundSlot(const BackgroundSlot&) = delete;
    BackgroundSlot& operator=(const BackgroundSlot&) = delete;
    // The list to paint the background with (call after the content).
    ImDrawList* paint();
    // Puts the background under the content; the destructor does it when not called.
    void close();

private:
    ImDrawList* list_;
    ImDrawListSplitter splitter_;
    bool open_ = true;
};

// Vertices and triangles with one texture.
struct Mesh {
    ImTextureID texture = nullptr;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
};
void add_mesh(ImDrawList* list, const Mesh& mesh);

// A nine-slice picture: texture, size and margins in image pixels.
struct FramedImage {
    ImTextureID texture = nullptr;
    ImVec2 size{1, 1};
    ImVec2 margin{0, 0};
};
// Appends the nine-slice of `image` over [min, max] to `mesh` (whose texture must be the
// image's), `scale` points per image pixel: rows and columns of margins at full size (they
// overlap when the rectangle is too small), edges and centre repeated in tiles cut at the end,
// a cut tile showing the beginning of its band.
void nine_slice_mesh(Mesh& mesh, const FramedImage& image, ImVec2 min, ImVec2 max, float scale = 2);
void paint_nine_slice(ImDrawList* list, const FramedImage& image, ImVec2 min, ImVec2 max, float scale = 2);

// Layers over and under every window.
ImDrawList* foreground();
ImDrawList* background();

void fill_rect(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 colour, float rounding = 0);
void fill_circle(ImDrawList* list, ImVec2 centre, float radius, ImU32 colour);
void fill_ellipse(ImDrawList* list, ImVec2 centre, ImVec2 radii, ImU32 colour, int segments = 48);
void stroke_ellipse(ImDrawList* list, ImVec2 centre, ImVec2 radii, ImU32 colour, float thickness, int segments = 48);

// Shaped text with its top-left at `pos`, wrapped at `wrap` (0: no wrapping); returns its
// size (the width of the widest line).
ImVec2 paint_text(ImDrawList* list, std::string_view text, ImVec2 pos, ImU32 colour, float size = 0, float wrap = 0);
ImVec2 measure_text(std::string_view text, float size = 0, float wrap = 0);

// A clickable rectangle (screen coordinates) under an id of the current window.
struct Interact {
    bool hovered = false, held = false, clicked = false;
};
Interact interact(ImVec2 min, ImVec2 max, std::string_view id);

// ---- windows

struct WindowOptions {
    ImVec2 anchor{0, 0};  // screen point the window is pinned to
    ImVec2 pivot{0, 0};   // which point of the window sits there: (0.5, 1) is its bottom centre
    bool anchored = false;
    std::optional<ImVec2> size;  // fixed size
    float max_width = 0;         // 0: none
    bool title_bar = true;
    bool frame = true;       // background and border
    bool* open = nullptr;    // with a close button that clears it
};
// Begins a window whose title (shaped) is `title` and whose identity is `id`; never
// collapsible. Pair with end_window() whatever it returns; false: nothing to draw.
bool begin_window(std::string_view title, std::string_view id, const WindowOptions& options);
void end_window();

}  // namespace engine::imgui
