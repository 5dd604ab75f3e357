// Text for immediate-mode windows, shaped with HarfBuzz and drawn from our own glyph atlas.
//
// The GUI toolkit draws text one code point at a time, which piles Thai tone marks onto upper
// vowels; text therefore goes through here: a run is itemised by script and font, shaped,
// broken into lines at the places ICU allows, and drawn as glyph quads through a draw list.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/result.hpp"

namespace window::text {

// Text laid out for drawing. Positions are logical pixels from the layout's top-left corner;
// a glyph's y is its baseline.
struct Layout {
    struct Glyph {
        std::uint32_t font = 0;
        std::uint32_t index = 0;
        float x = 0;
        float y = 0;
    };
    std::vector<Glyph> glyphs;
    float size = 0;         // font size in pixels
    float width = 0;        // widest line
    float height = 0;       // lines x line height
    float line_height = 0;
    int lines = 0;
    bool truncated = false;  // cut to fit and ended with an ellipsis
};

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Registers a TrueType/OpenType font. `data` must stay alive and unchanged while this object
    // lives (built-in font data does).
    base::Status add_font(std::string name, std::span<const std::byte> data);
    // A family: its fonts are tried in order for each character; the first one gives the line
    // metrics. Every font must have been added.
    base::Status set_family(std::string name, const std::vector<std::string>& fonts);
    bool has_family(std::string_view name) const;

    // Shapes `text` and breaks it into lines no wider than `wrap_width` (no wrapping when 0).
    // The reference stays valid until the next new_frame().
    const Layout& layout(std::string_view family, float size, std::string_view text, float wrap_width = 0);
    // One line; when wider than `max_width` it is cut at a character boundary and ends in "…".
    const Layout& layout_line(std::string_view family, float size, std::string_view text, float max_width);

    // Draws with the layout's top-left corner at `pos`. Needs the GL context (glyphs are added
    // to the atlas as they are first drawn).
    void draw(ImDrawList* list, const Layout& layout, ImVec2 pos, ImU32 colour);
    // Convenience: lay out without wrapping and draw; returns the layout's size.
    ImVec2 draw_text(ImDrawList* list, std::string_view family, float size, std::string_view text, ImVec2 pos,
                     ImU32 colour);

    // Once per frame, before drawing: drops layouts unused for a while and sets how many device
    // pixels a logical pixel has (glyphs are rasterised at that density).
    void new_frame(float pixel_scale);
    // After drawing, before the GPU renders the frame: sends new glyphs to the atlas textures.
    void upload();
    // Frees the atlas textures; call while the GL context still exists.
    void release_gpu();

    // Glyphs rasterised so far (for tests and diagnostics).
    std::size_t glyph_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace window::text
