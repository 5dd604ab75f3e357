// The bag windows in a headless app: tabs and pages, the parts' geometry on computed
// rectangles, footers and the HUD button, opening and closing, and pointer scripts through the
// engine's picking for clicks, drags, drops, page turns and Shift+right-click.
#include <gtest/gtest.h>

#include "inventory/bag_app.hpp"

namespace {

using namespace bag_app;
using inventory_data::item;
using inventory_data::stack;
using inventory_ui::Grid;
using shared::items::EquipSlot;
using shared::items::InventoryAction;
using Strings = std::vector<std::string>;

shared::items::Inventory bag_of(std::size_t slots, std::size_t filled = 0) {
    shared::items::Inventory inv;
    inv.bag.assign(slots, std::nullopt);
    for (std::size_t i = 0; i < filled && i < slots; ++i) inv.bag[i] = stack("wood", 2);
    return inv;
}

std::size_t tabs_shown(BagApp& a, Grid grid) {
    std::size_t n = 0;
    for (auto [e, tab] : a.app.world().query<engine::Entity, const inventory_ui::PageButton>())
        if (tab.grid == grid && a.app.world().get<ui::Node>(e)->display != ui::Display::None) ++n;
    return n;
}

TEST(BagTabs, FollowTheBagLengthAndThePageIsPulledBackWhenItShrinks) {
    BagApp a(bag_of(48));
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 2u);
    EXPECT_EQ(tabs_shown(a, Grid::MallBag), 4u);

    a.res<inventory::LocalInventory>().inventory = bag_of(49);
    a.res<inventory_ui::Pages>().of(Grid::Bag) = 2;
    a.frame();
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 3u);
    const auto displayed = [&](engine::Entity e) { return a.app.world().get<ui::Node>(e)->display != ui::Display::None; };
    EXPECT_TRUE(displayed(a.cell(Grid::Bag, 0)));
    EXPECT_FALSE(displayed(a.cell(Grid::Bag, 1)));
    EXPECT_EQ(a.app.world().get<inventory_ui::SlotView>(a.cell(Grid::Bag, 0))->index, 48);

    a.res<inventory::LocalInventory>().inventory = bag_of(72);
    a.frame();
    a.res<inventory::LocalInventory>().inventory = bag_of(48);
    a.frame();
    EXPECT_EQ(a.res<inventory_ui::Pages>().of(Grid::Bag), 1u);
}

TEST(BagFooter, CountsAnEmptyBagAsZeroOfZeroInRed) {
    BagApp a(bag_of(0));
    EXPECT_EQ(tabs_shown(a, Grid::Bag), 0u);
    EXPECT_EQ(a.app.world().get<ui::Node>(a.cell(Grid::Bag, 0))->display, ui::Display::None);
    const auto footer = a.find<inventory_ui::FooterText>(
        [](const auto& f) { return f.kind == inventory_ui::FooterKind::BagCount; });
    EXPECT_EQ(a.text(footer), "0 / 0");
    const auto count = a.find<inventory_ui::BagButtonCount>();
    EXPECT_EQ(a.text(count), "0/0");
    EXPECT_EQ(a.app.world().get<ui::TextColour>(count)->colour, inventory_ui::colour::kRed);

    a.res<inventory::LocalInventory>().inventory = bag_of(48, 45);
    a.frame();
    EXPECT_EQ(a.text(footer), "45 / 48");
    EXPECT_EQ(a.text(count), "45/48");
    EXPECT_EQ(a.app.world().get<ui::TextColour>(count)->colour, inventory_ui::colour::kGold);
}

