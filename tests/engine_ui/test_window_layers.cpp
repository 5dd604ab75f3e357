// Retained windows in the shared window order: kept inside the viewport, and picked only while
// they are the front-most window under the pointer.
#include <gtest/gtest.h>

#include "engine/ui/ui.hpp"

namespace {

using namespace engine;
using namespace engine::ui;
using engine::ui::Rect;

Node box(float x, float y, float w, float h) {
    Node n;
    n.position = Position::Absolute;
    n.left = px(x);
    n.top = px(y);
    n.width = px(w);
    n.height = px(h);
    return n;
}

class Layers : public ::testing::Test {
protected:
    App app;
    World& w = app.world();
    void SetUp() override {
        app.add_plugins(UiPlugin{});
        w.insert_resource(UiViewport{{800, 500}});
    }
    Rect rect_of(Entity e) { return w.get<ComputedNode>(e)->screen_rect(); }
};

TEST_F(Layers, AWindowIsMovedAndScaledIntoTheViewportWithItsContent) {
    struct Case {
        const char* what;
        Node node;
        float scale;
        Rect want;
        float keep_bottom = 0;
    };
    const Case cases[] = {
        {"inside stays", box(100, 100, 200, 100), 1, {100, 100, 300, 200}},
        {"above the top comes down", box(100, -60, 200, 100), 1, {100, 4, 300, 104}},
        {"past the right comes left", box(700, 100, 200, 100), 1, {596, 100, 796, 200}},
        // 630 tall in a 500 room: scaled by 492/630 about its centre (250), then moved in.
        {"too tall is scaled to fit", box(100, -65, 200, 630), 492.0f / 630, {0, 4, 0, 496}},
        // 80 kept along the bottom: a 412 room, the window scaled by 412/630 and moved in above it.
        {"a band kept free along the bottom", box(100, -65, 200, 630), 412.0f / 630, {0, 4, 0, 416}, 80},
        {"one that fits moves up out of the band", box(100, 350, 200, 100), 1, {100, 316, 300, 416}, 80},
        {"a band that leaves no room is not kept", box(100, 100, 200, 100), 1, {100, 100, 300, 200}, 600},
    };
    for (const Case& c : cases) {
        const Entity win = w.spawn(c.node, WindowLayer{"w", 4, c.keep_bottom});
        const Entity child = w.spawn(box(0, 0, 20, 20));
        w.add_child(win, child);
        update_layout(w);
        const Rect r = rect_of(win);
        EXPECT_NEAR(r.y0, c.want.y0, 0.01f) << c.what;
        EXPECT_NEAR(r.y1, c.want.y1, 0.01f) << c.what;
        if (c.want.x1 > 0) {
            EXPECT_NEAR(r.x0, c.want.x0, 0.01f) << c.what;
            EXPECT_NEAR(r.x1, c.want.x1, 0.01f) << c.what;
        }
        EXPECT_NEAR(w.get<ComputedNode>(win)->scale, c.scale, 1e-4f) << c.what;
        // The content moves with its window.
        EXPECT_NEAR(rect_of(child).x0, r.x0, 0.01f) << c.what;
        EXPECT_NEAR(rect_of(child).y0, r.y0, 0.01f) << c.what;
        EXPECT_EQ(w.get<ComputedNode>(child)->window, win) << c.what;
        w.despawn(win);
    }
}

TEST_F(Layers, ThePointerPicksOnlyInTheWindowInFrontOfItOrTheHudWhereNoWindowIs) {
    // Two overlapping windows, the second on a higher stacking layer, and a HUD button under both.
    const Entity hud = w.spawn(box(0, 0, 800, 500), Interaction::None);
    const Entity back = w.spawn(box(100, 100, 300, 200), WindowLayer{"back"});
    const Entity back_button = w.spawn(box(0, 0, 300, 200), Interaction::None);
    w.add_child(back, back_button);
    const Entity front = w.spawn(box(200, 150, 300, 200), WindowLayer{"front"}, GlobalZIndex{9});
    const Entity front_button = w.spawn(box(0, 0, 300, 200), Interaction::None);
    w.add_child(front, front_button);
    const Entity tip = w.spawn(box(0, 0, 800, 500), OverlayLayer{}, GlobalZIndex{20}, Interaction::None);
    app.update();
    auto hovered_at = [&](PointerWindow over) {
        w.insert_resource(over);
        w.insert_resource(PointerInput{{250, 180}, true, {}});
        app.update();
        return w.resource<UiFrame>().hovered;
    };
    using Over = PointerWindow::Over;
    // Without a window order (headless) the highest layer wins, the overlay above all.
    EXPECT_EQ(hovered_at({Over::Anything, {}}), tip);
    // The window order put "back" in front: its button is picked though "front" stacks higher.
    EXPECT_EQ(hovered_at({Over::Window, back}), back_button);
    EXPECT_EQ(hovered_at({Over::Window, front}), front_button);
    // No window there: only the HUD; an immediate-mode window there: nothing.
    EXPECT_EQ(hovered_at({Over::Hud, {}}), hud);
    EXPECT_EQ(hovered_at({Over::Other, {}}), Entity());
}

}  // namespace
