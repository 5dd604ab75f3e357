// Layout as a table of trees and the rectangles they must give, without the ECS.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/layout.hpp"

namespace {

using namespace engine::ui;

// A tree to lay out: a node, its children and, for leaves with text, the text's one-line size
// (it wraps into lines of that height when given less width).
struct Spec {
    Spec(Node n, std::vector<Spec> k = {}, float w = -1, float h = 0)  // NOLINT: a Node is a leaf
        : node(n), kids(std::move(k)), text_w(w), text_h(h) {}
    Node node;
    std::vector<Spec> kids;
    float text_w = -1, text_h = 0;
    float scroll = 0;
};

Spec text(float w, float h) { return Spec(Node{}, {}, w, h); }

class FakeText : public Measurer {
public:
    std::vector<std::pair<float, float>> sizes;  // by item
    Size measure(std::uint32_t item, float max_width) override {
        auto [w, h] = sizes[item];
        if (max_width >= 0 && w > max_width) {
            const float lines = std::ceil(w / std::max(max_width, 1.0f));
            return {max_width, h * lines, h * 0.8f};
        }
        return {w, h, h * 0.8f};
    }
};

std::uint32_t build(LayoutTree& t, FakeText& m, const Spec& s) {
    const std::uint32_t i = t.add(&s.node, s.text_w >= 0);
    t.items[i].scroll = s.scroll;
    m.sizes.resize(i + 1);
    m.sizes[i] = {s.text_w, s.text_h};
    std::vector<std::uint32_t> kids;
    for (const auto& k : s.kids) kids.push_back(build(t, m, k));
    t.set_children(i, kids);
    return i;
}

Node sized(float w, float h) {
    Node n;
    n.width = px(w);
    n.height = px(h);
    return n;
}

struct Case {
    const char* name;
    Spec root;
    std::vector<Rect> expect;  // every item in pre-order
    Vec2 viewport{800, 600};
};

std::vector<Case> cases() {
    std::vector<Case> out;
    {  // padding, border and a percentage of the parent's content box
        Node root = sized(200, 100);
        root.padding = Edges::all(px(10));
        root.border = Edges::all(px(2));
        Node half;
        half.width = percent(50);
        half.height = px(20);
        out.push_back({"percent of the content box", {root, {{half}}}, {{0, 0, 200, 100}, {12, 12, 100, 32}}});
    }
    {  // grow shares the free space by weight; the rest keep their basis
        Node root = sized(300, 50);
        Node a = sized(50, 10), b, c;
        b.flex_grow = 1;
        c.flex_grow = 2;
        out.push_back({"flex grow",
                       {root, {{a}, {b}, {c}}},
                       {{0, 0, 300, 50}, {0, 0, 50, 10}, {50, 0, 50 + 250.0f / 3, 50}, {50 + 250.0f / 3, 0, 300, 50}}});
    }
    {  // a basis wider than the room: shrinking skips the no-shrink child
        Node root = sized(100, 20);
        Node a = sized(80, 20), b = sized(80, 20);
        a.flex_shrink = 0;
        out.push_back({"no shrink", {root, {{a}, {b}}}, {{0, 0, 100, 20}, {0, 0, 80, 20}, {80, 0, 100, 20}}});
    }
    for (auto [j, name, x0, x1] : {std::tuple{JustifyContent::Centre, "justify centre", 35.0f, 65.0f},
                                   std::tuple{JustifyContent::End, "justify end", 70.0f, 100.0f}}) {
        Node root = sized(100, 10);
        root.justify_content = j;
        root.column_gap = 10;
        out.push_back({name, {root, {{sized(10, 10)}, {sized(10, 10)}}}, {{0, 0, 100, 10}, {x0, 0, x0 + 10, 10}, {x1 - 10, 0, x1, 10}}});
    }
    {
        Node root = sized(100, 10);
        root.justify_content = JustifyContent::SpaceBetween;
        out.push_back({"space between",
                       {root, {{sized(10, 10)}, {sized(10, 10)}, {sized(10, 10)}}},
                       {{0, 0, 100, 10}, {0, 0, 10, 10}, {45, 0, 55, 10}, {90, 0, 100, 10}}});
    }
    {  // cross axis: stretch fills the line, centre centres, baseline lines up first baselines
        Node root = sized(100, 40);
        Node stretch;
        stretch.width = px(10);
        out.push_back({"align stretch", {root, {{stretch}}}, {{0, 0, 100, 40}, {0, 0, 10, 40}}});
        root.align_items = AlignItems::Centre;
        out.push_back({"align centre", {root, {{sized(10, 10)}}}, {{0, 0, 100, 40}, {0, 15, 10, 25}}});
        root.align_items = AlignItems::Baseline;
        // Baselines at 0.8 of the text heights: 16 and 8; the small text moves down 8.
        out.push_back({"align baseline", {root, {text(30, 20), text(20, 10)}}, {{0, 0, 100, 40}, {0, 0, 30, 20}, {30, 8, 50, 18}}});
    }
    {  // auto margins centre in both axes and push apart in the main axis
        Node root = sized(100, 50);
        Node c = sized(20, 10);
        c.margin = Edges::all(kAuto);
        out.push_back({"auto margins centre", {root, {{c}}}, {{0, 0, 100, 50}, {40, 20, 60, 30}}});
        Node right = sized(20, 10);
        right.margin.left = kAuto;
        out.push_back({"auto margin pushes right", {root, {{sized(10, 10)}, {right}}}, {{0, 0, 100, 50}, {0, 0, 10, 10}, {80, 0, 100, 10}}});
    }
    {  // min and max win over the size asked for
        Node root = sized(200, 10);
        Node small;
        small.width = percent(10);
        small.min_width = px(50);
        small.height = px(10);
        Node big = sized(150, 10);
        big.max_width = px(60);
        big.flex_shrink = 0;
        out.push_back({"min and max", {root, {{small}, {big}}}, {{0, 0, 200, 10}, {0, 0, 50, 10}, {50, 0, 110, 10}}});
    }
    {  // display none takes no room and its subtree is not displayed
        Node root = sized(100, 10);
        Node none = sized(30, 10);
        none.display = Display::None;
        out.push_back({"display none",
                       {root, {{sized(10, 10)}, {none, {{sized(5, 5)}}}, {sized(10, 10)}}},
                       {{0, 0, 100, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 20, 10}}});
    }
    {  // absolute: offsets from the padding box, negative ones too, both sides give the size
        Node root = sized(200, 100);
        root.border = Edges::all(px(5));
        Node corner = sized(20, 20);
        corner.position = Position::Absolute;
        corner.right = px(-10);
        corner.bottom = px(-10);
        Node band;
        band.position = Position::Absolute;
        band.left = px(10);
        band.right = px(10);
        band.bottom = px(90);
        band.height = px(4);
        Node hint;  // a centred line at the bottom, as wide as the screen
        hint.position = Position::Absolute;
        hint.width = percent(100);
        hint.bottom = px(20);
        out.push_back({"absolute offsets",
                       {root, {{corner}, {band}, {hint, {}, 40, 10}}},
                       {{0, 0, 200, 100}, {185, 85, 205, 105}, {15, 1, 185, 5}, {5, 65, 195, 75}}});
    }
    {  // relative offsets move a node after layout without moving its siblings
        Node root = sized(100, 10);
        Node moved = sized(10, 10);
        moved.left = px(-3);
        moved.top = px(4);
        out.push_back({"relative offset", {root, {{moved}, {sized(10, 10)}}}, {{0, 0, 100, 10}, {-3, 4, 7, 14}, {10, 0, 20, 10}}});
    }
    {  // a column sized by its content, nested rows stretched to its width
        Node col;
        col.direction = Direction::Column;
        col.padding = Edges::all(px(4));
        col.row_gap = 2;
        Node row_node;
        Node fixed = sized(60, 12);
        out.push_back({"column by content",
                       {col, {{fixed}, {row_node, {{sized(20, 8)}}}}},
                       {{0, 0, 68, 30}, {4, 4, 64, 16}, {4, 18, 64, 26}, {4, 18, 24, 26}}});
    }
    {  // a wrapped text in a box with a maximum width, and a short one that keeps its width
        Node bubble;
        bubble.position = Position::Absolute;
        bubble.max_width = px(220);
        bubble.padding = Edges::axes(px(6), px(3));
        out.push_back({"text wraps within max width", {bubble, {text(500, 16)}}, {{0, 0, 220, 54}, {6, 3, 214, 51}}});
        out.push_back({"short text shrinks the box", {bubble, {text(50, 16)}}, {{0, 0, 62, 22}, {6, 3, 56, 19}}});
    }
    {  // scrolling moves the children up, within the content; as in CSS, scrolled children
       // keep their height only when they do not shrink
        Node scroll = sized(100, 50);
        scroll.direction = Direction::Column;
        scroll.overflow = Overflow::ScrollY;
        Node item = sized(100, 60);
        item.flex_shrink = 0;
        Spec s{scroll, {{item}, {item}}};
        s.scroll = 30;
        out.push_back({"scrolled", s, {{0, 0, 100, 50}, {0, -30, 100, 30}, {0, 30, 100, 90}}});
        s.scroll = 500;
        out.push_back({"scroll kept within the content", s, {{0, 0, 100, 50}, {0, -70, 100, -10}, {0, -10, 100, 50}}});
    }
    {  // grid: fixed columns, rows as tall as their tallest cell, cells stretched
        Node grid;
        grid.display = Display::Grid;
        grid.grid_columns = 3;
        grid.width = px(104);
        grid.column_gap = 4;
        grid.row_gap = 2;
        Node cell;
        cell.height = px(10);
        Node tall;
        tall.height = px(20);
        out.push_back({"grid",
                       {grid, {{cell}, {tall}, {cell}, {cell}}},
                       {{0, 0, 104, 32}, {0, 0, 32, 10}, {36, 0, 68, 20}, {72, 0, 104, 10}, {0, 22, 32, 32}}});
    }
    return out;
}

TEST(Layout, TreesGiveTheirRectangles) {
    for (const auto& c : cases()) {
        LayoutTree t;
        FakeText m;
        t.roots.push_back(build(t, m, c.root));
        compute_layout(t, c.viewport, &m);
        ASSERT_EQ(t.items.size(), c.expect.size()) << c.name;
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            const Rect& r = t.items[i].rect;
            const Rect& e = c.expect[i];
            EXPECT_NEAR(r.x0, e.x0, 0.01) << c.name << " item " << i;
            EXPECT_NEAR(r.y0, e.y0, 0.01) << c.name << " item " << i;
            EXPECT_NEAR(r.x1, e.x1, 0.01) << c.name << " item " << i;
            EXPECT_NEAR(r.y1, e.y1, 0.01) << c.name << " item " << i;
        }
    }
}

TEST(Layout, NodesUnderADisplayNoneNodeAreNotDisplayedAndScrollIsReported) {
    Node root = sized(100, 50), none, scroll = sized(100, 20), tall = sized(10, 45);
    tall.flex_shrink = 0;
    none.display = Display::None;
    scroll.overflow = Overflow::ScrollY;
    scroll.direction = Direction::Column;
    Spec s{root, {{none, {{sized(5, 5)}}}, {scroll, {{tall}}}}};
    s.kids[1].scroll = 100;
    LayoutTree t;
    FakeText m;
    t.roots.push_back(build(t, m, s));
    compute_layout(t, {800, 600}, &m);
    EXPECT_TRUE(t.items[0].displayed);
    EXPECT_FALSE(t.items[1].displayed);
    EXPECT_FALSE(t.items[2].displayed);
    EXPECT_FLOAT_EQ(t.items[3].content_height, 45);
    EXPECT_FLOAT_EQ(t.items[3].applied_scroll, 25);
}

}  // namespace
