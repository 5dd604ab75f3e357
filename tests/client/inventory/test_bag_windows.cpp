// The bag windows in the headless client: snapshots, tabs and pages, the parts' geometry on
// computed rectangles, footers and the HUD button, opening and closing, and pointer scripts
// through the window glue and the engine's picking for clicks, drags, drops, page turns and
// Shift+right-click.
#include <gtest/gtest.h>

#include <algorithm>

#include "inventory/bag_app.hpp"

namespace {

using namespace bag_app;
using inventory_data::stack;
using shared::items::EquipSlot;
using shared::items::InventoryAction;
using Strings = std::vector<std::string>;
using engine::MouseButton;

// A bag with `slots` places, of which the first `filled` hold 2 wood each and the rest are empty.
// The vector's length is the bag's size, and the tabs and footers follow it. Asking for more
// filled places than there are fills the bag and stops.
shared::items::Inventory bag_of(std::size_t slots, std::size_t filled = 0) {
    shared::items::Inventory inv;
    inv.bag.assign(slots, std::nullopt);
    for (std::size_t i = 0; i < filled && i < slots; ++i) inv.bag[i] = stack("wood", 2);
    return inv;
}

// The tab nodes exist whatever the size of the bag and are hidden through their display, so
// counting the nodes alone would say nothing.
std::size_t tabs_shown(BagApp& a, Grid grid) {
    std::size_t n = 0;
    for (auto [e, tab] : a.w().query<engine::Entity, const inventory_ui::PageButton>())
        if (tab.grid == grid && a.displayed(e)) ++n;
    return n;
}

// Resource: how many frames saw the local inventory change.
struct InventoryChanges {
    int frames = 0;
};
// Adds at most one for each run, however many snapshots the frame brought.
void count_changes(engine::Res<inventory::LocalInventory> inventory, engine::ResMut<InventoryChanges> changes) {
    if (inventory.is_changed()) ++changes->frames;
}

TEST(Snapshots, TheLastOfAFrameReplacesTheInventoryAndAQuietFrameChangesNothing) {
    BagApp a;
    a.init_resource<InventoryChanges>();
    // Running after the snapshots are received lets the count see a change in the frame it was
    // made.
    a.add_systems(engine::Schedule::Update, engine::systems(count_changes).after(&inventory::receive_snapshots));
    a.frame();
    // Setting up the app touches the inventory as well, so the count starts again from zero after
    // one frame.
    a.w().resource_mut<InventoryChanges>().frames = 0;

    shared::items::Inventory first = bag_of(48, 1), second = bag_of(72, 3);
    second.gold = 77;
    // Both snapshots wait for the same frame. They differ in size, content and gold, so a mix of
    // the two or a win for the first would show.
    a.receive(shared::items::InventorySnapshot{first});
    a.receive(shared::items::InventorySnapshot{second});
    a.frame();
    EXPECT_EQ(a.w().resource<inventory::LocalInventory>().inventory, second);
    a.frames(3);
    EXPECT_EQ(a.w().resource<InventoryChanges>().frames, 1) << "one change for the frame with snapshots, none after";
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 3u) << "the windows follow the new bag's length";
    EXPECT_EQ(a.text(a.footer(inventory_ui::FooterKind::Gold)), "77");
}

// A page holds 24 slots: 48 need two tabs and slot 49 a third. On page 2 the first cell shows
// absolute index 2 * 24 = 48, and the next cell has no slot behind it and is hidden.
TEST(BagTabs, FollowTheBagLengthAndThePageIsPulledBackWhenItShrinks) {
    BagApp a(bag_of(48));
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 2u);
    EXPECT_EQ(tabs_shown(a, Grid::MallBag), 4u);

    a.bag() = bag_of(49);
    a.w().resource_mut<inventory_ui::Pages>().of(Grid::Bag) = 2;
    a.frame();
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 3u);
    EXPECT_TRUE(a.displayed(a.cell(Grid::Bag, 0)));
    EXPECT_FALSE(a.displayed(a.cell(Grid::Bag, 1)));
    EXPECT_EQ(a.view(a.cell(Grid::Bag, 0)).index, 48);

    // With 72 slots page 2 is valid and stays. Shrinking to 48 leaves pages 0 and 1, so the page
    // has to go back to 1, or the window would show a page without slots.
    a.bag() = bag_of(72);
    a.frame();
    a.bag() = bag_of(48);
    a.frame();
    EXPECT_EQ(a.w().resource<inventory_ui::Pages>().of(Grid::Bag), 1u);
}

