// The retained UI's components: a node's layout style and what layout computed for it, its
// looks (colours, border radius, shadow, images, nine-slices), text, z-order, visibility, the
// scale transform, and the pointer's state over it.
//
// Sections: values and geometry; layout style; computed results; looks; images; text;
// pointer state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "window/text.hpp"

namespace engine::ui {

// ---- values and geometry

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

// An axis-aligned rectangle from its top-left (x0, y0) to its bottom-right (x1, y1).
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool contains(Vec2 p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    Rect intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

// A length: automatic, logical pixels, or a percentage of the parent's content box (widths,
// left, right and margins of the width; heights, top and bottom of the height).
struct Val {
    enum class Unit : std::uint8_t { Auto, Px, Percent };
    Unit unit = Unit::Auto;
    float value = 0;
    bool is_auto() const { return unit == Unit::Auto; }
    bool operator==(const Val&) const = default;
};
inline constexpr Val kAuto{};
constexpr Val px(float v) { return {Val::Unit::Px, v}; }
constexpr Val percent(float v) { return {Val::Unit::Percent, v}; }

struct Edges {
    Val left = px(0), right = px(0), top = px(0), bottom = px(0);
    static constexpr Edges all(Val v) { return {v, v, v, v}; }
    static constexpr Edges axes(Val horizontal, Val vertical) { return {horizontal, horizontal, vertical, vertical}; }
    bool operator==(const Edges&) const = default;
};

// Resolved edges in logical pixels.
struct Insets {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
};

// Straight-alpha sRGB, each channel 0 to 1.
struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Colour&) const = default;
    static constexpr Colour srgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
    static constexpr Colour transparent() { return {0, 0, 0, 0}; }
    // From linear light (the renderer's working space) to sRGB.
    static Colour linear(float r, float g, float b, float a = 1);
    Colour with_alpha(float alpha) const { return {r, g, b, alpha}; }
    std::uint32_t to_rgba8() const;  // ImGui's packing: R in the low byte
};

// ---- layout style

