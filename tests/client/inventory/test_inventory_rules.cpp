// The bag windows' rules as plain functions: pages, counts, the drop table, the click priority,
// the forge's laying rule, the stats, placements and the quick bar's parsing.
#include <gtest/gtest.h>

#include "client/common/item_text.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/inventory/inventory_ui_systems.hpp"
#include "client/inventory/quickbar_ui.hpp"
#include "inventory/inventory_data.hpp"

namespace {

using namespace client;
using namespace client::inventory_ui;
using inventory_data::data;
using inventory_data::item;
using inventory_data::stack;
using shared::items::EquipSlot;
using shared::items::InventoryAction;
namespace ui = engine::ui;

// Rounding up keeps a partly filled last page reachable: 25 slots need a second page for one slot,
// while exactly 48 must not open an empty third. No slots means no pages, not one blank page.
TEST(BagPages, AreTwentyFourSlotsEachAndTheCountRoundsUp) {
    const std::pair<std::size_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {24, 1}, {25, 2}, {48, 2}, {49, 3}, {240, 10}};
    for (auto [slots, pages] : cases) EXPECT_EQ(page_count(slots), pages) << slots;
}

// The count wins over the enhancement, so a stack of 3 at level 4 shows "3" and its level stays
// hidden. A null pointer stands for an empty slot and must give empty text.
TEST(SlotCounts, ShowTheCountFromTwoElseTheEnhancement) {
    const auto st = [](std::uint32_t count, std::uint8_t level) { return shared::items::ItemStack{0, count, level, 0, 0}; };
    EXPECT_EQ(count_text(nullptr), "");
    const auto one = st(1, 0), plus4 = st(1, 4), three4 = st(3, 4), zero4 = st(0, 4);
    EXPECT_EQ(count_text(&one), "");
    EXPECT_EQ(count_text(&plus4), "+4");
    EXPECT_EQ(count_text(&three4), "3");
    // The rule asks for a count of two or more, so a count of 0 takes the same branch as 1 and
    // falls through to the enhancement.
    EXPECT_EQ(count_text(&zero4), "+4");
}

TEST(EquipSlots, FollowTheItemKind) {
    // Items that cannot be worn must give nullopt rather than some default slot, because each enum
    // value is a real slot.
    const std::pair<std::string_view, std::optional<EquipSlot>> cases[] = {
        {"quiver", EquipSlot::Back},       {"training_bow", EquipSlot::Bow}, {"iron_sword", EquipSlot::Weapon},
        {"stone_axe", EquipSlot::Axe},     {"fishing_rod", EquipSlot::Rod},  {"leather_gloves", EquipSlot::Hands},
        {"iron_helmet", EquipSlot::Head},  {"potion_small", std::nullopt},   {"iron_ore", std::nullopt}};
    for (auto [key, slot] : cases) EXPECT_EQ(shared::items::equip_slot_of(data().db.items[item(key)]), slot) << key;
}