// A bag without slots has no room either, so the count on the button is red. With 3 of 48 free it
// is gold. The footer and the button show the same numbers, but the footer puts spaces around the
// slash.
TEST(BagFooter, CountsAnEmptyBagAsZeroOfZeroInRed) {
    BagApp a(bag_of(0));
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 0u);
    EXPECT_FALSE(a.displayed(a.cell(Grid::Bag, 0)));
    const auto footer = a.footer(inventory_ui::FooterKind::BagCount);
    EXPECT_EQ(a.text(footer), "0 / 0");
    const auto count = a.node<inventory_ui::BagButtonCount>();
    EXPECT_EQ(a.text(count), "0/0");
    EXPECT_EQ(a.w().get<ui::TextColour>(count)->colour, inventory_ui::colour::kRed);

    a.bag() = bag_of(48, 45);
    a.frame();
    EXPECT_EQ(a.text(footer), "45 / 48");
    EXPECT_EQ(a.text(count), "45/48");
    EXPECT_EQ(a.w().get<ui::TextColour>(count)->colour, inventory_ui::colour::kGold);
}

TEST(BagWindow, PartsSitWhereTheLayoutSays) {
    ::setenv("TOVEL_OPEN_INVENTORY", "1", 1);
    // The variable is set just while the app is built and removed at once, so that windows of
    // later tests do not start open. 240 slots are 10 pages of 24, which gives the tabs 0 to 9.
    BagApp a(bag_of(240));  // every tab shown
    ::unsetenv("TOVEL_OPEN_INVENTORY");
    const auto panel = a.node<inventory_ui::InventoryPanel>();
    // Positions are taken relative to the panel and before its scale, so they can be compared as
    // the whole numbers of the layout.
    const auto rect = [&](engine::Entity e) { return a.in_panel(e, panel); };
    const auto& computed = *a.w().get<ui::ComputedNode>(panel);
    EXPECT_EQ(computed.rect.width(), 748);
    EXPECT_EQ(computed.rect.height(), 712);
    EXPECT_FLOAT_EQ(computed.scale, 0.77f);
    // Drawn at 77 % around its centre, which the bottom margin lifts 32 above the screen's.
    EXPECT_FLOAT_EQ(a.rect(panel).width(), 748 * 0.77f);
    EXPECT_FLOAT_EQ((a.rect(panel).y0 + a.rect(panel).y1) / 2, 360 - 32);

    EXPECT_EQ(rect(a.close_button(WindowId::Bag)), (ui::Rect{676, 22, 716, 62}));
    EXPECT_EQ(rect(a.tab(Grid::Bag, 0)), (ui::Rect{675, 110, 711, 156}));
    // Tabs are 46 high with 6 between them, a step of 52: the tenth starts at 110 + 9 * 52 = 578.
    EXPECT_EQ(rect(a.tab(Grid::Bag, 9)).y0, 578);
    EXPECT_EQ(rect(a.tab(Grid::Bag, 9)).y1, 624);
    // Cells are 72 wide with 8 between, the four columns centred in the 360-wide box at 313.
    const auto cell = [&](std::uint32_t i) { return rect(a.cell(Grid::Bag, i)); };
    // Four columns take 4 * 72 + 3 * 8 = 312 of the box's 360, which leaves 24 on each side.
    EXPECT_EQ(cell(0).x0, 313 + 24);
    // Cell 5 is one column and one row on from cell 0, so it moves by 72 + 8 both ways. Cell 23,
    // the last of the page, is 3 columns and 5 rows on: 240 and 400.
    EXPECT_EQ(cell(5).x0 - cell(0).x0, 80);
    EXPECT_EQ(cell(5).y0 - cell(0).y0, 80);
    EXPECT_EQ(cell(23).x0 - cell(0).x0, 240);
    EXPECT_EQ(cell(23).y0 - cell(0).y0, 400);
    EXPECT_EQ(rect(a.equipment(EquipSlot::Head)), (ui::Rect{142, 154, 202, 214}));
    EXPECT_EQ(rect(a.equipment(EquipSlot::Rod)), (ui::Rect{214, 456, 274, 516}));
    EXPECT_EQ(rect(a.node<inventory_ui::SortButton>()), (ui::Rect{586, 642, 710, 680}));

    // The mall bag, 484 wide: its close button at 412, its tabs at 408.
    const auto mall_close = a.close_button(WindowId::MallBag);
    // The mall's panel is reached as the parent of its close button, so the button has to stay a
    // direct child of the panel.
    const auto mall_panel = a.w().parent(mall_close);
    EXPECT_EQ(a.in_panel(mall_close, mall_panel).x0, 412);
    EXPECT_EQ(a.in_panel(a.tab(Grid::MallBag, 0), mall_panel).x0, 408);
    EXPECT_EQ(a.in_panel(a.node<inventory_ui::MallShopButton>(), mall_panel), (ui::Rect{322, 642, 446, 680}));
}

