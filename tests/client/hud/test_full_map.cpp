// The full map: opening and closing by M, Escape, the close button and a click on the minimap;
// the whole-number fit of small regions and the shrinking of large ones; labels and markers
// limited to the region; labels built again on each opening.
#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/scene/input.hpp"
#include "engine/ui/ui.hpp"
#include "harness/headless_gui.hpp"
#include "map_app.hpp"
#include "shared/combat.hpp"

namespace {

using namespace client::minimap;
using harness::heard;
using map_app::MapApp;
using shared::world::WorldMap;
namespace ui = engine::ui;

// The smallest map with something to show: one section over the whole area and one character in
// its middle. Tests add further sections and characters to it.
WorldMap field(float w, float h) {
    WorldMap map;
    map.sections.push_back(map_app::section("village", 0, 0, w, h));
    map.npcs.push_back({shared::world::NpcKind::Mayor, {w / 2, h / 2}, std::nullopt});
    map.size = {w, h};
    return map;
}

bool open(MapApp& app) { return app.visible(app.node<FullMap>()); }

TEST(FullMap, OpensAndClosesByKeyButtonAndMinimapClick) {
    // The player stands in the middle of the region, on the mayor's spot.
    MapApp app(field(2000, 1000), {1000, 500});
    app.frames(2);
    EXPECT_FALSE(open(app));
    // Checked before the first opening, so a key that wrongly played a closing sound would be
    // heard in the empty list.
    app.key(engine::KeyCode::Escape);
    EXPECT_FALSE(open(app)) << "Escape does nothing while closed";
    EXPECT_TRUE(app.sounds().empty());

    app.key(engine::KeyCode::KeyM);
    EXPECT_TRUE(open(app));
    EXPECT_FALSE(app.visible(app.node<Minimap>()));
    app.key(engine::KeyCode::KeyM);
    EXPECT_FALSE(open(app));
    // The list has not been cleared since the start, so it also shows that one key press makes one
    // sound.
    EXPECT_EQ(app.sounds(), (std::vector{heard("ui.window_open"), heard("ui.window_close")}));

    app.pointer().click(app.node<MinimapFrame>());
    app.frame();
    EXPECT_TRUE(open(app)) << "a click on the minimap opens it";
    app.key(engine::KeyCode::Escape);
    EXPECT_FALSE(open(app));
    // Opened once more by the key, so that the close button is tried by itself after M and Escape.
    app.key(engine::KeyCode::KeyM);
    app.pointer().click(app.node<FullMapClose>());
    app.frame();
    EXPECT_FALSE(open(app));
}

TEST(FullMap, KeysBelongToATextFieldWhileItHasThem) {
    MapApp app(field(2000, 1000), {1000, 500});
    app.frames(2);
    // While a text field is typing, M is a letter for it. The flag is set directly, with no field
    // needed.
    app.world().resource_mut<engine::InterfaceFocus>().typing = true;
    app.key(engine::KeyCode::KeyM);
    EXPECT_FALSE(open(app));
    EXPECT_TRUE(app.sounds().empty());
}

TEST(FullMap, MWithCtrlAltOrSuperHeldIsAChordAndLeavesTheMapAlone) {
    MapApp app(field(2000, 1000), {1000, 500});
    app.frames(2);
    using K = engine::KeyCode;
    for (K held : {K::ControlLeft, K::ControlRight, K::AltLeft, K::AltRight, K::SuperLeft}) {
        SCOPED_TRACE(static_cast<int>(held));
        // Sent as a raw event so that the modifier stays down through the frame in which M is
        // pressed.
        app.window_event(engine::KeyboardInput{held, engine::ButtonState::Pressed});
        app.key(K::KeyM);
        EXPECT_FALSE(open(app)) << "Ctrl+M mutes; it is not also M";
        // Let go before the next round, or each modifier would be tested together with those
        // before it.
        app.window_event(engine::KeyboardInput{held, engine::ButtonState::Released});
        app.frame();
    }
    // Typed quickly, the whole chord goes down and up within one frame.
    for (auto [key, state] : {std::pair{K::ControlLeft, engine::ButtonState::Pressed}, {K::KeyM, engine::ButtonState::Pressed},
                              {K::KeyM, engine::ButtonState::Released}, {K::ControlLeft, engine::ButtonState::Released}})
        app.window_event(engine::KeyboardInput{key, state});
    app.frames(2);
    EXPECT_FALSE(open(app)) << "a quick Ctrl+M";
    EXPECT_TRUE(app.sounds().empty());
    // Shift is no chord, and the modifier once let go leaves M its own again.
    app.window_event(engine::KeyboardInput{K::ShiftLeft, engine::ButtonState::Pressed});
    app.key(K::KeyM);
    EXPECT_TRUE(open(app));
}

TEST(FullMap, AClickOnAWindowLyingOverTheMinimapStaysWithThatWindow) {
    MapApp app(field(2000, 1000), {1000, 500});
    harness::HeadlessGui gui(app);
    gui.frames(2);
    const ui::Rect frame = app.rect(app.node<MinimapFrame>());
    // The window below starts 20 pixels up and left of the centre, so the frame has to be wide
    // enough for that corner to lie on it.
    ASSERT_GT(frame.width(), 40);
    const ImVec2 centre{(frame.x0 + frame.x1) / 2, (frame.y0 + frame.y1) / 2};
    // A toolkit window (as the plot window is) whose close button covers the minimap.
    bool shown = true;
    int closed = 0;
    // The system refers to the test's locals and draws the window only while shown is true.
    app.add_systems(engine::Schedule::Gui, engine::systems([&] {
                        if (!shown) return;
                        ImGui::SetNextWindowPos({centre.x - 20, centre.y - 20});
                        ImGui::Begin("over the minimap", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
                        if (ImGui::Button("x", {30, 30})) {
                            // The button takes its window away with the very click it receives,
                            // the moment at which that click could fall through to the minimap.
                            shown = false;
                            ++closed;
                        }
                        ImGui::End();
                    }));
    gui.frames(2);
    gui.window_click(centre);
    gui.frames(2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(open(app)) << "the window's button took the click";
    EXPECT_TRUE(app.sounds().empty());

    // The same point is clicked again, so the only difference from the first click is the missing
    // window.
    gui.window_click(centre);
    gui.frame();
    EXPECT_TRUE(open(app)) << "with the window gone, the minimap takes the click";
}

TEST(FullMap, FitsTheRegionByWholeFactorsOrShrinksIt) {
    struct Case {
        float w, h;
        float scale;
        float node_w, node_h;
    };
    // 2000 x 1000 with the 64-unit margin is 266 x 141 pixels: min(3.38, 2.84) down to 2.
    // 8000 x 3000 is 1016 x 391: 900 / 1016, not rounded.
    const Case cases[] = {{2000, 1000, 2, 532, 282}, {8000, 3000, 900.0f / 1016, 900, 391 * (900.0f / 1016)}};
    for (const Case& c : cases) {
        // Eight world units make one map pixel and the margin counts on both sides: (2000 + 128) /
        // 8 = 266. From 1 up the scale is cut to a whole number, so 2.84 gives 2; below 1 it is
        // kept as it is, as 900 / 1016 shows.
        EXPECT_FLOAT_EQ(fit_scale((c.w + 128) / 8, (c.h + 128) / 8), c.scale);
        MapApp app(field(c.w, c.h), {c.w / 2, c.h / 2});
        app.key(engine::KeyCode::KeyM);
        const auto& node = *app.world().get<ui::Node>(app.node<FullMapPicture>());
        // The picture's node is the map's pixels times the scale: 266 * 2 = 532 wide and 141 * 2 =
        // 282 high.
        EXPECT_FLOAT_EQ(node.width.value, c.node_w) << c.w;
        EXPECT_FLOAT_EQ(node.height.value, c.node_h) << c.w;
    }
}

TEST(FullMap, ShowsMarkersAndLabelsOfTheRegionOnly) {
    WorldMap map = field(2000, 1000);
    // Sections that share an edge join into one region, here x 0 to 3000. The gap up to 5000
    // leaves the cave outside it.
    map.sections.push_back(map_app::section("forest", 2000, 0, 3000, 1000));  // touches: same region
    map.sections.push_back(map_app::section("cave", 5000, 0, 6000, 1000));    // apart
    map.npcs.push_back({shared::world::NpcKind::Guard, {5500, 500}, std::nullopt});
    MapApp app(map, {1000, 500});
    // 3000 lies on the region's edge and counts. 3030 falls within the 64-unit margin, which is
    // drawn but gets no markers. 5500 is in the cave.
    for (const float x : {3000.0f, 3030.0f, 5500.0f})
        app.world().spawn(shared::Position{x, 500}, shared::combat::MobKind::Wolf, shared::combat::Health{5, 5});
    app.key(engine::KeyCode::KeyM);
    app.frame();
    // The mayor, the wolf on the region's edge, the arrow: not the wolf in the margin or the cave's.
    EXPECT_EQ(app.markers<OnFullMap>().size(), 3u);
    std::vector<std::string> labels;
    for (engine::Entity e : app.world().children(app.node<FullMapLabels>())) labels.push_back(app.text(e));
    // Sections come before characters, and each shows its display name: the "forest" section reads
    // "Whisperwood". The guard in the cave has no label.
    EXPECT_EQ(labels, (std::vector<std::string>{"Village", "Whisperwood", "Mayor"}));
}

TEST(FullMap, NamesOfCharactersStandingTogetherAreNotWrittenOverEachOtherNorUnderTheIcons) {
    WorldMap map = field(2000, 1000);  // the mayor at (1000, 500)
    // At this map's scale of 2 and eight units to a pixel, 12 units are only 3 pixels, so the
    // names would lie on top of one another unless moved apart.
    map.npcs.push_back({shared::world::NpcKind::Guard, {1012, 500}, std::nullopt});
    map.npcs.push_back({shared::world::NpcKind::Coachman, {990, 510}, std::nullopt});
    MapApp app(map, {1000, 500});
    app.key(engine::KeyCode::KeyM);
    app.frames(2);
    // Each name's ink: its text's width, centred in its node.
    struct Ink {
        std::string text;
        ui::Rect r;
    };
    std::vector<Ink> inks;
    for (engine::Entity e : app.world().children(app.node<FullMapLabels>())) {
        const ui::Rect box = app.rect(e);
        const auto* laid = app.world().get<ui::ComputedText>(e);
        ASSERT_TRUE(laid);
        const float mid = (box.x0 + box.x1) / 2, w = laid->layout.width;
        inks.push_back({app.text(e), {mid - w / 2, box.y0, mid + w / 2, box.y0 + laid->layout.height}});
    }
    ASSERT_EQ(inks.size(), 4u);  // the village and three names
    for (std::size_t i = 0; i < inks.size(); ++i)
        for (std::size_t j = i + 1; j < inks.size(); ++j) {
            const ui::Rect &a = inks[i].r, &b = inks[j].r;
            // Two rectangles meet when they overlap on both axes; edges that only touch do not
            // count.
            const bool meet = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
            EXPECT_FALSE(meet) << inks[i].text << " and " << inks[j].text;
        }
    // The characters' and the player's icons stand on the same spot: no name lies under one.
    std::size_t icons = 0;
    for (engine::Entity e : app.world().children(app.node<OnFullMap>())) {
        // Markers that are not shown cover nothing, so they are left out of the check and of the
        // count.
        if (!app.shown(e)) continue;
        ++icons;
        const ui::Rect icon = app.rect(e);
        for (const Ink& ink : inks) {
            const ui::Rect& a = ink.r;
            EXPECT_FALSE(a.x0 < icon.x1 && icon.x0 < a.x1 && a.y0 < icon.y1 && icon.y0 < a.y1)
                << ink.text << " under the icon at " << icon.x0 << ", " << icon.y0;
        }
    }
    // Without this count the loop above would pass even if no icon had been drawn.
    EXPECT_GE(icons, 4u) << "three characters and the player";
    // Child 0 is the village, so child 1 is the first character's name. The same entity two frames
    // later means that placing names only moves the labels.
    const auto first = app.world().children(app.node<FullMapLabels>())[1];
    app.frames(2);
    EXPECT_EQ(app.world().children(app.node<FullMapLabels>())[1], first) << "moved, not built again";
}

TEST(FullMap, LabelsAreBuiltAgainOnEachOpeningOnly) {
    MapApp app(field(2000, 1000), {1000, 500});
    app.key(engine::KeyCode::KeyM);
    // The label's entity is kept to tell a label that stayed from a new one with the same words.
    const auto first = app.world().children(app.node<FullMapLabels>())[0];
    app.frames(3);
    EXPECT_EQ(app.world().children(app.node<FullMapLabels>())[0], first) << "kept while the view stays";
    // The first press closes the map and the second opens it again, which is when the labels are
    // replaced.
    app.key(engine::KeyCode::KeyM);
    app.key(engine::KeyCode::KeyM);
    const auto again = app.world().children(app.node<FullMapLabels>());
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0], first);
    // The old labels are despawned when new ones are made, so they do not pile up over many
    // openings.
    EXPECT_FALSE(app.world().alive(first));
}

}  // namespace
