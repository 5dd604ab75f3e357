// The UI kit in a headless app: the hint line over frames, icon nodes sized from their picture
// (also when it arrives late), and the art resources the start-up schedules leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ui_kit/egui_kit.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/app.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace client;
using engine::ui::Text;

// Records, in Last, the hint line's text and whether it changed this frame.
struct Seen {
    std::string text;
    bool changed = false;
};

// Each test gets a fresh app, so no hints or text carry over between tests. The image store and
// Seen are put in before the plugins, and a system in Last copies what the line shows into Seen,
// where frame() picks it up after the update.
struct HintLine : ::testing::Test {
    engine::App app;
    void SetUp() override {
        app.init_resource<engine::Assets<engine::Image>>().init_resource<Seen>();
        app.add_plugins(engine::ui::UiPlugin{}, ui_kit::UiKitPlugin{});
        app.add_systems(
            engine::Schedule::Last,
            engine::systems(
                [](engine::Query<const Text, engine::Changed<Text>, engine::With<ui_kit::HintText>>
                       changed,
                   engine::Single<const Text, engine::With<ui_kit::HintText>> line,
                   engine::ResMut<Seen> seen) {
                    seen->text = line->value;
                    // Seen outlives the frame, so the flag is cleared before the query is walked.
                    // Without this, one change would read as a change in every later frame.
                    seen->changed = false;
                    for (auto&& item : changed) {
                        (void)item;
                        seen->changed = true;
                    }
                }));
    }
    // One frame with `hints` appended before it.
    Seen frame(const std::vector<std::string>& hints) {
        // Pushing adds to whatever the list still holds, so a hint left over from the previous
        // frame comes first in the joined text.
        for (const std::string& hint : hints) app.world().resource_mut<ui_kit::ActionHints>().push(hint);
        app.update();
        // Returned by value: a later frame rewrites the resource but not a result the test already
        // holds.
        return app.world().resource<Seen>();
    }
};

TEST_F(HintLine, ShowsThisFramesHintsJoinedAndClearsThem) {
    EXPECT_EQ(frame({"A", "B"}).text, "A    B");
    EXPECT_TRUE(app.world().resource<ui_kit::ActionHints>().texts.empty());
    EXPECT_EQ(frame({"[E] Chop"}).text, "[E] Chop");
    // With nothing pushed the text becomes empty; the last hint does not linger.
    EXPECT_EQ(frame({}).text, "");
}

TEST_F(HintLine, HasADarkBackingOnlyWhileAHintShowsAndLiesAboveTheWorldsLabels) {
    auto backing_alpha = [&] {
        // Starts at a value no real alpha has, so a line without a backing fails both the zero and
        // the above-half checks.
        float alpha = -1;
        for (const engine::ui::BackgroundColour& backing :
             app.world().query<const engine::ui::BackgroundColour, engine::With<ui_kit::HintText>>())
            alpha = backing.colour.a;
        return alpha;
    };
    frame({});
    EXPECT_EQ(backing_alpha(), 0.0f);
    frame({"[T] Trade with Wanderer"});
    EXPECT_GT(backing_alpha(), 0.5f);
    frame({});
    EXPECT_EQ(backing_alpha(), 0.0f);
    // The row holding the line is in a layer above the world's signs and name plates (layer 0).
    int rows = 0;
    // The layer is read from the line's parent, because it is the row that carries it and not the
    // text.
    for (auto [line, parent] : app.world().query<engine::Entity, const engine::ChildOf, engine::With<ui_kit::HintText>>()) {
        (void)line;
        const auto* layer = app.world().get<engine::ui::GlobalZIndex>(parent.parent);
        ASSERT_NE(layer, nullptr);
        EXPECT_GT(layer->value, 0);
        ++rows;
    }
    // Without this count the loop could match nothing and the test would pass with no layer
    // checked.
    EXPECT_EQ(rows, 1);
}

TEST_F(HintLine, SameHintsAgainLeaveTheTextUntouched) {
    EXPECT_TRUE(frame({"A", "B"}).changed);
    EXPECT_FALSE(frame({"A", "B"}).changed);
    // Order counts: "B    A" is a different text from "A    B", so the same two hints swapped are
    // a change.
    EXPECT_TRUE(frame({"B", "A"}).changed);
}