// Each row gives a drag, the slot it lands on and the exact action expected. Nothing crosses
// between the mall bag and the other grids, and a drop on the starting slot does nothing.
TEST(DropTable, EveryRow) {
    shared::items::Inventory inv;
    inv.bag[0] = stack("iron_sword");
    inv.bag[1] = stack("leather_gloves");
    inv.bag[2] = stack("quiver");
    inv.bag[3] = stack("potion_small", 5);
    using MA = shared::mall::MallAction;
    // For an equipment target the index is the EquipSlot's own number, so the enum has to be
    // narrowed to the byte that the table holds.
    const auto w = [](EquipSlot s) { return static_cast<std::uint8_t>(s); };
    // The drag carries its own source and index; target and j name the slot under the pointer,
    // with j counted inside that target's grid.
    struct Case {
        DragRecord drag;
        SlotSource target;
        std::uint8_t j;
        DropEffect want;
    };
    // Equipping is sent as Use of the bag slot, not as a Move to an equipment slot; the target
    // only has to match the item's own slot. The sword in bag slot 0 gives Use{0} over Weapon but
    // NoDrop over Ring. An index such as 200 must be rejected before the bag is read.
    const Case cases[] = {
        {{SlotSource::MallBag, 4, true}, SlotSource::MallBag, 9, MA{MA::Move{4, 9}}},
        {{SlotSource::MallBag, 4, true}, SlotSource::MallBag, 4, NoDrop{}},
        {{SlotSource::MallBag, 4, true}, SlotSource::Bag, 9, NoDrop{}},
        {{SlotSource::MallBag, 4, true}, SlotSource::Equipment, 2, NoDrop{}},
        {{SlotSource::Bag, 0, true}, SlotSource::Bag, 7, InventoryAction{InventoryAction::Move{0, 7}}},
        {{SlotSource::Bag, 0, true}, SlotSource::Bag, 0, NoDrop{}},
        {{SlotSource::Bag, 0, true}, SlotSource::Equipment, w(EquipSlot::Weapon), InventoryAction{InventoryAction::Use{0}}},
        {{SlotSource::Bag, 0, true}, SlotSource::Equipment, w(EquipSlot::Ring), NoDrop{}},
        {{SlotSource::Bag, 1, true}, SlotSource::Equipment, w(EquipSlot::Hands), InventoryAction{InventoryAction::Use{1}}},
        {{SlotSource::Bag, 1, true}, SlotSource::Equipment, w(EquipSlot::Body), NoDrop{}},
        {{SlotSource::Bag, 2, true}, SlotSource::Equipment, w(EquipSlot::Back), InventoryAction{InventoryAction::Use{2}}},
        {{SlotSource::Bag, 3, true}, SlotSource::Equipment, w(EquipSlot::Weapon), NoDrop{}},
        {{SlotSource::Bag, 5, true}, SlotSource::Equipment, w(EquipSlot::Weapon), NoDrop{}},   // empty slot
        {{SlotSource::Bag, 200, true}, SlotSource::Equipment, w(EquipSlot::Weapon), NoDrop{}}, // past the bag
        {{SlotSource::Bag, 0, true}, SlotSource::MallBag, 3, NoDrop{}},
    };
    // The byte-sized index is cast to int for the failure message, since a stream would print it
    // as a character.
    for (const Case& c : cases)
        EXPECT_EQ(drop_effect(c.drag, c.target, c.j, inv, data().db), c.want)
            << int(c.drag.source) << ":" << int(c.drag.index) << " -> " << int(c.target) << ":" << int(c.j);
}