TEST(BagWindow, PartsSitWhereTheLayoutSays) {
    ::setenv("TOVEL_OPEN_INVENTORY", "1", 1);
    BagApp a(bag_of(240));  // every tab shown
    ::unsetenv("TOVEL_OPEN_INVENTORY");
    const auto panel = a.find<inventory_ui::InventoryPanel>();
    const auto rect = [&](engine::Entity e) { return a.in_panel(e, panel); };
    EXPECT_EQ(a.computed(panel).rect.width(), 748);
    EXPECT_EQ(a.computed(panel).rect.height(), 712);
    EXPECT_FLOAT_EQ(a.computed(panel).scale, 0.77f);

    const auto close = a.find<inventory_ui::CloseButton>([](const auto& c) { return c.window == inventory_ui::WindowId::Bag; });
    EXPECT_EQ(rect(close), (ui::Rect{676, 22, 716, 62}));
    const auto tab = [&](Grid g, std::uint32_t k) {
        return a.find<inventory_ui::PageButton>([&](const auto& t) { return t.grid == g && t.page == k; });
    };
    EXPECT_EQ(rect(tab(Grid::Bag, 0)), (ui::Rect{675, 110, 711, 156}));
    EXPECT_EQ(rect(tab(Grid::Bag, 9)).y0, 578);
    EXPECT_EQ(rect(tab(Grid::Bag, 9)).y1, 624);
    // Cells are 72 wide with 8 between, the four columns centred in the 360-wide box at 313.
    EXPECT_EQ(rect(a.cell(Grid::Bag, 0)).x0, 313 + 24);
    EXPECT_EQ(rect(a.cell(Grid::Bag, 5)).x0 - rect(a.cell(Grid::Bag, 0)).x0, 80);
    EXPECT_EQ(rect(a.cell(Grid::Bag, 5)).y0 - rect(a.cell(Grid::Bag, 0)).y0, 80);
    EXPECT_EQ(rect(a.cell(Grid::Bag, 23)).x0 - rect(a.cell(Grid::Bag, 0)).x0, 240);
    EXPECT_EQ(rect(a.cell(Grid::Bag, 23)).y0 - rect(a.cell(Grid::Bag, 0)).y0, 400);
    EXPECT_EQ(rect(a.equipment(EquipSlot::Head)), (ui::Rect{142, 154, 202, 214}));
    EXPECT_EQ(rect(a.equipment(EquipSlot::Rod)), (ui::Rect{214, 456, 274, 516}));
    EXPECT_EQ(rect(a.find<inventory_ui::SortButton>()), (ui::Rect{586, 642, 710, 680}));

    // The mall bag, 484 wide: its close button at 412, its tabs at 408.
    const auto mall_close =
        a.find<inventory_ui::CloseButton>([](const auto& c) { return c.window == inventory_ui::WindowId::MallBag; });
    const auto mall_panel = a.app.world().parent(mall_close);
    EXPECT_EQ(a.in_panel(mall_close, mall_panel).x0, 412);
    EXPECT_EQ(a.in_panel(tab(Grid::MallBag, 0), mall_panel).x0, 408);
    EXPECT_EQ(a.in_panel(a.find<inventory_ui::MallShopButton>(), mall_panel), (ui::Rect{322, 642, 446, 680}));
}

TEST(BagWindow, OpensWithIOrTheButtonAndClosesAgain) {
    BagApp a(bag_of(48));
    const auto root = a.find<inventory_ui::InventoryWindow>();
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    a.heard();
    a.press(engine::KeyCode::KeyI);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_EQ(a.heard(), Strings{"ui.window_open"});
    a.press(engine::KeyCode::KeyI);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    EXPECT_EQ(a.heard(), Strings{"ui.window_close"});
    // While a text field has the keys, I types a letter and the window stays as it is.
    a.app.world().insert_resource(engine::InterfaceFocus{.typing = true});
    a.press(engine::KeyCode::KeyI);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    a.app.world().insert_resource(engine::InterfaceFocus{});
    a.click(a.centre(a.find<inventory_ui::BagButton>()));
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    a.click(a.centre(a.find<inventory_ui::CloseButton>(
        [](const auto& c) { return c.window == inventory_ui::WindowId::Bag; })));
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
}

TEST(MallBagWindow, TheMallsRequestKeepsItOpenAgainstB) {
    BagApp a;
    const auto root = a.find<inventory_ui::BagWindow>([](const auto& w) { return w.window == inventory_ui::WindowId::MallBag; });
    a.press(engine::KeyCode::KeyB);
    ASSERT_EQ(a.visibility(root), ui::Visibility::Inherited);
    a.heard();
    a.res<inventory_ui::Hovered>().slot = root;
    a.res<mall::MallView>().open_bag = true;
    a.press(engine::KeyCode::KeyB);
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_TRUE(a.heard().empty());
    EXPECT_EQ(a.res<inventory_ui::Hovered>().slot, root);
    EXPECT_FALSE(a.res<mall::MallView>().open_bag);
}

