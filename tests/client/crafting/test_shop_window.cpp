// The shop window in the headless client: opening and closing, the icons' late arrival, picking
// and buying from the grid, selling a bag stack, the count buttons, repair, the wheel, the drop of
// a bag stack and the developer bot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "client/crafting/shop_parts.hpp"
#include "crafting/shop_app.hpp"

namespace {

using namespace shop_app;
using shared::items::ItemStack;
using shared::items::ShopAction;
using shop_ui::ShopButton;
using shop_ui::ShopPick;

// Reduces the recorded sounds to their keys, dropping the second half of each pair. The order is
// kept, so tests can compare a whole sequence or look at just the first or last sound.
std::vector<std::string> keys(const harness::ClientApp& app) {
    std::vector<std::string> out;
    for (const auto& h : app.sounds()) out.push_back(h.first);
    return out;
}

TEST(ShopWindow, OpensWithOneSlotPerKnownListingAndClosesWithASoundEach) {
    ShopApp app;
    app.open("herbalist");
    EXPECT_EQ(app.opened(), 1u);
    EXPECT_EQ(keys(app), std::vector<std::string>{"ui.window_open"});
    // potion_small, potion_large and herb on sale, then the potion_large stock line again.
    EXPECT_EQ(app.nodes<shop_ui::SlotFrame>().size(), 4u);
    EXPECT_NE(app.window_texts().find("Fresh brews every morning"), std::string::npos);
    EXPECT_NE(app.window_texts().find("Pick an item to see its price"), std::string::npos);

    // Without this the opening sound would still be in the list, and the comparison below expects
    // the closing sound alone.
    app.clear_sounds();
    app.pointer().click(app.button(ShopButton::Close{}));
    app.frame();
    EXPECT_FALSE(app.w().resource<npc::OpenShop>().shop);
    EXPECT_EQ(app.opened(), 0u);
    EXPECT_EQ(keys(app), std::vector<std::string>{"ui.window_close"});

    app.clear_sounds();
    app.open("no_such_shop");
    EXPECT_EQ(app.opened(), 0u);
    EXPECT_TRUE(app.sounds().empty()) << "an unknown shop shows nothing and plays nothing";
}

TEST(ShopWindow, WaitsForTheItemIconsAndIsBuiltWhenTheyArrive) {
    // Built without the ItemIcons resource. The open shop is remembered while they are absent, so
    // inserting them later is enough, with no second call to open, and the opening sound comes
    // with the window rather than with the request.
    ShopApp app(false);
    app.open("herbalist");
    EXPECT_EQ(app.opened(), 0u);
    app.insert_resource(inventory::ItemIcons{});
    app.frame();
    EXPECT_EQ(app.opened(), 1u);
    EXPECT_EQ(keys(app), std::vector<std::string>{"ui.window_open"});
}

TEST(ShopWindow, AnUnchangedShopIsNotRebuilt) {
    ShopApp app;
    app.open("herbalist");
    // A rebuild gives the window a new root entity, so comparing entity ids tells a window left
    // alone from one torn down and built again with the same contents.
    const engine::Entity root = app.node<shop_ui::ShopWindow>();
    app.frames(10);
    EXPECT_EQ(app.node<shop_ui::ShopWindow>(), root);
    app.w().spawn(shared::workers::ShopStock{"herbalist", {{"potion_large", 2}}});
    app.frame();
    EXPECT_NE(app.node<shop_ui::ShopWindow>(), root) << "new stock is a change";
    const engine::Entity rebuilt = app.node<shop_ui::ShopWindow>();
    // Guards against a window that, once changed, goes on being rebuilt every frame: after the
    // single rebuild for the new stock the root has to stay the same again.
    app.frames(3);
    EXPECT_EQ(app.node<shop_ui::ShopWindow>(), rebuilt);
}

TEST(ShopWindow, SitsBesideTheBagOnlyWhenTheScreenIsWideEnough) {
    for (const auto& [width, margin] : {std::pair{1280.0f, 587.96f}, std::pair{958.0f, 0.0f}}) {
        ShopApp app(true, width);
        app.open("herbalist");
        // Other panels may exist besides the shop's, so only one that lies under the shop window
        // is taken. Its right margin is what sets it beside the bag: 587.96 at a width of 1280,
        // and 0 at 958, where there is no room for both.
        engine::Entity panel;
        for (auto [e, p] : app.w().query<engine::Entity, const ui_kit::UiPanel>()) {
            (void)p;
            if (app.under_window(e)) panel = e;
        }
        EXPECT_FLOAT_EQ(app.w().get<engine::ui::Node>(panel)->margin.right.value, margin) << width;
    }
}

TEST(ShopWindow, ADoublePressWithinAThirdOfASecondOrShiftBuysAtOnce) {
    ShopApp app;
    app.bag().gold = 500;
    app.open("herbalist");
    const std::uint16_t potion = app.item("potion_small");
    app.pointer().click(app.slot(potion));
    EXPECT_EQ(app.picked(), (ShopPick{ShopPick::Buy{potion}, 1}));
    // Fifteen frames making 0.3 s means 0.02 s a frame, so this stays just inside the limit of a
    // third of a second.
    app.frames(15);  // the second press 0.3 s after the first
    app.pointer().click(app.slot(potion));
    EXPECT_EQ(app.take_sent<ShopAction>(), (std::vector{ShopAction{ShopAction::Buy{"herbalist", potion, 1}}}));
    // Ends the wait for the first purchase. A request still waiting could hold back the later
    // press as well, and the empty result below would then prove nothing about timing.
    app.receive(shared::items::ItemNotice{shared::items::ItemNotice::SoldOut{}});  // its answer

    // About 1.2 s, long enough that the next press starts a new pair instead of completing the
    // previous one.
    app.frames(60);
    app.pointer().click(app.slot(potion));
    app.frames(21);  // 0.4 s
    // Cleared between the two presses, so the sounds checked below belong to the late second press
    // alone: it is heard as a press, but without the click that goes with a request.
    app.clear_sounds();
    app.pointer().click(app.slot(potion));
    EXPECT_TRUE(app.take_sent<ShopAction>().empty());
    EXPECT_EQ(keys(app).front(), "ui.press");
    EXPECT_EQ(std::ranges::count(keys(app), "ui.click"), 0);

    // Shift: up to five, never more than a stack (potion_large stacks to 10, the bag's club to 1).
    app.w().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::ShiftLeft);
    // Shift stays held through these frames. The pause rules out a double press, so the purchase
    // that follows can only come from Shift.
    app.frames(60);
    app.pointer().click(app.slot(app.item("potion_large")));
    EXPECT_EQ(app.take_sent<ShopAction>(),
              (std::vector{ShopAction{ShopAction::Buy{"herbalist", app.item("potion_large"), 5}}}));