// The open windows decide what a plain click means, so the same bag slot can be picked for the
// shop, laid on the forge or used.
TEST(SlotClicks, PreferTheShopThenTheForgeThenUse) {
    using P = ui::PointerButton;
    struct Case {
        SlotSource source;
        P button;
        bool shift, shop, forge;
        ClickAction want;
    };
    // The shop takes bag slots only. With both windows open a worn piece therefore goes to the
    // forge, and with the shop alone it is unequipped. Dropping needs shift, the secondary button
    // and a bag slot together; lacking one of them, the click does nothing.
    const Case cases[] = {
        {SlotSource::Bag, P::Primary, false, true, true, ClickAction::PickForShop},
        {SlotSource::Equipment, P::Primary, false, true, true, ClickAction::LayOnForge},
        {SlotSource::Bag, P::Primary, false, false, true, ClickAction::LayOnForge},
        {SlotSource::Bag, P::Primary, false, false, false, ClickAction::UseOrUnequip},
        {SlotSource::Equipment, P::Primary, false, true, false, ClickAction::UseOrUnequip},
        {SlotSource::Bag, P::Secondary, true, false, false, ClickAction::Drop},
        {SlotSource::Bag, P::Secondary, false, false, false, ClickAction::Nothing},
        {SlotSource::Equipment, P::Secondary, true, false, false, ClickAction::Nothing},
        {SlotSource::Bag, P::Middle, true, false, false, ClickAction::Nothing},
        {SlotSource::MallBag, P::Primary, false, false, false, ClickAction::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(click_action(c.source, c.button, c.shift, c.shop, c.forge), c.want)
            << int(c.source) << " " << int(c.button) << c.shift << c.shop << c.forge;
}

// One Forge is carried through the whole test, so each step depends on what the earlier ones laid
// and their order matters.
TEST(ForgeLaying, PiecesReplaceMaterialsStackUpToFourAndAFailedLayChangesNothing) {
    using forge_ui::LaidItem;
    using forge_ui::LaidSource;
    inventory::LocalInventory inv;
    const char* materials[] = {"iron_ore", "wood", "stone", "cloth", "herb"};
    // Five different materials are one more than the forge holds, which leaves slot 4 to be
    // refused later.
    for (std::size_t i = 0; i < 5; ++i) inv.inventory.bag[i] = stack(materials[i], 3);
    inv.inventory.bag[5] = stack("iron_sword");
    inv.inventory.equipment[static_cast<std::size_t>(EquipSlot::Head)] = stack("iron_helmet");
    const auto& db = data().db;

    forge_ui::Forge forge;
    for (std::uint8_t i = 0; i < 4; ++i) EXPECT_TRUE(forge_ui::lay_item(forge, LaidSource::Bag, i, inv, db));
    // True here means the item lies on the forge, not that the list grew: the size stays at 4.
    EXPECT_TRUE(forge_ui::lay_item(forge, LaidSource::Bag, 0, inv, db));  // laid already: no change
    ASSERT_EQ(forge.laid.size(), 4u);
    // A material is recorded by its item with index 0, whichever bag slot it came from. Wood laid
    // from slot 1 further down also gets index 0.
    EXPECT_EQ(forge.laid[0], (LaidItem{LaidSource::Material, 0, item("iron_ore")}));
    EXPECT_TRUE(forge.forging);

    // Values other than the defaults are set so that a reset can be told from a field that was
    // never touched.
    forge.pick = 3, forge.count = 7, forge.catalysts = 2, forge.confirming = true;
    const forge_ui::Forge chosen = forge;
    EXPECT_FALSE(forge_ui::lay_item(forge, LaidSource::Bag, 4, inv, db));  // a fifth material
    EXPECT_EQ(forge.laid, chosen.laid);
    EXPECT_EQ(forge.pick, 0u) << "refused, but the choice starts afresh";
    EXPECT_EQ(forge.count, 1u);

    // The refused fifth material has already reset the choice, so it is set again before the next
    // refusals are checked.
    forge.pick = 3, forge.count = 7, forge.catalysts = 2, forge.confirming = true;
    const forge_ui::Forge before = forge;
    // With no item to lay, the call must return before it touches anything, so the whole Forge is
    // compared and not just the list. Equipment slot 1 is empty too, as only the helmet is worn.
    EXPECT_FALSE(forge_ui::lay_item(forge, LaidSource::Bag, 30, inv, db));  // an empty slot
    EXPECT_FALSE(forge_ui::lay_item(forge, LaidSource::Bag, 200, inv, db));  // past the bag
    EXPECT_FALSE(forge_ui::lay_item(forge, LaidSource::Equipment, 1, inv, db));
    EXPECT_EQ(forge, before);

    // Unlike a material, a piece keeps its real source and slot, here Bag 5. It clears all four
    // materials and also resets the catalysts and the confirmation.
    EXPECT_TRUE(forge_ui::lay_item(forge, LaidSource::Bag, 5, inv, db));  // a tool replaces them
    EXPECT_EQ(forge.laid, (std::vector{LaidItem{LaidSource::Bag, 5, item("iron_sword")}}));
    EXPECT_EQ(forge.pick, 0u);
    EXPECT_EQ(forge.count, 1u);
    EXPECT_EQ(forge.catalysts, 0u);
    EXPECT_FALSE(forge.confirming);
    EXPECT_TRUE(forge_ui::lay_item(forge, LaidSource::Bag, 1, inv, db));  // a material replaces the tool
    EXPECT_EQ(forge.laid, (std::vector{LaidItem{LaidSource::Material, 0, item("wood")}}));
    EXPECT_TRUE(forge_ui::lay_item(forge, LaidSource::Equipment, 0, inv, db));
    EXPECT_EQ(forge.laid, (std::vector{LaidItem{LaidSource::Equipment, 0, item("iron_helmet")}}));

    // Names come back one per entry in the order given, with duplicates kept, so wood listed twice
    // is named twice.
    EXPECT_EQ(forge_ui::item_names(data().en, db, {item("wood"), item("wood"), item("iron_ore")}),
              (std::vector<std::string>{"Wood", "Wood", "Iron Ore"}));
    EXPECT_TRUE(forge_ui::item_names(data().en, db, {}).empty());
}

// The colour depends on the free slots: 44 of 48 leaves four and stays light, 45 leaves three and
// turns gold. Full has to be tested before nearly full, because zero free also lies within three;
// a bag of size 0 counts as full.
TEST(BagButtonCount, TurnsGoldWithThreeFreeAndRedWhenFull) {
    EXPECT_EQ(bag_count_colour(44, 48), colour::kLight);
    EXPECT_EQ(bag_count_colour(45, 48), colour::kGold);
    EXPECT_EQ(bag_count_colour(48, 48), colour::kRed);
    EXPECT_EQ(bag_count_colour(0, 0), colour::kRed);
}

TEST(Placement, TooltipStaysInsideAndTheButtonRowFollowsTheHealthDisplay) {
    const ui::Vec2 window{1280, 720}, tip{250, 120};
    // The tooltip sits 18 px right of and below the pointer, then is held 4 px inside the window.
    // At x 1200 it would end at 1200 + 18 + 250 = 1468, so it is pulled back to 1026.
    EXPECT_EQ(tooltip_place({100, 100}, tip, window), (ui::Vec2{118, 118}));
    EXPECT_EQ(tooltip_place({1200, 100}, tip, window), (ui::Vec2{1280 - 250 - 4, 118}));
    EXPECT_EQ(tooltip_place({-30, -30}, tip, window), (ui::Vec2{4, 4}));
    // Each button starts where the one before it ends: 216 + 70 = 286, then + 50 = 336, then + 40
    // = 376.
    const ButtonRow open = button_row(false, 0, 70, 50, 40);
    EXPECT_EQ(open.left, (std::array<float, 4>{216, 286, 336, 376}));
    EXPECT_EQ(open.top, 12);
    EXPECT_EQ(open.height, 36);
    const ButtonRow folded = button_row(true, 40, 70, 50, 40);
    EXPECT_EQ(folded.left[0], 54);
    EXPECT_EQ(folded.top, 0);
    EXPECT_EQ(folded.height, 30);
    // A health panel wider than its room (a long health text) pushes the row right, never under it.
    EXPECT_EQ(button_row(false, 252, 70, 50, 40).left[0], 258);
    EXPECT_EQ(button_row(true, 80, 70, 50, 40).left[0], 86);

    engine::Window w;
    w.physical_width = 1600;
    w.system_scale_factor = 1;
    // The second argument divides the width, so one window can pass at scale 1 and fail at scale
    // 2.
    EXPECT_TRUE(wide_enough(w, 1));
    EXPECT_FALSE(wide_enough(w, 2));  // 800 interface units
    w.physical_width = 958;
    EXPECT_FALSE(wide_enough(w, 1));
}

TEST(Stats, ReadZeroWithoutArmourAndSpeedAlwaysZero) {
    const auto& d = data();
    StatInputs in;
    // The fraction shows that health is rounded, not cut off: 99.6 must read 100.
    in.max_health = 99.6f;
    shared::items::Inventory bare;
    auto texts = stat_texts(in, bare, d.db, d.balance, d.perks);
    EXPECT_EQ(texts[0], "0");  // nothing in hand
    EXPECT_EQ(texts[1], "0");
    EXPECT_EQ(texts[2], "100");
    EXPECT_EQ(texts[3], "0%");

    shared::items::Inventory armed;
    armed.equipment[static_cast<std::size_t>(EquipSlot::Weapon)] = stack("iron_sword");
    armed.equipment[static_cast<std::size_t>(EquipSlot::Head)] = stack("iron_helmet");
    texts = stat_texts(in, armed, d.db, d.balance, d.perks);
    // The expected attack is worked out through the same balance data, so the test follows changes
    // to its factors; the literal arguments still have to match the sword.
    const float want_attack = d.balance.weapon_damage(shared::combat::Weapon::Sword, 9, 1, 0, 0, 0);
    EXPECT_EQ(texts[0], std::to_string(rounded(want_attack)));
    const float k = d.balance.combat.defense_scale;
    // The bracket shows the share of damage taken off by 3 defence, 1 - k / (3 + k). If k were 27,
    // that would be 1 - 27 / 30, or 10%. With no defence the text is a bare "0" without a bracket.
    EXPECT_EQ(texts[1], "3 (-" + std::to_string(rounded((1 - k / (3 + k)) * 100)) + "%)");
}

TEST(UnknownItems, HaveNoIconAndBagSlotsPast255AreNotSent) {
    EXPECT_EQ(inventory::icon_cell(data().db, item("iron_sword")), 33);
    EXPECT_EQ(inventory::icon_cell(data().db, 60000), std::nullopt);
    // This is a copy, so the bad icon set next does not leak into the data shared with other
    // tests.
    auto db = data().db;
    // The atlas has 152 cells numbered from 0, so 151 is the last valid one and 152 the first to
    // be refused.
    db.items[item("wood")].icon = 152;  // beyond the 4 x 38 atlas
    EXPECT_EQ(inventory::icon_cell(db, item("wood")), std::nullopt);
    EXPECT_EQ(wire_slot(255, "test"), std::optional<std::uint8_t>(255));
    // A slot travels as one byte. Cast without a check, 256 would wrap to 0 and name a different
    // slot.
    EXPECT_EQ(wire_slot(256, "test"), std::nullopt);
}

TEST(FakeInventory, FillsTheBagAndEquipsThePieces) {
    const auto inv = fake_contents(data().db);
    EXPECT_EQ(inv.gold, 450u);
    EXPECT_EQ(inv.bag[0], stack("slime_jelly", 12));
    EXPECT_EQ(inv.bag[6]->level, 3);
    EXPECT_EQ(inv.bag[6]->uid, 2u);
    // The filled slots do not run through the whole bag; this one must stay empty.
    EXPECT_FALSE(inv.bag[10]);
    const auto& weapon = inv.equipment[static_cast<std::size_t>(EquipSlot::Weapon)];
    // This has to stop the test when the slot is empty, because the lines below dereference it.
    ASSERT_TRUE(weapon);
    EXPECT_EQ(weapon->item, item("rusty_sword"));
    EXPECT_EQ(weapon->level, 5);
    EXPECT_EQ(weapon->wear, 20);
    EXPECT_EQ(inv.equipment[static_cast<std::size_t>(EquipSlot::Back)]->item, item("quiver"));
    EXPECT_EQ(inv.equipment[static_cast<std::size_t>(EquipSlot::Body)]->item, item("leather_vest"));
    EXPECT_EQ(inv.equipment[static_cast<std::size_t>(EquipSlot::Rod)]->item, item("fishing_rod"));
}

// The row has exactly three places: a fourth part is dropped, and missing ones stay unset.
TEST(QuickSlotParsing, TakesThreeTrimmedPartsAndFindsTheFirstStack) {
    using Row = quickbar::QuickSlotRow;
    EXPECT_EQ(quickbar::parse_quick("a, b ,c,d"), (Row{"a", "b", "c"}));
    // An empty part still holds its place, so "c" stays third instead of sliding into the gap.
    EXPECT_EQ(quickbar::parse_quick("a,,c"), (Row{"a", std::nullopt, "c"}));
    EXPECT_EQ(quickbar::parse_quick(" potion_small "), (Row{"potion_small", std::nullopt, std::nullopt}));
    EXPECT_EQ(quickbar::parse_quick(""), Row{});
    shared::items::Inventory inv;
    inv.bag[7] = stack("potion_small", 2);
    inv.bag[3] = stack("potion_small", 1);
    // The lowest slot wins, not the larger stack: slot 3 holds one potion and slot 7 holds two.
    EXPECT_EQ(quickbar::first_bag_slot(inv, item("potion_small")), 3u);
    // A missing item gives nullopt, since 0 would be a valid bag slot.
    EXPECT_EQ(quickbar::first_bag_slot(inv, item("potion_large")), std::nullopt);
}

}  // namespace