// An open window has the visibility Inherited, not Visible. The HUD button shows the state by its
// border and by the strength of its icon: 0.6 at rest, 1.0 while the window is open or the pointer
// is over the button.
TEST(BagWindow, OpensWithIOrTheButtonAndClosesAgainAndTheButtonShowsIt) {
    BagApp a(bag_of(48));
    const auto root = a.node<inventory_ui::InventoryWindow>();
    const auto button = a.node<inventory_ui::BagButton>();
    const auto border = [&] { return a.w().get<ui::BorderColour>(button)->colour; };
    const auto opacity = [&] { return a.w().get<ui::UiImage>(a.node<inventory_ui::BagButtonIcon>())->tint.a; };
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    EXPECT_EQ(border(), ui::Colour::transparent());
    EXPECT_FLOAT_EQ(opacity(), 0.6f);
    a.clear_sounds();
    a.key(engine::KeyCode::KeyI);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_EQ(a.heard(), Strings{"ui.window_open"});
    EXPECT_EQ(border(), inventory_ui::colour::kBorder);
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
    a.key(engine::KeyCode::KeyI);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    EXPECT_EQ(a.heard(), Strings{"ui.window_close"});
    // While a text field has the keys, I types a letter and the window stays as it is.
    a.w().resource_mut<engine::InterfaceFocus>().typing = true;
    a.key(engine::KeyCode::KeyI);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    a.w().resource_mut<engine::InterfaceFocus>().typing = false;

    a.pointer().click(button);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    a.pointer().click(a.close_button(WindowId::Bag));
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    // The pointer is still where the close button was, not over the HUD button, so the icon is
    // back to its resting strength.
    EXPECT_FLOAT_EQ(opacity(), 0.6f);
    a.pointer().over(button);
    EXPECT_FLOAT_EQ(opacity(), 1.0f) << "lit while the pointer is over it";
}