TEST_F(HintLine, AHintAppendedAfterTheLineRanShowsNextFrameWithThatFramesHints) {
    frame({});
    app.add_systems(engine::Schedule::Last, engine::systems([](engine::ResMut<ui_kit::ActionHints> h) {
                        // This system runs in every later frame too, after the line has emptied
                        // the list. The hint it leaves is therefore waiting when frame() pushes
                        // "now" behind it.
                        if (h->texts.empty()) h->push("late");
                    }));
    frame({});  // "late" is appended after the line was shown
    EXPECT_EQ(frame({"now"}).text, "late    now");
}

TEST(IconNode, TakesTwiceThePictureSizeOrWaitsAt24UntilItArrives) {
    engine::App app;
    auto& images = app.world().init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, ui_kit::UiKitPlugin{});
    const auto loaded = images.add(engine::Image::rgba8(16, 12, std::vector<std::uint8_t>(16 * 12 * 4)));
    // A handle with no picture behind it yet; the picture is set under the same handle further
    // down.
    const auto loading = images.reserve();

    const ui_kit::IconNode ready = ui_kit::icon_node(images, loaded);
    // 16 x 12 doubled is 32 x 24. The height equals the waiting size, so the width is what tells
    // the two cases apart.
    EXPECT_EQ(ready.node.width, engine::ui::px(32));
    EXPECT_EQ(ready.node.height, engine::ui::px(24));
    const ui_kit::IconNode waiting = ui_kit::icon_node(images, loading);
    EXPECT_EQ(waiting.node.width, engine::ui::px(24));
    EXPECT_EQ(waiting.node.height, engine::ui::px(24));

    const engine::Entity e = app.world().spawn(waiting.node, waiting.picture, waiting.icon);
    app.update();
    EXPECT_EQ(app.world().get<engine::ui::Node>(e)->width, engine::ui::px(24));
    // 10 x 7 doubles to 20 x 14. Both differ from 24, so each side proves that the spawned node
    // was resized during the next update.
    app.world().resource_mut<engine::Assets<engine::Image>>().set(
        loading, engine::Image::rgba8(10, 7, std::vector<std::uint8_t>(10 * 7 * 4)));
    app.update();
    EXPECT_EQ(app.world().get<engine::ui::Node>(e)->width, engine::ui::px(20));
    EXPECT_EQ(app.world().get<engine::ui::Node>(e)->height, engine::ui::px(14));
}

TEST(StartUp, TheKitsFramedImagesCarryTheArtsSizesAndMargins) {
    engine::App app;
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, ui_kit::UiKitPlugin{}, egui_kit::EguiKitPlugin{});
    bool seen_in_startup = false;
    // The optional resource lets this system run even when the art is absent, so a wrong order
    // shows up as a false flag.
    app.add_systems(engine::Schedule::Startup, engine::systems([&](engine::OptRes<ui_paint::UiArt> art) {
                        seen_in_startup = bool(art);
                    }));
    app.update();
    EXPECT_TRUE(seen_in_startup);

    const auto& kit = app.world().resource<egui_kit::EguiArt>();
    struct Case {
        const egui_kit::FramedImage* image;
        float w, h, mx, my;
    };
    // Naming the first Case fixes the list's element type, so the others can be plain braces. The
    // bar has a margin across its width only, and the close picture has none.
    for (const Case& c : {Case{&kit.panel, 64, 64, 14, 14},
                          {&kit.plate, 24, 24, 6, 6},
                          {&kit.inset, 24, 24, 8, 8},
                          {&kit.bar, 24, 9, 6, 0},
                          {&kit.close, 20, 20, 0, 0}}) {
        EXPECT_EQ(c.image->size.x, c.w);
        EXPECT_EQ(c.image->size.y, c.h);
        EXPECT_EQ(c.image->margin.x, c.mx);
        EXPECT_EQ(c.image->margin.y, c.my);
    }
}

}  // namespace
