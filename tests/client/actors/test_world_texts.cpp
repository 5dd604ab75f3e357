// World texts kept apart once placed: off each other, off the HUD, and hidden under the full map.
#include <gtest/gtest.h>

#include <string>

#include "client/actors/world_texts.hpp"
#include "client/ui_kit/bubble.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "harness/client_app.hpp"

namespace {

namespace ui = engine::ui;

// Spawns overlapping world texts at fixed points, lets the plugin under test move them over a few
// frames, and compares the resulting screen rectangles. Texts join in through the world layer
// component, while other nodes are marked as areas to keep clear or as covering the world. The
// rectangles are valid only after frames have run, so each test places its nodes first and
// measures afterwards.
struct TextsApp : harness::ClientApp {
    TextsApp() { add_plugins(client::world_texts::WorldTextsPlugin{}); }
    // A world text as the owners place them: an absolute node at a point, in the world layer.
    template <class... Extra>
    engine::Entity label(std::string text, float left, float top, Extra... extra) {
        // The position must be absolute for left and top to place the text at a point of its own,
        // outside its siblings' flow.
        ui::Node n;
        n.position = ui::Position::Absolute;
        n.left = ui::px(left);
        n.top = ui::px(top);
        return world().spawn(ui::Text{std::move(text)}, ui::TextFont{"", 13}, client::ui_kit::kWorldLayer, n, extra...);
    }
    // The comparisons are strict, so rectangles that only share an edge do not meet: one ending at
    // x = 600 and another starting there count as apart.
    static bool meet(const ui::Rect& a, const ui::Rect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    }
};

TEST(WorldTexts, NamesSignsAndBubblesOnOneSpotEndApartAndOffTheHud) {
    TextsApp app;
    const engine::Entity name = app.label("Wanderer", 600, 400);
    const engine::Entity sign = app.label("Wanderer's house", 590, 404);
    const engine::Entity bubble =
        app.label("Anyone selling mangoes?", 596, 398, client::social_ui::Bubble{engine::Entity{}, 0});
    ui::Node bar;
    bar.position = ui::Position::Absolute;
    bar.left = ui::px(500);
    bar.top = ui::px(440);
    bar.width = ui::px(300);
    bar.height = ui::px(40);
    const engine::Entity hotbar = app.world().spawn(client::ui_kit::KeepClear{}, bar);
    // This text starts inside the bar, which covers x 500 to 800 and y 440 to 480, so it has to be
    // moved even with no other text near it.
    const engine::Entity below = app.label("Guard", 620, 445);
    app.frames(4);
    const engine::Entity all[] = {name, sign, bubble, below};
    for (engine::Entity a : all) {
        EXPECT_FALSE(TextsApp::meet(app.rect(a), app.rect(hotbar))) << app.text(a);
        for (engine::Entity b : all)
            if (a != b) {
                EXPECT_FALSE(TextsApp::meet(app.rect(a), app.rect(b))) << app.text(a) << " / " << app.text(b);
            }
    }
    // Being apart is not enough: the bubble must end above the name, though the two started only 2
    // pixels apart in height.
    EXPECT_LT(app.rect(bubble).y1, app.rect(name).y0) << "the bubble sits over the name";
}

TEST(WorldTexts, TheFullMapHidesEveryWorldTextAndClosingItBringsThemBack) {
    TextsApp app;
    const engine::Entity name = app.label("Guard", 600, 400);
    ui::Node cover;
    cover.position = ui::Position::Absolute;
    cover.width = ui::percent(100);
    cover.height = ui::percent(100);
    const engine::Entity map = app.world().spawn(client::ui_kit::CoversWorld{}, cover);
    app.frames(3);
    // Hiding is done by position: even the right edge is left of the screen.
    EXPECT_LT(app.rect(name).x1, 0) << "out of sight while the map covers the world";
    // The covering node stays in the world and only its visibility changes, so a hidden map must
    // not count as covering.
    app.world().insert(map, ui::Visibility::Hidden);
    // An owner places its texts again every frame; here the test does.
    app.frames(2);
    // The earlier frames have changed this node's own left value, so it must be written again once
    // the map is closed. The last frames then show that the text is left exactly there.
    app.world().get_mut<ui::Node>(name)->left = ui::px(600);
    app.frames(2);
    EXPECT_FLOAT_EQ(app.rect(name).x0, 600);
}

}  // namespace
