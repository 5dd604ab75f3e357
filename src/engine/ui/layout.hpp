// Layout of a UI tree as plain data: a flexbox subset and a fixed-column grid. The UI plugin
// fills a LayoutTree from the world; tests fill one by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/node.hpp"

namespace engine::ui {

// Sizes leaves with content (text): the size for a width limit (< 0: no limit) and the
// distance from the content's top to its first baseline.
class Measurer {
public:
    virtual ~Measurer() = default;
    struct Size {
        float width = 0, height = 0, baseline = 0;
    };
    virtual Size measure(std::uint32_t item, float max_width) = 0;
};

struct LayoutItem {
    const Node* node = nullptr;
    std::uint32_t first_child = 0, child_count = 0;  // into LayoutTree::children
    bool measured = false;                           // content sized by the Measurer
    float scroll = 0;                                // wanted scroll position (ScrollY only)

    // Results: the border box in viewport coordinates, the resolved edges, the height of the
    // children and the scroll position within it.
    Rect rect;
    Insets border, padding;
    float content_height = 0;
    float applied_scroll = 0;
    bool displayed = false;  // false under a Display::None node

    // Working state of one computation.
    float x = 0, y = 0, w = 0, h = 0, baseline = 0;
    struct Memo {
        float args[5]{};
        float w = 0, h = 0, baseline = 0;
        bool valid = false;
    } memo;
};

struct LayoutTree {
    std::vector<LayoutItem> items;
    std::vector<std::uint32_t> children;
    std::vector<std::uint32_t> roots;  // laid out in the viewport, in order

    // Adds an item; its children are given with set_children.
    std::uint32_t add(const Node* node, bool measured = false);
    void set_children(std::uint32_t parent, const std::vector<std::uint32_t>& kids);
};

// Lays out every root in a viewport of the given size (logical pixels).
void compute_layout(LayoutTree& tree, Vec2 viewport, Measurer* measurer);

}  // namespace engine::ui
