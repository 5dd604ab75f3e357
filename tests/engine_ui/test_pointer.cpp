// Picking and pointer events: the plain state machine, then the plugin in a stepped app.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/input.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace engine;
using namespace engine::ui;
using engine::ui::Rect;  // the interface's, not the scene's
using engine::ui::Vec2;

std::string name(const PointerEvent& e) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PointerOver>) return "over";
            if constexpr (std::is_same_v<T, PointerOut>) return "out";
            if constexpr (std::is_same_v<T, Click>) return "click";
            if constexpr (std::is_same_v<T, DragStart>) return "drag-start";
            if constexpr (std::is_same_v<T, Drag>) return "drag";
            if constexpr (std::is_same_v<T, DragDrop>) return "drop";
            return "drag-end";
        },
        e);
}

TEST(Picking, TopMostPickableTargetInsideItsClipWins) {
    const Entity a(1, 0), b(2, 0), c(3, 0);
    const Rect all{-1e9f, -1e9f, 1e9f, 1e9f};
    std::vector<PickTarget> t{{a, {0, 0, 100, 100}, all, 0, true},
                              {b, {50, 50, 150, 150}, all, 2, true},
                              {c, {0, 0, 200, 200}, all, 5, false}};
    EXPECT_EQ(pick(t, {60, 60}), b);        // above a
    EXPECT_EQ(pick(t, {10, 10}), a);        // c ignores picking and does not block
    EXPECT_EQ(pick(t, {180, 180}), Entity());
    t[1].clip = {0, 0, 55, 55};             // b clipped by a scroll area
    EXPECT_EQ(pick(t, {60, 60}), a);
}