// B alone would close the open window. When the mall asks for the bag in the same frame, the
// request wins: the window stays without a sound, and the request is used up so that it does not
// hold in later frames.
TEST(MallBagWindow, TheMallsRequestKeepsItOpenAgainstB) {
    BagApp a;
    const auto root = a.root(WindowId::MallBag);
    a.key(engine::KeyCode::KeyB);
    ASSERT_EQ(a.visibility(root), ui::Visibility::Inherited);
    a.clear_sounds();
    // Closing the window would clear what is hovered. Any entity put here and still present
    // afterwards shows that no close took place.
    a.w().resource_mut<inventory_ui::Hovered>().slot = root;
    a.w().resource_mut<mall::MallView>().open_bag = true;
    a.key(engine::KeyCode::KeyB);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_TRUE(a.heard().empty());
    EXPECT_EQ(a.w().resource<inventory_ui::Hovered>().slot, root);
    EXPECT_FALSE(a.w().resource<mall::MallView>().open_bag);
}

// One item for each kind of action: slot 0 holds something to wield, slot 1 a stack to use and
// slot 2 gloves for the hands. The other slots up to 71 are empty, over three pages.
shared::items::Inventory sample() {
    auto inv = bag_of(72);
    inv.bag[0] = stack("iron_sword");
    inv.bag[1] = stack("potion_small", 5);
    inv.bag[2] = stack("leather_gloves");
    return inv;
}

// Opening the bag comes first because the pointer can only meet cells that are shown. Actions sent
// up to then are thrown away, so each test sees just its own.
struct Opened : BagApp {
    explicit Opened(shared::items::Inventory inv = sample()) : BagApp(std::move(inv)) {
        open_bag();
        take_sent<shared::items::InventoryAction>();
    }
};

// A press becomes a drag once the pointer has moved far enough, somewhere above 3 and at most 10
// pixels. Small shakes of the hand must still count as a click.
TEST(SlotPointer, AShortPressIsAClickAndALongOneADrag) {
    Opened a;
    auto& p = a.pointer();
    // 3 pixels of movement: still a click, which uses the potion.
    p.over(a.cell(Grid::Bag, 1));
    p.press();
    p.move_by({3, 0});
    p.release();
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Use{1}}}));
    EXPECT_FALSE(a.w().resource<inventory_ui::Dragging>().drag);
    a.clear_sounds();
    // 10 pixels and back over the same slot: a drag dropped where it began sends nothing.
    p.over(a.cell(Grid::Bag, 1));
    p.press();
    p.move_by({10, 0});
    EXPECT_TRUE(a.w().resource<inventory_ui::Dragging>().moving());
    EXPECT_TRUE(a.w().resource<inventory_ui::PointerOverUi>().over);
    // Going back to the starting point does not turn the drag into a click again, or the potion
    // would be used on release.
    p.move_by({-10, 0});
    p.release();
    EXPECT_TRUE(a.actions().empty());
    EXPECT_FALSE(a.w().resource<inventory_ui::Dragging>().drag);
    EXPECT_EQ(std::ranges::count(a.heard(), "ui.drag_start"), 1);
}

// What a drop sends depends on both ends. From bag to bag it is a Move with both indices. Onto an
// equipment slot it is a Use of the bag slot, and only if the item fits there.
TEST(SlotPointer, DropsFollowTheTable) {
    Opened a;
    auto& p = a.pointer();
    p.drag(a.cell(Grid::Bag, 0), a.cell(Grid::Bag, 5));
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Move{0, 5}}}));
    a.clear_sounds();
    p.drag(a.cell(Grid::Bag, 0), a.equipment(EquipSlot::Weapon));
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Use{0}}}));
    EXPECT_EQ(a.heard().back(), "ui.drop_slot");
    // None of these four may send anything. A sword is no ring and gloves do not go on the body.
    // The last two start from slots that hold nothing, as sample() fills no equipment slot.
    p.drag(a.cell(Grid::Bag, 0), a.equipment(EquipSlot::Ring));
    p.drag(a.cell(Grid::Bag, 2), a.equipment(EquipSlot::Body));
    p.drag(a.equipment(EquipSlot::Weapon), a.cell(Grid::Bag, 9));
    p.drag(a.cell(Grid::Bag, 7), a.cell(Grid::Bag, 8));  // an empty slot does not drag
    EXPECT_TRUE(a.actions().empty());
    // The gloves that were refused on the body are accepted on the hands, so it was the slot that
    // decided and not the item.
    p.drag(a.cell(Grid::Bag, 2), a.equipment(EquipSlot::Hands));
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Use{2}}}));
}

