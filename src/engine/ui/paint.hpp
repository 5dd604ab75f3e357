// Drawing the retained UI: paint_ui walks the displayed nodes in drawing order and hands each
// one's shadow, background, border, image and text to a Painter. The painter here draws into a
// Dear ImGui draw list (the background list puts the UI above the world and below the
// immediate-mode windows); another renderer only needs another Painter.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include <imgui.h>

#include "engine/world.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// Everything in screen coordinates (logical pixels).
class Painter {
public:
    virtual ~Painter() = default;
    virtual void push_clip(const Rect& clip) = 0;
    virtual void pop_clip() = 0;
    virtual void fill(const Rect& r, Colour c, float radius) = 0;
    virtual void border(const Rect& outer, const Insets& widths, Colour c, float radius) = 0;
    // A soft shadow: the rectangle (already offset and spread) blurred over `blur` pixels.
    virtual void shadow(const Rect& r, Colour c, float radius, float blur) = 0;
    virtual void image(void* texture, const Rect& r, Vec2 uv0, Vec2 uv1, Colour tint) = 0;
    // A laid-out paragraph with its top-left at `pos`, drawn `scale` times its size.
    virtual void text(const window::text::Layout& layout, Vec2 pos, float scale, std::span<const Colour> span_colours) = 0;
};

// One tile of a nine-slice: where it goes and which image pixels it shows.
struct SliceTile {
    Rect dst;
    Rect src;
};
// The tiles of a nine-slice over `dst` (the picture's part `src` of the image), `scale`
// screen pixels per layout pixel. Corners keep their size up to max_corner_scale (less when the
// rectangle is too small for two of them); edges and centre repeat in tiles of stretch_value
// times their image size, the last tile of a run cut short together with its image part.
std::vector<SliceTile> nine_slice(const Rect& dst, const Rect& src, const NineSlice& slice, float scale);

void paint_ui(World& world, Painter& painter);
// The same walk, each node handed to the painter `painter_for` chooses for it (by its window layer,
// so every window of the shared order paints into its own place in that order).
void paint_ui(World& world, const std::function<Painter&(const ComputedNode&)>& painter_for);

class DrawListPainter final : public Painter {
public:
    DrawListPainter(ImDrawList* list, window::text::Fonts& fonts) : list_(list), fonts_(fonts) {}
    void push_clip(const Rect& clip) override;
    void pop_clip() override;
    void fill(const Rect& r, Colour c, float radius) override;
    void border(const Rect& outer, const Insets& widths, Colour c, float radius) override;
    void shadow(const Rect& r, Colour c, float radius, float blur) override;
    void image(void* texture, const Rect& r, Vec2 uv0, Vec2 uv1, Colour tint) override;
    void text(const window::text::Layout& layout, Vec2 pos, float scale, std::span<const Colour> span_colours) override;

private:
    ImDrawList* list_;
    window::text::Fonts& fonts_;
    std::vector<window::text::Quad> quads_;
};

}  // namespace engine::ui