TEST(PointerMachine, PressDragReleaseOverTwoNodes) {
    const Entity a(1, 0), b(2, 0);
    PointerMachine m;
    std::vector<TargetedEvent> ev;
    auto step = [&](Entity over, Vec2 p, bool down) {
        ev.clear();
        m.update(over, p, {down, false, false}, ev);
        std::vector<std::string> out;
        for (const auto& e : ev) out.push_back(name(e.event) + (e.target == a ? " a" : e.target == b ? " b" : " ?"));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(step(a, {10, 10}, false), (V{"over a"}));
    EXPECT_EQ(step(a, {10, 10}, true), V{});
    EXPECT_EQ(step(a, {14, 10}, true), (V{"drag-start a", "drag a"}));
    EXPECT_EQ(step(b, {60, 10}, true), (V{"out a", "over b", "drag a"}));  // hover keeps working while dragging
    EXPECT_EQ(step(b, {60, 10}, false), (V{"drop b", "drag-end a"}));      // released elsewhere: no click
    const auto& drop = std::get<DragDrop>(ev[0].event);
    EXPECT_EQ(drop.dropped, a);
    EXPECT_FLOAT_EQ(std::get<DragEnd>(ev[1].event).distance.x, 50);

    // Released over the node pressed: the click first, then the drop, then the end.
    EXPECT_EQ(step(b, {60, 10}, true), V{});
    EXPECT_EQ(step(b, {61, 12}, true), (V{"drag-start b", "drag b"}));
    EXPECT_EQ(step(b, {61, 12}, false), (V{"click b", "drop b", "drag-end b"}));
    // A press and release without moving is only a click.
    EXPECT_EQ(step(b, {61, 12}, true), V{});
    EXPECT_EQ(step(b, {61, 12}, false), (V{"click b"}));
    // Pressed on nothing: no events for the press at all.
    EXPECT_EQ(step(Entity(), {500, 500}, true), (V{"out b"}));
    EXPECT_EQ(step(a, {10, 10}, false), (V{"over a"}));
}

// A screen with a panel holding two buttons, each with a label that ignores picking, and a
// popup on a higher layer.
class UiApp : public ::testing::Test {
protected:
    App app;
    World& w = app.world();
    Entity panel, left, right, label, popup;
    std::vector<std::string> log;

    static Node box(float x, float y, float wd, float h) {
        Node n;
        n.position = Position::Absolute;
        n.left = px(x);
        n.top = px(y);
        n.width = px(wd);
        n.height = px(h);
        return n;
    }

    void SetUp() override {
        app.add_plugins(UiPlugin{});
        w.insert_resource(UiViewport{{400, 300}});
        panel = w.spawn(box(0, 0, 200, 100), RelativeCursorPosition{});
        left = w.spawn(box(10, 10, 80, 40), Interaction::None);
        right = w.spawn(box(110, 10, 80, 40), Interaction::None, UiTransform{0.5f});
        label = w.spawn(box(0, 0, 80, 40), IgnorePicking{});
        popup = w.spawn(box(150, 0, 100, 100), GlobalZIndex{5}, Interaction::None);
        w.add_child(panel, left);
        w.add_child(panel, right);
        w.add_child(left, label);
        // Every pointer event bubbles up to the panel.
        w.observe(panel, [this](Trigger<Click> t) { log.push_back("click@" + who(t.target()) + " from " + who(t.original_target())); });
        w.observe(panel, [this](Trigger<DragDrop> t) { log.push_back("drop on " + who(t.original_target())); });
        w.observe(panel, [this](Trigger<DragEnd> t) { log.push_back("end " + who(t.original_target())); });
        w.observe(panel, [this](Trigger<PointerOver> t) { log.push_back("over " + who(t.original_target())); });
        app.update();
    }

    std::string who(Entity e) const {
        return e == panel ? "panel" : e == left ? "left" : e == right ? "right" : e == label ? "label" : "other";
    }

    void pointer(float x, float y, bool down) {
        w.insert_resource(PointerInput{{x, y}, true, {down, false, false}});
        app.update();
    }
};

TEST_F(UiApp, InteractionFollowsTheTopMostNodeAndItsButtonAncestor) {
    pointer(20, 20, false);  // over the label, which passes the pointer to its button
    EXPECT_EQ(*w.get<Interaction>(left), Interaction::Hovered);
    EXPECT_EQ(w.resource<UiFrame>().hovered, left);
    EXPECT_TRUE(w.get<RelativeCursorPosition>(panel)->over);
    EXPECT_FLOAT_EQ(w.get<RelativeCursorPosition>(panel)->normalized.x, 0.1f);
    pointer(20, 20, true);
    EXPECT_EQ(*w.get<Interaction>(left), Interaction::Pressed);
    pointer(20, 20, false);
    EXPECT_EQ(*w.get<Interaction>(left), Interaction::Hovered);
    EXPECT_EQ(log, (std::vector<std::string>{"over left", "click@panel from left"}));

    // The popup's layer is above the panel although it was spawned later and is a root.
    pointer(160, 20, false);
    EXPECT_EQ(*w.get<Interaction>(popup), Interaction::Hovered);
    EXPECT_EQ(*w.get<Interaction>(left), Interaction::None);
}

TEST_F(UiApp, TheInterfaceHasThePointerOverButtonsAndPanelsAndWhileAPressOnThemIsHeld) {
    w.insert_resource(engine::InterfaceFocus{});
    struct Step {
        const char* what;
        float x, y;
        bool down;
        bool interface_has_it;
    };
    const std::vector<Step> steps = {
        {"over a button's label", 20, 20, false, true},
        {"over a panel between its buttons", 100, 80, false, true},
        {"over a button outside every panel", 240, 90, false, true},
        {"over nothing", 300, 250, false, false},
        {"pressing on nothing", 300, 250, true, false},
        {"released", 300, 250, false, false},
        {"pressing a button", 20, 20, true, true},
        {"dragging off it, still held", 300, 250, true, true},
        {"released off it", 300, 250, false, false},
    };
    for (const Step& s : steps) {
        pointer(s.x, s.y, s.down);
        EXPECT_EQ(w.resource<engine::InterfaceFocus>().ui_pointer, s.interface_has_it) << s.what;
        EXPECT_EQ(w.resource<engine::InterfaceFocus>().pointer(), s.interface_has_it) << s.what;
    }
}

TEST_F(UiApp, TheScaleTransformMovesWhatIsHitAndHiddenNodesAreNeverPicked) {
    // The right button is drawn at half size about its centre (150, 30): 130..170 x 20..40.
    pointer(115, 15, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, panel);
    pointer(135, 25, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, right);
    // Looks change in PostUpdate; picking sees them from the next frame on.
    w.insert(panel, Visibility::Hidden);
    app.update();
    pointer(136, 25, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, Entity());  // hidden with its parent, not picked
    EXPECT_FALSE(w.get<RelativeCursorPosition>(panel)->over);
    w.insert(right, Visibility::Visible);  // a child may show itself under a hidden parent
    app.update();
    pointer(137, 25, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, right);
    // Taking the scale away is a change too: the button is hit at its full size again.
    w.remove<UiTransform>(right);
    w.remove<Visibility>(panel);
    app.update();
    pointer(115, 15, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, right);
}

TEST_F(UiApp, ADragFromOneButtonToAnotherDropsThereAndEndsOnTheFirst) {
    pointer(20, 20, false);
    pointer(20, 20, true);
    pointer(40, 20, true);
    pointer(140, 30, true);
    pointer(140, 30, false);
    EXPECT_EQ(log, (std::vector<std::string>{"over left", "over right", "drop on right", "end left"}));
    EXPECT_EQ(*w.get<Interaction>(right), Interaction::Hovered);
}

TEST_F(UiApp, LayoutRunsOnlyWhenSomethingChanged) {
    const auto* cn = w.get<ComputedNode>(left);
    ASSERT_NE(cn, nullptr);
    EXPECT_EQ(cn->rect, (Rect{10, 10, 90, 50}));
    // Moving a node is seen in the next frame; a frame without changes leaves results alone.
    w.get_mut<Node>(left)->left = px(30);
    app.update();
    EXPECT_EQ(w.get<ComputedNode>(left)->rect, (Rect{30, 10, 110, 50}));
    auto* state = w.get<ComputedNode>(label);
    EXPECT_EQ(state->rect, (Rect{30, 10, 110, 50}));
    w.insert_resource(UiViewport{{400, 300}});  // same size: nothing to do
    app.update();
    EXPECT_EQ(w.get<ComputedNode>(left)->rect, (Rect{30, 10, 110, 50}));
}

TEST_F(UiApp, ChildOrderDecidesPlacesAndOverlap) {
    // A row of two cells; moving the second to the front swaps their places.
    Node row = box(0, 200, 200, 20);
    const Entity r = w.spawn(row);
    const Entity a = w.spawn(box(0, 0, 0, 0)), b = w.spawn(box(0, 0, 0, 0));
    for (Entity e : {a, b}) {
        Node cell;
        cell.width = px(50);
        w.insert(e, cell);
        w.add_child(r, e);
    }
    app.update();
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(b)->rect.x0, 50);
    ASSERT_TRUE(w.insert_child(r, 0, b));
    app.update();
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(b)->rect.x0, 0);
    EXPECT_FLOAT_EQ(w.get<ComputedNode>(a)->rect.x0, 50);
    // Among overlapping siblings the later one is on top, so reordering changes what is hit.
    const Entity back = w.spawn(box(300, 200, 40, 40), Interaction::None);
    const Entity front = w.spawn(box(300, 200, 40, 40), Interaction::None);
    w.add_child(panel, back);
    w.add_child(panel, front);
    app.update();
    pointer(310, 210, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, front);
    const std::vector<Entity> order{left, right, front, back};
    ASSERT_TRUE(w.reorder_children(panel, order));
    app.update();
    pointer(311, 210, false);
    EXPECT_EQ(w.resource<UiFrame>().hovered, back);
}

}  // namespace