struct Opened : BagApp {
    explicit Opened(shared::items::Inventory inv, bool connected = true) : BagApp(std::move(inv), connected) {
        press(engine::KeyCode::KeyI);
        clear();
    }
};

shared::items::Inventory sample() {
    auto inv = bag_of(72);
    inv.bag[0] = stack("iron_sword");
    inv.bag[1] = stack("potion_small", 5);
    inv.bag[2] = stack("leather_gloves");
    return inv;
}

TEST(SlotPointer, AShortPressIsAClickAndALongOneADrag) {
    Opened a(sample());
    const auto from = a.centre(a.cell(Grid::Bag, 1));
    // 3 pixels of movement: still a click, which uses the potion.
    a.pointer(from);
    a.pointer(from, true);
    a.pointer({from.x + 3, from.y}, true);
    a.pointer({from.x + 3, from.y});
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Use{1}}}));
    EXPECT_FALSE(a.res<inventory_ui::Dragging>().drag);
    a.clear();
    // 10 pixels and back over the same slot: a drag dropped where it began sends nothing.
    a.pointer(from, true);
    a.pointer({from.x + 10, from.y}, true);
    EXPECT_TRUE(a.res<inventory_ui::Dragging>().moving());
    EXPECT_TRUE(a.res<inventory_ui::PointerOverUi>().over);
    a.pointer(from, true);
    a.pointer(from);
    EXPECT_TRUE(a.sent().empty());
    EXPECT_FALSE(a.res<inventory_ui::Dragging>().drag);
    const auto sounds = a.heard();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "ui.drag_start"), 1);
}

TEST(SlotPointer, DropsFollowTheTable) {
    Opened a(sample());
    a.drag(a.centre(a.cell(Grid::Bag, 0)), a.centre(a.cell(Grid::Bag, 5)));
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Move{0, 5}}}));
    a.clear();
    a.drag(a.centre(a.cell(Grid::Bag, 0)), a.centre(a.equipment(EquipSlot::Weapon)));
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Use{0}}}));
    EXPECT_EQ(a.heard().back(), "ui.drop_slot");
    a.clear();
    a.drag(a.centre(a.cell(Grid::Bag, 0)), a.centre(a.equipment(EquipSlot::Ring)));
    a.drag(a.centre(a.cell(Grid::Bag, 2)), a.centre(a.equipment(EquipSlot::Body)));
    a.drag(a.centre(a.equipment(EquipSlot::Weapon)), a.centre(a.cell(Grid::Bag, 9)));
    EXPECT_TRUE(a.sent().empty());
    a.drag(a.centre(a.cell(Grid::Bag, 2)), a.centre(a.equipment(EquipSlot::Hands)));
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Use{2}}}));
}

TEST(SlotPointer, DraggingOverATabTurnsThePageAndTheDropUsesTheAbsoluteIndex) {
    Opened a(sample());
    const auto third_tab = a.find<inventory_ui::PageButton>([](const auto& t) { return t.grid == Grid::Bag && t.page == 2; });
    const auto from = a.centre(a.cell(Grid::Bag, 0));
    a.pointer(from);
    a.pointer(from, true);
    a.pointer({from.x + 12, from.y}, true);
    a.heard();
    a.pointer(a.centre(third_tab), true);
    EXPECT_EQ(a.res<inventory_ui::Pages>().of(Grid::Bag), 2u);
    EXPECT_EQ(a.heard(), Strings{"ui.press"});
    a.pointer({a.centre(third_tab).x, a.centre(third_tab).y + 2}, true);
    EXPECT_TRUE(a.heard().empty());
    const auto second_cell = a.centre(a.cell(Grid::Bag, 1));
    a.pointer(second_cell, true);
    a.pointer(second_cell);
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Move{0, 49}}}));
}