    // Shift held for a text field that has the keys is typing, not a purchase.
    app.w().insert_resource(engine::InterfaceFocus{false, true, false});
    app.frames(60);
    app.w().resource_mut<engine::ButtonInput<engine::KeyCode>>().press(engine::KeyCode::ShiftLeft);
    app.pointer().click(app.slot(potion));
    EXPECT_TRUE(app.take_sent<ShopAction>().empty());
    // The press still picks a single potion as an ordinary one would; only the immediate purchase
    // is held back.
    EXPECT_EQ(app.picked(), (ShopPick{ShopPick::Buy{potion}, 1}));
}

TEST(ShopWindow, SellingAStackOfSevenStepsByThreesAndAllSellsSevenForTwoGold) {
    ShopApp app;
    // Seven is chosen because it is no multiple of the selling step of three: two full steps pay 2
    // gold and the seventh branch adds nothing.
    app.bag().bag[4] = ItemStack{app.item("dry_branch"), 7, 0, 0, 0};
    app.open("herbalist");
    // Picks the stack directly, without going through the bag window. The count starts at one
    // selling step, here 3, and not at 1 or at the whole stack.
    shop_ui::pick_bag_slot(app.pick(), 4, app.w().resource<inventory::LocalInventory>(), app.w().resource<shared::items::ItemDb>());
    app.frame();
    EXPECT_EQ(app.picked(), (ShopPick{ShopPick::Sell{4}, 3}));
    const std::string texts = app.window_texts();
    EXPECT_NE(texts.find("Buys at 1 gold per 3"), std::string::npos) << texts;
    EXPECT_NE(texts.find("You get | "), std::string::npos) << texts;

    // From 3 the presses go to 6, then to 7 because 9 would exceed the stack, then 7 - 3 = 4. The
    // next would be 1 and is held at 3, the smallest count that earns a coin, and there a further
    // press changes nothing. Most jumps back to 7.
    const struct {
        ShopButton press;
        std::uint32_t count;
    } steps[] = {{{ShopButton::More{}}, 6}, {{ShopButton::More{}}, 7}, {{ShopButton::Fewer{}}, 4},
                 {{ShopButton::Fewer{}}, 3}, {{ShopButton::Fewer{}}, 3}, {{ShopButton::Most{}}, 7}};
    for (const auto& s : steps) {
        // The button is looked up on each pass, since a changed count may have given the window
        // new entities.
        app.pointer().click(app.button(s.press.action));
        app.frame();
        EXPECT_EQ(app.picked().count, s.count);
    }
    EXPECT_NE(app.window_texts().find("All"), std::string::npos);
    EXPECT_NE(app.window_texts().find("2 gold"), std::string::npos);
    app.clear_sounds();
    app.pointer().click(app.button(ShopButton::Confirm{}));
    EXPECT_EQ(app.take_sent<ShopAction>(), (std::vector{ShopAction{ShopAction::Sell{"herbalist", 4, 7}}}));
    EXPECT_EQ(keys(app), std::vector<std::string>{"ui.click"});
    // Until its answer the sale shows it is waiting, and a second press sends nothing.
    EXPECT_NE(app.window_texts().find("Sell \u00d77 \u2026"), std::string::npos) << app.window_texts();
    app.pointer().click(app.button(ShopButton::Confirm{}));
    EXPECT_TRUE(app.take_sent<ShopAction>().empty()) << "one press, one request";

    // The snapshot empties the slot: the window falls back to its greeting in the same frame.
    app.bag().bag[4].reset();
    app.frame();
    EXPECT_EQ(app.picked(), ShopPick{});
    EXPECT_NE(app.window_texts().find("Pick an item to see its price"), std::string::npos);
}

