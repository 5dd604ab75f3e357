// Item stacks as text: names with their enhancement, labels with count or condition, the
// tooltip's heading and lines, and the enhancement lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/common/item_text.hpp"
#include "inventory/inventory_data.hpp"

namespace {

using namespace client::inventory_ui;
using inventory_data::data;
using inventory_data::item;
using inventory_data::stack;
using shared::items::EquipSlot;

// Compares the texts built for item stacks with exact English strings, using the shared sample
// data for the language, item table and balance. Names, labels and tooltips are read from that
// data as it stands or from small probe definitions. The enhancement test instead adds probes to
// its own copies, so the shared data stays unchanged for the other tests. A stack's numbers are,
// in order, its item index, count, enhancement level and wear, and condition is 100 minus wear.
TEST(ItemTexts, NameAndLabelCarryEnhancementCountAndCondition) {
    const auto& en = data().en;
    const auto& db = data().db;
    EXPECT_EQ(item_name(en, db, stack("iron_sword")), "Iron Sword");
    EXPECT_EQ(item_name(en, db, stack("iron_sword", 1, 3)), "Iron Sword +3");
    EXPECT_EQ(item_label(en, db, stack("iron_sword")), "Iron Sword");
    // Wear of 15 reads as 85% condition. An unworn sword has no condition in its label, and the
    // ore below shows its count even with wear of 40.
    EXPECT_EQ(item_label(en, db, stack("iron_sword", 1, 3, 15)), "Iron Sword +3 \u00B7 Condition 85%");
    EXPECT_EQ(item_label(en, db, stack("iron_ore", 12, 0, 40)), "Iron Ore \u00D712");
    EXPECT_EQ(item_entry_label(item("wood"), "fallback", en, db), "Wood");
    EXPECT_EQ(item_entry_label(std::nullopt, "fallback", en, db), "fallback");
    // An item beyond the table (a newer server) has a placeholder name, not a crash.
    EXPECT_EQ(item_name(en, db, {60000, 1, 2, 0, 0}), "Unknown item +2");
}

// Builds the least definition the text functions need. The default stack size of 1 makes a single
// piece; a larger one makes the item stackable, which takes away its enhancement lines.
shared::items::ItemDef def_of(shared::items::ItemKind kind, bool fuel = false, std::uint32_t stack_size = 1) {
    shared::items::ItemDef d;
    d.key = "probe";
    d.kind = kind;
    d.fuel = fuel;
    d.stack = stack_size;
    return d;
}

// The whole text is compared, so the order of the lines counts as well as their wording. Bonuses
// of zero are left out, except for armour, whose HP line stays as "+0 max HP".
TEST(TooltipLines, GiveEachKindItsHeadingAndLines) {
    namespace it = shared::items;
    struct Case {
        it::ItemKind kind;
        bool fuel;
        TooltipText want;
    };
    // Halves round up: 2.5 bow damage reads +3, 0.125 reads 13%, and 90 seconds of food reads 2
    // min. Rounding halves to even would give 2 and 12% for the first two.
    const Case cases[] = {
        {it::Currency{}, false, {"Currency", {}}},
        {it::Material{}, false, {"Material", {}}},
        {it::Material{}, true, {"Material", {"Burns as fuel"}}},
        {it::Consumable{30}, false, {"Consumable", {"Restores 30 HP"}}},
        {it::Food{20, 90, 2, 0, 0}, false, {"Food", {"Restores 20 HP", "Fed for 2 min", "Heals 2 HP a second out of combat"}}},
        {it::Food{30, 600, 3, 20, 10}, false,
         {"Food", {"Restores 30 HP", "Fed for 10 min", "Heals 3 HP a second out of combat", "+20 max HP", "+10% damage"}}},
        {it::Ammo{2.5f}, false, {"Arrows", {"+3 bow damage"}}},
        {it::Quiver{0.125f}, false, {"Back", {"13% of shots keep their arrow"}}},
        {it::Tool{shared::combat::Weapon::Rod, 0}, false, {"Tool", {}}},
        {it::Tool{shared::combat::Weapon::Rod, 5}, false, {"Tool", {"+5% big fish"}}},
        {it::Tool{shared::combat::Weapon::Axe, 2}, false, {"Tool", {"+2 chopping"}}},
        {it::Tool{shared::combat::Weapon::Bow, 7}, false, {"Tool", {"+7 damage"}}},
        {it::Armor{EquipSlot::Head, 15, 3}, false, {"Head armor", {"+15 max HP", "+3 defense"}}},
        {it::Armor{EquipSlot::Body, 0, 0}, false, {"Body armor", {"+0 max HP"}}},
        // Every piece is headed by its own slot, not as body armour.
        {it::Armor{EquipSlot::Hands, 5, 1}, false, {"Gloves", {"+5 max HP", "+1 defense"}}},
        {it::Armor{EquipSlot::Feet, 8, 0}, false, {"Boots", {"+8 max HP"}}},
        {it::Armor{EquipSlot::Ring, 25, 2}, false, {"Ring", {"+25 max HP", "+2 defense"}}},
        {it::BagPage{}, false, {"Item mall", {}}},
    };
    // The definition is passed directly and need not be in the item table.
    for (const Case& c : cases) EXPECT_EQ(tooltip_lines(data().en, def_of(c.kind, c.fuel)), c.want) << c.want.heading;
}

// The lines depend on the definition's stack size and kind, not on how many are held: one piece of
// the tool that stacks to 5 gets none, and neither does food of stack size 1.
TEST(EnhancementLines, OnlySinglePiecesGetThemAndANewOneReadsFullCondition) {
    const auto& en = data().en;
    auto db = data().db;  // a copy whose probe items the test adds
    shared::balance::Balance balance = data().balance;
    // Setting the rates here fixes the expected percentages whatever the sample balance holds.
    balance.tools.damage_per_level = 0.05f;
    balance.armor.max_hp_per_level = 0.08f;
    balance.armor.defense_per_level = 0.1f;
    const auto add = [&](shared::items::ItemDef def) {
        db.items.push_back(std::move(def));
        // A stack names its item by position in the table, so the new last position is the probe's
        // index. Probes are only appended, which keeps earlier indexes valid.
        return static_cast<std::uint16_t>(db.items.size() - 1);
    };
    const auto tool = add(def_of(shared::items::Tool{shared::combat::Weapon::Sword, 9}));
    const auto stacked_tool = add(def_of(shared::items::Tool{shared::combat::Weapon::Sword, 9}, false, 5));
    const auto armour = add(def_of(shared::items::Armor{EquipSlot::Body, 20, 2}));
    const auto food = add(def_of(shared::items::Food{1, 60, 1, 0, 0}));
    using Lines = std::vector<std::string>;
    // Level 2 at 0.05 a level gives +10% damage. At level 0, as on the next line, only the
    // condition is shown.
    EXPECT_EQ(enhancement_lines(en, balance, db, {tool, 1, 2, 0, 0}), (Lines{"Enhanced +2: damage +10%", "Condition 100%"}));
    EXPECT_EQ(enhancement_lines(en, balance, db, {tool, 1, 0, 30, 0}), (Lines{"Condition 70%"}));
    // HP and defense grow by their own rates: 3 * 0.08 is 24% and 3 * 0.1 is 30%.
    EXPECT_EQ(enhancement_lines(en, balance, db, {armour, 1, 3, 0, 0}),
              (Lines{"Enhanced +3: HP +24%, defense +30%", "Condition 100%"}));
    EXPECT_TRUE(enhancement_lines(en, balance, db, {stacked_tool, 1, 2, 0, 0}).empty());
    EXPECT_TRUE(enhancement_lines(en, balance, db, {food, 1, 0, 0, 0}).empty());
}

}  // namespace