TEST(SlotPointer, ShiftRightClickDropsABagStackOnly) {
    Opened a(sample());
    a.hold(engine::KeyCode::ShiftLeft);
    a.click(a.centre(a.cell(Grid::Bag, 1)), true);
    a.click(a.centre(a.cell(Grid::Bag, 7)), true);          // empty
    a.click(a.centre(a.equipment(EquipSlot::Head)), true);  // equipment
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Drop{1}}}));
    a.let_go(engine::KeyCode::ShiftLeft);
    a.clear();
    a.click(a.centre(a.cell(Grid::Bag, 1)), true);
    EXPECT_TRUE(a.sent().empty());
}

TEST(SlotPointer, ActionsWithoutAConnectionPlayNoSuccessSound) {
    Opened a(sample(), false);
    a.click(a.centre(a.cell(Grid::Bag, 1)));
    a.click(a.centre(a.find<inventory_ui::SortButton>()));
    a.drag(a.centre(a.cell(Grid::Bag, 0)), a.centre(a.cell(Grid::Bag, 5)));
    for (const std::string& key : a.heard()) {
        EXPECT_NE(key, "ui.click");
        EXPECT_NE(key, "ui.drop_slot");
    }
}

TEST(SlotPointer, SortSendsOnceWithAClick) {
    Opened a(sample());
    a.click(a.centre(a.find<inventory_ui::SortButton>()));
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Sort{}}}));
    const auto sounds = a.heard();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "ui.click"), 1);
}

TEST(Tooltip, ShowsTheHoveredItemAndHidesDuringADrag) {
    Opened a(sample());
    const auto tooltip = a.find<inventory_ui::Tooltip>();
    a.pointer(a.centre(a.cell(Grid::Bag, 0)));
    ASSERT_EQ(a.visibility(tooltip), ui::Visibility::Inherited);
    Strings lines;
    for (auto [e, parent, text] : a.app.world().query<engine::Entity, const engine::ChildOf, const ui::Text>())
        if (parent.parent == tooltip) lines.push_back(text.value);
    EXPECT_EQ(lines, (Strings{"Iron Sword", "Tool", "+9 damage", "Condition 100%", std::string(inventory_data::data().en.get("item.iron_sword.desc")),
                             "Value: 60 gold", "Click: equip", "Shift+Right-click: drop"}));
    a.pointer(a.centre(a.cell(Grid::Bag, 9)));
    EXPECT_EQ(a.visibility(tooltip), ui::Visibility::Hidden);
}

TEST(UnknownItems, ShowAsEmptySlots) {
    auto inv = sample();
    inv.bag[3] = shared::items::ItemStack{60000, 4, 0, 0, 0};
    Opened a(inv);
    const auto view = *a.app.world().get<inventory_ui::SlotView>(a.cell(Grid::Bag, 3));
    EXPECT_EQ(a.visibility(view.icon), ui::Visibility::Hidden);
    EXPECT_EQ(a.text(view.count), "");
    a.pointer(a.centre(a.cell(Grid::Bag, 3)));
    EXPECT_EQ(a.visibility(a.find<inventory_ui::Tooltip>()), ui::Visibility::Hidden);
}

TEST(FollowShop, OpensTheBagBesideAShopAndClosesItAfter) {
    BagApp a;
    const auto root = a.find<inventory_ui::InventoryWindow>();
    const auto panel = a.find<inventory_ui::InventoryPanel>();
    a.app.world().insert_resource(npc::OpenShop{});
    a.frame();
    a.res<npc::OpenShop>().shop = npc::TownTalker{.shop = "smith", .title = "keeper", .at = {}, .knock = false};
    a.frame();
    EXPECT_EQ(a.visibility(root), ui::Visibility::Inherited);
    EXPECT_EQ(a.app.world().get<ui::Node>(panel)->margin.left, ui::px(inventory_ui::kBesideOffset));
    a.res<npc::OpenShop>().shop.reset();
    a.frame();
    EXPECT_EQ(a.visibility(root), ui::Visibility::Hidden);
    EXPECT_EQ(a.app.world().get<ui::Node>(panel)->margin.left, ui::px(0));
}

}  // namespace