// The drag keeps the absolute index it started from while the page under it changes. Cell 1 of
// page 2 is slot 2 * 24 + 1 = 49, so the move is {0, 49}. Using the cell's own number would send
// the item to slot 1.
TEST(SlotPointer, DraggingOverATabTurnsThePageAndTheDropUsesTheAbsoluteIndex) {
    Opened a;
    auto& p = a.pointer();
    p.over(a.cell(Grid::Bag, 0));
    p.press();
    p.move_by({12, 0});
    // The sound of the lift is dropped here, so what is heard next belongs to the page turn.
    a.clear_sounds();
    p.over(a.tab(Grid::Bag, 2));
    EXPECT_EQ(a.w().resource<inventory_ui::Pages>().of(Grid::Bag), 2u);
    EXPECT_EQ(a.heard(), Strings{"ui.press"});
    // Moving on within the same tab must not turn the page or sound again.
    p.move_by({0, 2});
    EXPECT_TRUE(a.heard().empty());
    p.over(a.cell(Grid::Bag, 1));
    p.release();
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Move{0, 49}}}));
}

// Drop is sent for a filled bag slot while Shift is held. An empty slot, an equipment slot and a
// right-click without Shift send nothing, so three of these four clicks leave no action.
TEST(SlotPointer, ShiftRightClickDropsABagStackOnly) {
    Opened a;
    auto& p = a.pointer();
    a.hold(engine::KeyCode::ShiftLeft);
    p.click(a.cell(Grid::Bag, 1), MouseButton::Right);
    p.click(a.cell(Grid::Bag, 7), MouseButton::Right);                // empty
    p.click(a.equipment(EquipSlot::Head), MouseButton::Right);        // equipment
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Drop{1}}}));
    a.hold(engine::KeyCode::ShiftLeft, false);
    p.click(a.cell(Grid::Bag, 1), MouseButton::Right);
    EXPECT_TRUE(a.actions().empty());
}

// Without the client entity there is no connection to send over. A use, a sort, a move and a drop
// are then tried in turn. Their sounds tell the player that something was done, so they must stay
// silent.
TEST(SlotPointer, ActionsWithoutAConnectionPlayNoSuccessSound) {
    Opened a;
    a.w().despawn(a.client());
    auto& p = a.pointer();
    p.click(a.cell(Grid::Bag, 1));
    p.click(a.node<inventory_ui::SortButton>());
    p.drag(a.cell(Grid::Bag, 0), a.cell(Grid::Bag, 5));
    a.hold(engine::KeyCode::ShiftLeft);
    p.click(a.cell(Grid::Bag, 1), MouseButton::Right);
    const Strings heard = a.heard();
    EXPECT_EQ(std::ranges::count(heard, "ui.click"), 0);
    EXPECT_EQ(std::ranges::count(heard, "ui.drop_slot"), 0);
    EXPECT_EQ(std::ranges::count(heard, "ui.drag_start"), 1) << "the drag itself still lifts";
}

// Only the click's own key is counted, so other sounds the pointer causes on its way do not
// matter.
TEST(SlotPointer, SortSendsOnceWithAClick) {
    Opened a;
    a.pointer().click(a.node<inventory_ui::SortButton>());
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Sort{}}}));
    EXPECT_EQ(std::ranges::count(a.heard(), "ui.click"), 1);
}

// Reads the texts that are direct children of the tooltip, in the order the query gives them. It
// does not look at visibility, so check that separately.
Strings tooltip_lines(BagApp& a) {
    Strings lines;
    const auto tooltip = a.node<inventory_ui::Tooltip>();
    for (auto [e, parent, text] : a.w().query<engine::Entity, const engine::ChildOf, const ui::Text>())
        if (parent.parent == tooltip) lines.push_back(text.value);
    return lines;
}