enum class Display : std::uint8_t { Flex, Grid, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class Direction : std::uint8_t { Row, Column };
enum class AlignItems : std::uint8_t { Stretch, Start, Centre, End, Baseline };
enum class JustifyContent : std::uint8_t { Start, Centre, End, SpaceBetween };
enum class Overflow : std::uint8_t { Visible, Clip, ScrollY };

// A node of the tree, laid out as a flexbox subset (or a grid with a fixed number of columns
// and rows as tall as their tallest cell). Children are the engine's Children, in order.
struct Node {
    Display display = Display::Flex;
    Position position = Position::Relative;
    // Offsets: absolute nodes are placed inside the parent's padding box by them; relative ones
    // are moved by them after layout. Negative values are allowed.
    Val left = kAuto, right = kAuto, top = kAuto, bottom = kAuto;
    Val width = kAuto, height = kAuto;  // auto height is the content's height
    Val min_width = kAuto, min_height = kAuto, max_width = kAuto, max_height = kAuto;
    Edges margin;  // auto margins take free space (centring in both axes)
    Edges padding;
    Edges border;  // widths; colours come from BorderColour
    Direction direction = Direction::Row;
    float row_gap = 0, column_gap = 0;
    AlignItems align_items = AlignItems::Stretch;
    JustifyContent justify_content = JustifyContent::Start;
    float flex_grow = 0;
    float flex_shrink = 1;  // 0: never smaller than its basis
    Val flex_basis = kAuto;
    Overflow overflow = Overflow::Visible;
    int grid_columns = 1;  // Display::Grid only
    bool operator==(const Node&) const = default;
};

// Vertical scroll of a node with Overflow::ScrollY, in logical pixels; kept within the content.
struct ScrollPosition {
    float y = 0;
    bool operator==(const ScrollPosition&) const = default;
};

// ---- computed results (written by the UI's systems; read them, do not write them)

struct ComputedNode {
    Rect rect;             // border box, logical pixels from the viewport's top-left, before transforms
    Insets border, padding;
    float content_height = 0;  // height of the children, for scrolling
    float scroll = 0;          // the scroll position in force
    Rect clip{-1e9f, -1e9f, 1e9f, 1e9f};  // where the node may draw and be hit, after ancestors' clips
    // Screen position = offset + scale * layout position (scale transforms of the node and
    // its ancestors, times the global UI scale).
    float scale = 1;
    Vec2 offset;
    std::uint32_t stack = 0;  // drawing order, later on top
    bool visible = false;     // displayed and not hidden by itself or an ancestor
    Entity camera;            // its root's UiTargetCamera; none: the default UI camera
    Entity window;            // the nearest WindowLayer at or above it; none: a HUD node
    bool overlay = false;     // at or under an OverlayLayer: drawn over every window
    Vec2 size() const { return {rect.width(), rect.height()}; }
    Rect screen_rect() const {
        return {offset.x + scale * rect.x0, offset.y + scale * rect.y0, offset.x + scale * rect.x1,
                offset.y + scale * rect.y1};
    }
    bool operator==(const ComputedNode&) const = default;
};

// ---- looks

enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

// Puts a node and its subtree in a stacking layer of its own: higher draws later and is picked
// first, whatever the tree order. Nodes without one follow their parent's layer.
struct GlobalZIndex {
    int value = 0;
    bool operator==(const GlobalZIndex&) const = default;
};

// Makes the node and its subtree one window of the screen's shared window order: it is drawn in
// the immediate-mode windows' order (in front of the windows opened or clicked before it, behind
// later ones), takes the pointer only while it is the front-most window under it, and is kept
// inside the viewport (moved in, then scaled down about its centre when it does not fit, so its
// title is never off screen). `name` identifies it in that order and must be unique and stable.
// Nodes under no window layer are the HUD: drawn under every window.
struct WindowLayer {
    std::string name;
    float margin = 4;  // logical pixels kept free between the window and the viewport's edges
    // Logical pixels along the viewport's bottom the window leaves free besides the margin (the
    // bar of quick slots a bag drags onto), drawn smaller to fit above them.
    float keep_bottom = 0;
    bool operator==(const WindowLayer&) const = default;
};
// The node and its subtree draw over every window (tooltips, a dragged item); they take no pointer.
struct OverlayLayer {};

struct BackgroundColour {
    Colour colour;
    bool operator==(const BackgroundColour&) const = default;
};
struct BorderColour {
    Colour colour;
    bool operator==(const BorderColour&) const = default;
};
// Corner radius in logical pixels; a radius of half the size gives a round button.
struct BorderRadius {
    float radius = 0;
    bool operator==(const BorderRadius&) const = default;
};
struct BoxShadow {
    Colour colour = Colour::srgb(0, 0, 0, 0.5f);
    Vec2 offset;
    float spread = 0;
    float blur = 0;
    bool operator==(const BoxShadow&) const = default;
};
// Draws the subtree scaled about the node's centre without changing layout; hit-testing
// follows what is drawn.
struct UiTransform {
    float scale = 1;
    bool operator==(const UiTransform&) const = default;
};
// Neither blocks the pointer nor takes hover or clicks (texts and pictures inside buttons).
struct IgnorePicking {};

// Resource: logical pixels per interface unit, for the whole tree.
struct UiScale {
    float scale = 1;
};

// ---- images

// A picture the renderer can draw: its texture id and size in pixels.
struct TextureRef {
    void* id = nullptr;
    float width = 1, height = 1;
    bool operator==(const TextureRef&) const = default;
};

// A nine-slice: insets in image pixels; corners scaled at most `max_corner_scale`; edges and
// centre repeated in tiles `stretch_value` times their image size (a tile may be cut at the end).
struct NineSlice {
    Insets border;
    float stretch_value = 2;
    float max_corner_scale = 2;
    bool operator==(const NineSlice&) const = default;
};

struct UiImage {
    TextureRef texture;
    Colour tint;  // white: the picture as it is
    bool has_rect = false;
    Rect rect;  // sub-rectangle in image pixels when has_rect
    // A grid atlas: the cell `atlas_index` of `atlas_columns` x `atlas_rows` equal cells.
    int atlas_columns = 0, atlas_rows = 0;
    int atlas_index = 0;
    bool sliced = false;
    NineSlice slice;
    bool operator==(const UiImage&) const = default;
    // The part of the texture shown, in image pixels.
    Rect source() const;
};

// ---- text

// A family registered with the text module; empty means the interface's default font.
struct TextFont {
    std::string family;
    float size = 16;
    float line_height = 0;  // 0: the font's own
    bool operator==(const TextFont&) const = default;
};
enum class Justify : std::uint8_t { Left, Centre };
enum class LineBreak : std::uint8_t { WordBoundary, NoWrap };
struct TextLayout {
    Justify justify = Justify::Left;
    LineBreak linebreak = LineBreak::WordBoundary;
    bool operator==(const TextLayout&) const = default;
};
struct TextColour {
    Colour colour;
    bool operator==(const TextColour&) const = default;
};
struct TextShadow {
    Vec2 offset{4, 4};
    Colour colour = Colour::srgb(0, 0, 0, 0.75f);
    bool operator==(const TextShadow&) const = default;
};
// The node's text; line feeds break lines.
struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
};
// More text after Text in the same paragraph, each part in its own colour.
struct TextSpan {
    std::string value;
    Colour colour;
    bool operator==(const TextSpan&) const = default;
};
struct TextSpans {
    std::vector<TextSpan> spans;
    bool operator==(const TextSpans&) const = default;
};
// Resource: the family texts without a TextFont family use. Replacing it lays out every text
// again; so does re-registering the family under the same name (call mark_fonts_changed()).
struct DefaultFont {
    std::string family = "ui";
    std::uint32_t generation = 0;
    void mark_fonts_changed() { ++generation; }
};
// Computed: the text as laid out for the node's width.
struct ComputedText {
    window::text::Layout layout;
    bool operator==(const ComputedText&) const = delete;
};

// ---- pointer state

// On nodes that act as buttons: where the pointer is with them. Changes only when it changes,
// so a Changed<Interaction> query sees presses, and `== Pressed` after a change is "became
// pressed this frame".
enum class Interaction : std::uint8_t { None, Hovered, Pressed };

// The pointer relative to the node: (0, 0) top-left to (1, 1) bottom-right of what is drawn,
// and whether it is over the node (inside its clip, whatever lies above it).
struct RelativeCursorPosition {
    Vec2 normalized;
    bool over = false;
    bool operator==(const RelativeCursorPosition&) const = default;
};

}  // namespace engine::ui