TEST(ShopWindow, APurchaseThatCannotBeMadeSaysWhyAndSendsNothing) {
    ShopApp app;
    // Plenty of gold, so the only thing in the way is the stock line of zero.
    app.bag().gold = 1000;
    app.w().spawn(shared::workers::ShopStock{"herbalist", {{"potion_large", 0}}});
    app.open("herbalist");
    const std::uint16_t potion = app.item("potion_large");
    app.pointer().click(app.slot(potion));
    app.frame();
    std::string texts = app.window_texts();
    EXPECT_NE(texts.find("Sold out, wait for the workers"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Sold out | "), std::string::npos) << "the confirm label says so, not 'Not enough gold'";
    // Matched on the exact text, because the confirm label also begins with "Sold out" and a
    // search by part of the text could return the wrong node.
    const engine::Entity status = app.node_where<engine::ui::Text>(
        [](const engine::ui::Text& t) { return t.value == "Sold out, wait for the workers"; });
    EXPECT_NE(app.w().get<engine::ui::TextColour>(status)->colour, client::shop_parts::kGreen) << "green is for what can be bought";
    app.clear_sounds();
    app.pointer().click(app.button(ShopButton::Confirm{}));
    EXPECT_TRUE(app.take_sent<ShopAction>().empty());
    EXPECT_TRUE(app.sounds().empty());

    // One gold against a price of 2 swaps the reason: herbs are not sold out here, so the missing
    // gold is what gets reported.
    app.bag().gold = 1;  // herbs cost 2
    app.pointer().click(app.slot(app.item("herb")));
    app.frame();
    EXPECT_NE(app.window_texts().find("Not enough gold"), std::string::npos);
}

TEST(ShopWindow, RepairIsOfferedForWornGearAtItsCost) {
    ShopApp app;
    // The fourth value is the wear, the same field that is set back to 0 further down to make the
    // piece whole again.
    app.bag().bag[0] = ItemStack{app.item("potion_large"), 1, 0, 10, 0};  // value 25 at wear 10
    app.open("herbalist");
    EXPECT_NE(app.window_texts().find("Repair worn gear (1 piece) — 3 gold"), std::string::npos) << app.window_texts();
    app.pointer().click(app.button(ShopButton::Repair{}));
    EXPECT_EQ(app.take_sent<ShopAction>(), (std::vector{ShopAction{ShopAction::Repair{"herbalist"}}}));

    app.bag().bag[1] = ItemStack{app.item("potion_large"), 1, 0, 10, 0};
    app.frame();
    EXPECT_NE(app.window_texts().find("Repair worn gear (2 pieces)"), std::string::npos) << app.window_texts();

    app.bag().bag[0]->wear = 0;
    app.bag().bag[1]->wear = 0;
    app.frame();
    // Shows that the window is still there with its buttons. Otherwise the missing repair text
    // below would also be met by a window that had closed.
    EXPECT_TRUE(app.nodes<ShopButton>().size() > 0);
    EXPECT_EQ(app.window_texts().find("Repair"), std::string::npos);
}

TEST(ShopWindow, RequestsWithoutAConnectionMakeNoClickSound) {
    ShopApp app;
    app.bag().bag[0] = ItemStack{app.item("potion_large"), 1, 0, 10, 0};
    // With the client entity gone there is no connection to send on. The shop still opens, as that
    // needs only local state, and the click sound depends on a request having really gone out.
    app.w().despawn(app.client());
    app.open("herbalist");
    app.clear_sounds();
    app.pointer().click(app.button(ShopButton::Repair{}));
    EXPECT_TRUE(app.sounds().empty());
}

TEST(ShopWindow, HoveredAndPickedSlotsAreLit) {
    ShopApp app;
    app.open("herbalist");
    const auto& art = app.w().resource<ui_paint::UiArt>();
    const std::uint16_t herb = app.item("herb"), potion = app.item("potion_small");
    // Finds the slot again on every call, so the result stays valid when a pick has rebuilt the
    // window in between. Image 8 is the lit frame and image 7 the unlit one.
    auto image = [&](std::uint16_t item) { return app.w().get<ui_kit::IconImage>(app.slot(item))->image; };
    app.pointer().over(app.slot(herb));
    EXPECT_EQ(image(herb), art.at(8));
    EXPECT_EQ(keys(app).back(), "ui.hover");
    app.pointer().click(app.slot(potion));
    app.frame();
    EXPECT_EQ(image(herb), art.at(7)) << "left behind";
    // Hovering another slot and then leaving checks that the pointer's passing does not take the
    // light from the picked slot.
    app.pointer().over(app.slot(herb));
    app.pointer().leave();
    EXPECT_EQ(image(potion), art.at(8)) << "the pick stays lit";
}

TEST(ShopWindow, AnItemShownInTwoSlotsLightsOnlyTheSlotChosen) {
    ShopApp app;
    app.open("herbalist");  // large potions are sold and also stocked: two slots
    const auto& art = app.w().resource<ui_paint::UiArt>();
    const std::uint16_t potion = app.item("potion_large");
    // The window is built again after a pick, so its slots are looked up each time.
    auto slots = [&] {
        // Sorted by slot index because the query's order says nothing about the place in the grid.
        // The item id is the same for both slots, so only the index can tell them apart.
        std::vector<std::pair<std::uint16_t, engine::Entity>> found;
        for (auto [e, f] : app.w().query<engine::Entity, const shop_ui::SlotFrame>())
            if (f.item == potion) found.emplace_back(f.index, e);
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_EQ(slots().size(), 2u);
    auto image = [&](std::size_t i) { return app.w().get<ui_kit::IconImage>(slots()[i].second)->image; };
    // The second pass starts with slot 1 picked, so it also checks that moving the pick to the
    // other slot of the same item puts out the first.
    for (const std::size_t chosen : {std::size_t{1}, std::size_t{0}}) {
        app.pointer().click(slots()[chosen].second);
        // Takes the hover away, leaving the pick as the only reason for a slot to be lit.
        app.pointer().leave();
        app.frames(2);
        EXPECT_EQ(image(chosen), art.at(8)) << chosen;
        EXPECT_EQ(image(1 - chosen), art.at(7)) << "the other slot of the same item stays unlit, " << chosen;
    }
}

TEST(ShopWindow, TheWheelScrollsTheGridByHalfARow) {
    ShopApp app;
    app.open("weapons", "npc.weaponsmith");  // thirteen items: four rows
    const engine::Entity grid = app.node<shop_ui::ShopGrid>();
    app.pointer().over(grid);
    app.pointer().wheel(-1);
    app.frame();
    EXPECT_FLOAT_EQ(app.w().resource<shop_ui::ShopScroll>().offset, 44);
    // The resource and the node's scroll position are set together so that they agree. From 20,
    // half a row of 44 upwards would be -24, which is held at 0.
    app.w().resource_mut<shop_ui::ShopScroll>().offset = 20;
    app.w().get_mut<engine::ui::ScrollPosition>(grid)->y = 20;
    app.pointer().wheel(1);
    EXPECT_FLOAT_EQ(app.w().resource<shop_ui::ShopScroll>().offset, 0);
    app.pointer().leave();
    // Over the grid this notch would have moved the offset from 0 to 44, so staying at 0 shows
    // that it was ignored.
    app.pointer().wheel(-1);
    EXPECT_FLOAT_EQ(app.w().resource<shop_ui::ShopScroll>().offset, 0) << "not over the grid";
}

TEST(ShopWindow, DroppingABagStackPicksAllOfItForSale) {
    ShopApp app;
    app.bag().bag[2] = ItemStack{app.item("herb"), 12, 0, 0, 0};
    app.open("herbalist");
    engine::Entity panel;
    for (auto [e, p] : app.w().query<engine::Entity, const ui_kit::UiPanel>()) {
        (void)p;
        if (app.under_window(e)) panel = e;
    }
    // The one case that picks comes last, so the refused ones before it start from a window with
    // nothing picked.
    const struct {
        const char* name;
        inventory_ui::DragRecord drag;
        bool picks;
    } cases[] = {
        {"a still drag is no drop", {inventory_ui::SlotSource::Bag, 2, false}, false},
        {"from the mall bag", {inventory_ui::SlotSource::MallBag, 2, true}, false},
        {"an empty bag slot", {inventory_ui::SlotSource::Bag, 3, true}, false},
        {"the herbs", {inventory_ui::SlotSource::Bag, 2, true}, true},
    };
    for (const auto& c : cases) {
        app.clear_sounds();
        // The drop event carries only a button and positions. What is being dragged is read from
        // this resource, so it has to be set before the event is triggered.
        app.w().resource_mut<inventory_ui::Dragging>().drag = c.drag;
        app.w().trigger(engine::ui::DragDrop{engine::ui::PointerButton::Primary, {}, {}}, panel);
        app.frame();
        // Compared with the flag in both directions: a refused drop must not lead to this pick,
        // and the accepted one must take all 12 herbs, not one selling step.
        EXPECT_EQ(app.picked() == (ShopPick{ShopPick::Sell{2}, 12}), c.picks) << c.name;
        EXPECT_EQ(keys(app), c.picks ? std::vector<std::string>{"ui.drop_slot"} : std::vector<std::string>{}) << c.name;
    }
}

TEST(ShopWindow, TheShopBotSellsThenBuysOnceEachAtItsPace) {
    ::setenv("TOVEL_BOT", "shop", 1);
    // Built after the variable is set, so the bot's mode is in place from the first frame. The
    // variable is removed at the end to keep the bot out of later tests in the same process.
    ShopApp app;
    app.seconds(3);
    EXPECT_TRUE(app.sent<ShopAction>().empty()) << "no shop open, no time counted";
    app.open("herbalist");
    // 1.45 s and then 0.1 s straddle the bot's pace of 1.5 s: nothing before it, the sale just
    // after. The following 1.5 s cross the next step at 3 s, which brings the purchase.
    app.seconds(1.45);
    EXPECT_TRUE(app.sent<ShopAction>().empty());
    app.seconds(0.1);
    EXPECT_EQ(app.take_sent<ShopAction>(), (std::vector{ShopAction{ShopAction::Sell{"herbalist", 0, 1}}}));
    app.seconds(1.5);
    EXPECT_EQ(app.take_sent<ShopAction>(),
              (std::vector{ShopAction{ShopAction::Buy{"herbalist", app.item("potion_small"), 1}}}));
    // Time for several more steps, none of which may send anything.
    app.seconds(10);
    EXPECT_TRUE(app.sent<ShopAction>().empty());
    ::unsetenv("TOVEL_BOT");
}

}  // namespace
