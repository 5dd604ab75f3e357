// The one text path of the launcher and the engine, shaped with HarfBuzz and drawn from our own
// glyph atlas.
//
// The GUI toolkit draws text one code point at a time, which piles Thai tone marks onto upper
// vowels; text therefore goes through here: a run is itemised by script and font, shaped,
// broken into lines at the places ICU allows, and drawn as glyph quads through a draw list
// (or handed out as quads for another renderer). Spans give parts of one paragraph their own
// colours; the caret helpers keep an editing caret on grapheme-cluster boundaries.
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

enum class Align : std::uint8_t { Left, Centre };

// How a paragraph is laid out.
struct Style {
    float size = 16;          // font size in pixels
    float line_height = 0;    // distance between baselines; 0: the font's own
    float wrap_width = 0;     // lines break at allowed places to fit; 0: only at line breaks
    Align align = Align::Left;  // lines are aligned within the widest line
    bool operator==(const Style&) const = default;
};

// Text laid out for drawing. Positions are logical pixels from the layout's top-left corner;
// a glyph's y is its baseline.
struct Layout {
    struct Glyph {
        std::uint32_t font = 0;
        std::uint32_t index = 0;
        float x = 0;
        float y = 0;
        std::uint32_t cluster = 0;  // byte offset of the text the glyph belongs to
        std::uint32_t span = 0;     // which span of the paragraph it came from
        float pen = 0;              // pen position before the glyph (x without mark offsets)
        float advance = 0;
    };
    // One line: the bytes [begin, end) it shows (trailing white space included, a line break
    // excluded) and its glyphs [first_glyph, end_glyph).
    struct Row {
        std::uint32_t begin = 0, end = 0;
        std::uint32_t first_glyph = 0, end_glyph = 0;
        float x = 0, width = 0, top = 0;
    };
    std::vector<Glyph> glyphs;
    std::vector<Row> rows;
    float size = 0;         // font size in pixels
    float width = 0;        // widest line
    float height = 0;       // lines x line height
    float line_height = 0;
    float ascent = 0;       // from a line's top to its baseline
    int lines = 0;
    bool truncated = false;  // cut to fit and ended with an ellipsis
};

// One glyph picture to draw: screen corners, atlas texture and its coordinates.
struct Quad {
    void* texture = nullptr;
    ImVec2 p0, p1, uv0, uv1;
    std::uint32_t span = 0;
};

// Byte offsets where an editing caret may stand: the grapheme-cluster boundaries of `text`,
// from 0 to its size. Malformed bytes count as one cluster each.
std::vector<std::uint32_t> caret_stops(std::string_view text);
// The caret's x for a byte offset (a caret stop) and the row it is on.
struct Caret {
    float x = 0;
    int row = 0;
};
Caret caret_at(const Layout& layout, std::uint32_t offset);
// The caret stop nearest to a point of the layout (in layout coordinates).
std::uint32_t hit_caret(const Layout& layout, std::span<const std::uint32_t> stops, ImVec2 point);

// Kanit Regular, built into the program: the face that draws Thai and English when no font file
// can be used. The bytes live as long as the program.
std::span<const std::byte> builtin_font();
// Whether `data` is a whole TrueType/OpenType font: a known header and every table it lists lying
// inside the data (a file cut short still opens, but then draws nothing). The error says what is
// wrong with it.
[[nodiscard]] base::Status check_font(std::span<const std::byte> data);

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Registers a TrueType/OpenType font that passes check_font. `data` must stay alive and
    // unchanged while this object lives (built-in font data does).
    base::Status add_font(std::string name, std::span<const std::byte> data);
    // A family: its fonts are tried in order for each character; the first one gives the line
    // metrics. Every font must have been added.
    base::Status set_family(std::string name, const std::vector<std::string>& fonts);
    bool has_family(std::string_view name) const;

    // Shapes `text` and breaks it into lines no wider than `wrap_width` (no wrapping when 0).
    // The reference stays valid until the next new_frame().
    const Layout& layout(std::string_view family, float size, std::string_view text, float wrap_width = 0);
    // A paragraph of several spans in one style; glyphs carry the index of their span.
    const Layout& layout(std::string_view family, const Style& style, std::span<const std::string_view> spans);
    const Layout& layout(std::string_view family, const Style& style, std::string_view text);
    // One line; when wider than `max_width` it is cut at a character boundary and ends in "…".
    const Layout& layout_line(std::string_view family, float size, std::string_view text, float max_width);

    // Draws with the layout's top-left corner at `pos`. Needs the GL context (glyphs are added
    // to the atlas as they are first drawn).
    void draw(ImDrawList* list, const Layout& layout, ImVec2 pos, ImU32 colour);
    // Spans drawn in their own colours (the last colour for spans beyond the list).
    void draw(ImDrawList* list, const Layout& layout, ImVec2 pos, std::span<const ImU32> span_colours);
    // The glyph quads of a layout placed at `pos`, appended to `out`, for another renderer.
    // Like draw, it adds glyphs to the atlas as they are first needed.
    void quads(const Layout& layout, ImVec2 pos, std::vector<Quad>& out);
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