// The description is taken from the language data, so rewording it does not break the test. The
// other lines are spelled out: full condition comes from a wear of 0, and the last two tell what
// the mouse does with this item.
TEST(Tooltip, ShowsTheHoveredItemAndHidesDuringADrag) {
    Opened a;
    const auto tooltip = a.node<inventory_ui::Tooltip>();
    a.pointer().over(a.cell(Grid::Bag, 0));
    ASSERT_EQ(a.visibility(tooltip), ui::Visibility::Inherited);
    EXPECT_EQ(tooltip_lines(a), (Strings{"Iron Sword", "Tool", "+9 damage", "Condition 100%",
                                         std::string(a.w().resource<shared::lang::Lang>().get("item.iron_sword.desc")),
                                         "Value: 60 gold", "Click: equip", "Shift+Right-click: drop"}));
    a.pointer().press();
    a.pointer().move_by({10, 0});
    EXPECT_EQ(a.visibility(tooltip), ui::Visibility::Hidden) << "hidden while the drag moves";
    a.pointer().release();
    // The drag is over, so it is the empty cell that keeps the tooltip hidden here.
    a.pointer().over(a.cell(Grid::Bag, 9));
    EXPECT_EQ(a.visibility(tooltip), ui::Visibility::Hidden);
}

// The index 60000 is not in the item data, as can happen with a number sent from outside. The slot
// has to be drawn without looking the item up: no icon, no count although the stack holds 4, and
// no tooltip.
TEST(UnknownItems, ShowAsEmptySlots) {
    auto inv = sample();
    inv.bag[3] = shared::items::ItemStack{60000, 4, 0, 0, 0};
    Opened a(inv);
    const auto& view = a.view(a.cell(Grid::Bag, 3));
    EXPECT_EQ(a.visibility(view.icon), ui::Visibility::Hidden);
    EXPECT_EQ(a.text(view.count), "");
    a.pointer().over(a.cell(Grid::Bag, 3));
    EXPECT_EQ(a.visibility(a.node<inventory_ui::Tooltip>()), ui::Visibility::Hidden);
}

// Opening a shop shows the bag and moves its panel aside by a left margin. Closing the shop undoes
// both, but the bag is closed only if the shop had opened it.
TEST(FollowShop, OpensTheBagBesideAShopAndClosesItAfter) {
    BagApp a;
    const auto root = a.node<inventory_ui::InventoryWindow>();
    const auto panel = a.node<inventory_ui::InventoryPanel>();
    const auto margin = [&] { return a.w().get<ui::Node>(panel)->margin.left; };
    a.insert_resource(npc::OpenShop{});
    // One frame passes with no shop, so that the next one sees a shop being opened.
    a.frame();
    a.w().resource_mut<npc::OpenShop>().shop = npc::TownTalker{.shop = "smith", .title = "keeper", .at = {}, .knock = false};
    a.frame();
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_EQ(margin(), ui::px(inventory_ui::kBesideOffset));
    a.w().resource_mut<npc::OpenShop>().shop.reset();
    a.frame();
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    EXPECT_EQ(margin(), ui::px(0));

    // A bag the player opened stays open when the shop closes; only the margin goes back.
    a.key(engine::KeyCode::KeyI);
    // This time the bag is already open when the shop appears, so the shop must not count as the
    // one that opened it.
    a.w().resource_mut<npc::OpenShop>().shop = npc::TownTalker{.shop = "smith", .title = "keeper", .at = {}, .knock = false};
    a.frame();
    EXPECT_EQ(margin(), ui::px(inventory_ui::kBesideOffset));
    a.w().resource_mut<npc::OpenShop>().shop.reset();
    a.frame();
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_EQ(margin(), ui::px(0));
}

}  // namespace
