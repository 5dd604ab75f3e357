// The station finder and the campfire's craft window, driven through the harness: E beside a
// station, walking away, the recipe rows, Make with and without Shift, refusals, scrolling.
#include <gtest/gtest.h>

#include <cmath>

#include "crafting/craft_app.hpp"

namespace {

using namespace craft_app;
using craft_ui::CraftButton;
using harness::heard;

// Level n starts at 25 × (n - 1)² experience: 225 is 25 × 3², so it opens level 4, and 224 is
// still level 3.
TEST(CraftingLevel, BandsStartAt25TimesASquareUpToTheTopOfTheRange) {
    struct Case {
        std::uint32_t xp, level;
    };
    // 25 × 13107² is 4294836225, which still fits in 32 bits, while the next band would start past
    // them, so 13108 is the highest level. One point below that start must still give 13107, a
    // difference too fine for a 32-bit float at this size.
    for (const Case c : {Case{0, 1}, Case{24, 1}, Case{25, 2}, Case{99, 2}, Case{100, 3}, Case{224, 3}, Case{225, 4},
                         Case{25u * 13107u * 13107u - 1, 13107}, Case{25u * 13107u * 13107u, 13108}, Case{4294967295u, 13108}})
        EXPECT_EQ(gather::level_of(c.xp), c.level) << c.xp;
}

// Opening and closing use different distances. The 16 units between them keep a station opened at
// the edge from closing at the next small step.
TEST(StationFinder, FindsAStationAt72AndClosesItPast88) {
    struct Case {
        float open_from;  // distance east of the campfire when E is pressed
        bool opens;
    };
    // A new app for each case, so a station opened by the first cannot count for the second.
    for (const Case c : {Case{72.0f, true}, Case{72.01f, false}}) {
        CraftApp app({kCampfire.x + c.open_from, kCampfire.y});
        app.use();
        EXPECT_EQ(app.open().station.has_value(), c.opens) << c.open_from;
    }
    CraftApp app({kCampfire.x, kCampfire.y});
    app.use();
    ASSERT_TRUE(app.open().station);
    EXPECT_EQ(app.open().station->kind, PropKind(PropKind::Campfire));
    // The move is along one axis, so the offset is the distance itself.
    app.walk_to({kCampfire.x, kCampfire.y + 88.0f});
    app.frame();
    EXPECT_TRUE(app.open().station) << "88 units away is still beside it";
    app.walk_to({kCampfire.x, kCampfire.y + 88.01f});
    app.frame();
    EXPECT_FALSE(app.open().station);
    EXPECT_EQ(app.count<engine::With<craft_ui::CraftWindow>>(), 0u);
    EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.window_close")), 1);
}

// At 30 east the campfire is 30 away and the workbench 50; at 50 east the two distances swap, and
// so must the hint.
TEST(StationFinder, TheNearerStationWinsAndTheHintNamesIt) {
    CraftApp app({kCampfire.x + 30, kCampfire.y});
    // The workbench comes first in the map, so a finder that took the first station in reach would
    // fail the first check.
    app.insert_resource(harness::map_with({{PropKind(PropKind::Workbench), {kCampfire.x + 80, kCampfire.y}},
                                           {PropKind(PropKind::Campfire), kCampfire}}));
    app.frame();
    EXPECT_EQ(app.text(app.node<ui_kit::HintText>()), "[E] Cook at the campfire");
    app.walk_to({kCampfire.x + 50, kCampfire.y});
    app.frame();
    EXPECT_EQ(app.text(app.node<ui_kit::HintText>()), "[E] Use workbench");
    app.use();
    EXPECT_TRUE(app.open().is_workbench());
    EXPECT_EQ(app.text(app.node<ui_kit::HintText>()), "") << "no hint while a station is open";
    app.use();
    EXPECT_FALSE(app.open().station) << "E closes what is open";
}

TEST(StationFinder, EOpensNoStationWhileAKeepersDialogueOpensOrIsOpen) {
    CraftApp app;
    app.world().resource_mut<npc::OpenShop>();  // the talk system changed it in this frame
    // No shop is set yet. Taking the resource for writing is enough to hold the station back in
    // this frame.
    app.use();
    EXPECT_FALSE(app.open().station);
    app.world().resource_mut<npc::OpenShop>().shop = npc::TownTalker{"herbalist", "npc.herbalist", kCampfire, false};
    // This frame puts the change behind, so the next E is refused because the dialogue is open and
    // not because it has just changed.
    app.frame();
    app.use();
    EXPECT_FALSE(app.open().station);
    app.world().resource_mut<npc::OpenShop>().shop.reset();
    // Clearing the shop is a change too, so a frame has to pass before E works again.
    app.frame();
    app.use();
    EXPECT_TRUE(app.open().station);
}

// With Shift the amount is the smaller of five and what the bag makes: 3 fish send 3, 12 send 5. A
// plain click sends 1 even with 12.
TEST(CraftWindow, ShiftMakesUpToFiveAndAPlainClickOne) {
    struct Case {
        std::uint32_t fish;
        bool shift;
        std::uint32_t sent;
    };
    for (const Case c : {Case{3, true, 3}, Case{12, true, 5}, Case{12, false, 1}}) {
        CraftApp app;
        app.put(0, "fish", c.fish);
        // Plenty of fuel, so the fish alone limit the amount.
        app.put(1, "dry_branch", 20);
        app.use();
        const auto recipe = static_cast<std::uint16_t>(app.recipe_index("grilled_fish"));
        if (c.shift) app.hold_shift(true);
        app.pointer().click(app.make_button(recipe));
        EXPECT_EQ(app.take_sent<shared::craft::Craft>(), (std::vector{shared::craft::Craft{recipe, c.sent}}))
            << c.fish << " fish, shift " << c.shift;
        EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.click")), 1);
    }
}

TEST(CraftWindow, ARecipeAboveTheLevelShowsRedAndIsRefused) {
    CraftApp app;
    app.put(0, "fish", 2);
    app.put(1, "herb", 4);
    app.put(2, "dry_branch", 5);
    app.set_crafting_xp(99);  // level 2; the curry wants 3
    app.use();
    const auto curry = static_cast<std::uint16_t>(app.recipe_index("herb_curry"));
    const engine::Entity button = app.make_button(curry);
    // The dull background marks a button that will refuse, though it still takes the click and
    // answers with the error sound.
    EXPECT_EQ(app.world().get<ui::BackgroundColour>(button)->colour, ui::Colour::srgb(0.22f, 0.17f, 0.13f));
    // Text and colour have to match on the same node, so the query reads both; finding "Lv 3"
    // alone would not show that it is red.
    bool red_level = false;
    for (auto [t, c] : app.world().query<const ui::Text, const ui::TextColour>())
        red_level |= t.value == "Lv 3" && c.colour == ui::Colour::srgb(1.0f, 0.55f, 0.45f);
    EXPECT_TRUE(red_level);
    app.pointer().click(button);
    EXPECT_TRUE(app.take_sent<shared::craft::Craft>().empty());
    EXPECT_EQ(app.sounds().back(), heard("ui.error"));

    app.set_crafting_xp(100);  // level 3: the window is rebuilt and the button works
    app.frame();
    // The button is looked up again because the rebuild replaced the one held above.
    app.pointer().click(app.make_button(curry));
    EXPECT_EQ(app.take_sent<shared::craft::Craft>(), (std::vector{shared::craft::Craft{curry, 1}}));
}

// Counts read as held/needed. One pair of boots and two branches add up to 3 on the single fuel
// line.
TEST(CraftWindow, RowsShowInputsFuelAndTheStock) {
    CraftApp app;
    app.put(0, "fish", 1);
    app.put(1, "old_boots", 1);
    app.put(2, "dry_branch", 2);
    app.use();
    EXPECT_EQ(app.count<engine::With<craft_ui::CraftWindow>>(), 1u);
    EXPECT_TRUE(app.shows("Campfire"));
    EXPECT_TRUE(app.shows("Grilled Fish"));
    EXPECT_TRUE(app.shows("1/1")) << "the fish";
    EXPECT_TRUE(app.shows("3/1")) << "boots and branches are all fuel";
    EXPECT_TRUE(app.shows("0/2")) << "the curry's herbs";
    // The count is written straight into the bag, and one frame must be enough for the row to go
    // from 1/1 to 4/1.
    app.inventory().bag[0]->count = 4;  // a snapshot: the window follows the bag
    app.frame();
    EXPECT_TRUE(app.shows("4/1"));
}

TEST(CraftWindow, AMakeWithNoConnectionPlaysNoClick) {
    CraftApp app;
    app.put(0, "fish", 2);
    app.put(1, "dry_branch", 2);
    // Fish and fuel are there, so the missing sender is the one thing that can stop the request.
    app.world().remove<net::MessageSender<shared::craft::Craft>>(app.client());
    app.use();
    // Clears what opening the window played, leaving the sounds of the click.
    app.clear_sounds();
    app.pointer().click(app.make_button(static_cast<std::uint16_t>(app.recipe_index("grilled_fish"))));
    EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.click")), 0);
}

// The offset lives in the ListScroll resource, outside the window, so a rebuilt list can be put
// back where it was.
TEST(CraftWindow, TheListKeepsItsScrollAcrossRebuilds) {
    CraftApp app;
    auto& db = app.world().resource_mut<shared::items::ItemDb>();
    // A copy, not a reference: the push_back calls below may move the vector's storage and leave a
    // reference dangling.
    const shared::craft::Recipe fish = db.recipes[app.recipe_index("grilled_fish")];
    for (int i = 0; i < 12; ++i) db.recipes.push_back(fish);  // more rows than the list shows
    app.use();
    app.frame();
    // The wheel is turned with the pointer over the list, which is the node it should scroll.
    app.pointer().over(app.node<craft_ui::CraftList>());
    app.pointer().wheel(-2);  // towards the user: down the list
    const float scrolled = app.world().resource<craft_ui::ListScroll>().y;
    // Two notches of 44 units.
    EXPECT_FLOAT_EQ(scrolled, 88.0f);
    app.put(5, "fish", 1);  // a new inventory rebuilds the window
    app.frame();
    // The list node is looked up afresh after the rebuild; its position has to equal the stored
    // offset.
    EXPECT_FLOAT_EQ(app.world().get<ui::ScrollPosition>(app.node<craft_ui::CraftList>())->y, scrolled);
    // Five notches up would be 88 - 220 = -132, which is held at 0.
    app.pointer().wheel(5);
    EXPECT_FLOAT_EQ(app.world().resource<craft_ui::ListScroll>().y, 0.0f) << "never above the top";

    // A finger drawn up the screen moves the list on by as much, wherever it touches.
    auto touch = [&](engine::TouchPhase phase, float y) {
        // The same finger id, 7, is used in all the events, so they read as one drag.
        app.window_event(engine::TouchInput{phase, {20, y}, 7});
        app.frame();
    };
    touch(engine::TouchPhase::Started, 400);
    touch(engine::TouchPhase::Moved, 370);
    touch(engine::TouchPhase::Moved, 340);
    touch(engine::TouchPhase::Ended, 340);
    // Two moves of 30 add up to 60, counted from the top where the wheel left the list. Lifting
    // the finger where it last was adds nothing.
    EXPECT_FLOAT_EQ(app.world().resource<craft_ui::ListScroll>().y, 60.0f);
}

// Both station windows are tried: a corner of the screen must leave the pointer to the world, and
// the panel must take it.
TEST(CraftWindow, OnlyThePanelTakesThePointerAndTheWorldAroundItStaysClickable) {
    for (const shared::Vec2 station : {kCampfire, kWorkbench}) {
        CraftApp app(station);
        app.use();
        app.pointer().move_to({5, 5});
        EXPECT_FALSE(app.world().resource<engine::InterfaceFocus>().pointer()) << station.x;
        app.pointer().over(app.node<ui_kit::UiPanel>());
        EXPECT_TRUE(app.world().resource<engine::InterfaceFocus>().pointer()) << station.x;
    }
}

TEST(CraftWindow, TheWorkbenchShowsTheForgeNotTheCraftWindow) {
    CraftApp app(kWorkbench);
    app.use();
    EXPECT_EQ(app.count<engine::With<craft_ui::CraftWindow>>(), 0u);
    EXPECT_EQ(app.count<engine::With<forge_ui::ForgeWindow>>(), 1u);
    EXPECT_EQ(std::ranges::count(app.sounds(), heard("ui.window_open")), 1) << "the forge's own, not the craft window's";
    // Close ends the open station itself, and the window goes with it; removing the window alone
    // would leave the station open.
    app.pointer().click(app.forge_button(forge_ui::ForgeButton::Kind::Close));
    app.frame();
    EXPECT_FALSE(app.open().station);
    EXPECT_EQ(app.count<engine::With<forge_ui::ForgeWindow>>(), 0u);
}

}  // namespace
