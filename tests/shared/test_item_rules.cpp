// The shared item rules: counting and taking, ammunition, slots, repair, prices, the market fee,
// crafting counts and recipe matching, and enhancement.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/combat.hpp"
#include "shared/craft_rules.hpp"
#include "shared/items_rules.hpp"
#include "shared/market.hpp"

namespace shared::items {
namespace {

// Counts and costs that outgrow 32 bits are expected to stop at this value instead of wrapping
// round to a small one.
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Item indices of the test database.
enum : std::uint16_t {
    // The order must match the item list in test_db(), because a stack stores its item as a
    // position in that list. A new item goes in the same place in both, or the names after it
    // point at the wrong records.
    kGold, kIronOre, kMithrilOre, kIngot, kBranch, kArrow, kIronArrow, kBoneArrow, kSword, kHelmet, kBow, kCrystal,
    kMango, kRod, kLog, kItemCount
};

ItemDef def(std::string key, ItemKind kind, std::uint32_t value, std::optional<ItemGroup> group = std::nullopt,
            bool fuel = false) {
    ItemDef d;
    d.key = std::move(key);
    d.kind = kind;
    d.stack = 99;
    d.value = value;
    d.group = std::move(group);
    d.fuel = fuel;
    return d;
}

ItemDb test_db() {
    ItemDb db;
    // The records are picked for contrasts: two ores in one group at tiers 1 and 2, two arrows of
    // equal damage, two fuels, and both a log and a mango that the ore specs must leave alone.
    db.items = {
        def("gold", Currency{}, 1),
        def("iron_ore", Material{}, 4, ItemGroup{"ore", 1}),
        def("mithril_ore", Material{}, 15, ItemGroup{"ore", 2}),
        def("ingot", Material{}, 12),
        def("branch", Material{}, 1, std::nullopt, true),
        def("arrow", Ammo{2.0f}, 1),
        def("iron_arrow", Ammo{5.0f}, 3),
        def("bone_arrow", Ammo{5.0f}, 2),
        def("sword", Tool{combat::Weapon::Sword, 9.0f}, 40),
        def("helmet", Armor{EquipSlot::Head, 10.0f, 2.0f}, 30),
        def("bow", Tool{combat::Weapon::Bow, 7.0f}, 7),
        def("crystal", Material{}, 12),
        def("mango", Food{6.0f, 60.0f, 0.5f, 0.0f, 0.0f}, 3),
        def("rod", Tool{combat::Weapon::Rod, 0.0f}, 10),
        def("log", Material{}, 2, ItemGroup{"wood", 1}, true),
    };
    db.index = ItemDb::build_index(db.items);
    // The step at position i takes a piece from level i to i + 1. Levels 0 to 2 are sure and later
    // ones have a chance of 0.5; the gold is 10 at level 0 and 50 at level 4.
    for (int i = 0; i < 10; ++i)
        db.enhance.steps.push_back({{{"ingot", 1}}, static_cast<std::uint32_t>(10 * (i + 1)), i < 3 ? 1.0f : 0.5f});
    // The rod asks for another rod, which sets up the case where the piece being enhanced would
    // match its own material. Bows and armour have no entry and so need nothing extra.
    db.enhance.extra = {{combat::Weapon::Sword, {"iron_ore", 2}}, {combat::Weapon::Rod, {"rod", 1}}};
    // Every full pair of crystals adds 0.1 up to 0.3, so three pairs, six crystals, are the most
    // that can help one attempt.
    db.enhance.catalyst = "crystal";
    db.enhance.catalyst_per = 2;
    db.enhance.catalyst_bonus = 0.1f;
    db.enhance.catalyst_max = 0.3f;
    return db;
}

ItemStack stack(std::uint16_t item, std::uint32_t count, std::uint8_t level = 0, std::uint8_t wear = 0) {
    // Level and wear default to 0, which makes a plain stack. Many rules below tell plain stacks
    // from enhanced ones, so a level given at a call is usually the point of that case.
    return ItemStack{item, count, level, wear, 0};
}

using Placed = std::vector<std::pair<std::size_t, ItemStack>>;

Inventory bag_of(const Placed& placed) {
    // Starts from a new, empty inventory, so slots not listed stay empty. Expected bags are built
    // the same way and can be compared whole.
    Inventory inv;
    for (const auto& [slot, s] : placed) inv.bag[slot] = s;
    return inv;
}

// The index is not checked against the bag size here, which lets tests build references past the
// end, such as 48, 60 and 200.
SlotRef bag_slot(std::uint8_t i) { return SlotRef{SlotRef::Bag{i}}; }
SlotRef equipped(EquipSlot s) { return SlotRef{SlotRef::Equipped{s}}; }
SlotRef mall_slot(std::uint8_t i) { return SlotRef{SlotRef::MallBag{i}}; }

// ---- counting and taking ---------------------------------------------------------------------

TEST(InventoryCounting, PlainStacksOnlyAndSaturating) {
    const ItemDb db = test_db();
    // Slot 8 holds an item number the database does not have. It takes up a slot but must not add
    // to any count or upset the look-ups of fuel and ammunition.
    const Inventory inv = bag_of({{0, stack(kIronOre, 5)},
                                  {1, stack(kIronOre, 5, 2)},
                                  {2, stack(kMithrilOre, 3)},
                                  {3, stack(kBranch, 4)},
                                  {4, stack(kBranch, 2, 1)},
                                  {5, stack(kLog, 1)},
                                  {6, stack(kArrow, 10, 1)},
                                  {7, stack(kIronArrow, 3)},
                                  {8, stack(999, 9)}});
    EXPECT_EQ(inv.free_slots(), kNewBagSlots - 9);
    EXPECT_EQ(inv.count_item(kIronOre), 5u);
    EXPECT_EQ(inv.count_spec(db, "iron_ore"), 5u);
    // The group adds up its tiers from 1 upwards: 5 iron ore and 3 mithril ore make 8. The five
    // iron ore at level 2 stay out, as enhanced stacks do not count as material.
    EXPECT_EQ(inv.count_spec(db, "ore:1"), 8u);
    EXPECT_EQ(inv.count_spec(db, "ore:2"), 3u);
    EXPECT_EQ(inv.count_spec(db, "ore:3"), 0u);
    EXPECT_EQ(inv.count_spec(db, "nothing"), 0u);
    EXPECT_EQ(inv.fuel_count(db), 5u);   // branch and log, the enhanced branch not
    EXPECT_EQ(inv.ammo_count(db), 13u);  // ammunition of any level

    // Two stacks of 4000000000 make 8000000000, which would wrap to 3705032704 in 32 bits. That
    // still looks like a plausible count, so the exact limit is checked for each way of counting.
    const Inventory huge = bag_of({{0, stack(kIronOre, 4000000000u)},
                                   {1, stack(kMithrilOre, 4000000000u)},
                                   {2, stack(kBranch, 4000000000u)},
                                   {3, stack(kLog, 4000000000u)},
                                   {4, stack(kArrow, 4000000000u)},
                                   {5, stack(kArrow, 4000000000u)},
                                   {6, stack(kIronOre, 4000000000u)}});
    EXPECT_EQ(huge.count_item(kIronOre), kU32Max);
    EXPECT_EQ(huge.count_spec(db, "ore:1"), kU32Max);
    EXPECT_EQ(huge.fuel_count(db), kU32Max);
    EXPECT_EQ(huge.ammo_count(db), kU32Max);
}

TEST(InventoryTake, FromTheLastSlotBackLowestTierFirst) {
    const ItemDb db = test_db();
    struct Case {
        std::string what;
        Placed before;
        std::string spec;
        std::uint32_t n;
        bool all;
        Placed after;  // every slot that holds a stack afterwards
    };
    // Taking 10 iron ore from 4 in slot 0 and 8 in slot 9 empties slot 9 first and then takes 2
    // from slot 0, leaving 2. Taking 4 of "ore:1" uses up the 3 iron ore, then 1 mithril ore. The
    // "too few" case matters to callers: the answer is false, yet the 3 pieces that were there are
    // gone, so nothing is rolled back.
    const Case cases[] = {
        {"enhanced stacks are never taken",
         {{3, stack(kIronOre, 5)}, {7, stack(kIronOre, 5, 2)}}, "iron_ore", 5, true,
         {{7, stack(kIronOre, 5, 2)}}},
        {"the last slot first",
         {{0, stack(kIronOre, 4)}, {9, stack(kIronOre, 8)}}, "iron_ore", 10, true,
         {{0, stack(kIronOre, 2)}}},
        {"a group takes its lowest tier first",
         {{0, stack(kMithrilOre, 5)}, {1, stack(kIronOre, 3)}}, "ore:1", 4, true,
         {{0, stack(kMithrilOre, 4)}}},
        {"too few: what there was is gone",
         {{2, stack(kIronOre, 3)}, {4, stack(kIngot, 1)}}, "iron_ore", 5, false,
         {{4, stack(kIngot, 1)}}},
        {"nothing named, nothing asked", {{1, stack(kIngot, 1)}}, "nothing", 0, true, {{1, stack(kIngot, 1)}}},
        {"nothing named", {{1, stack(kIngot, 1)}}, "nothing", 1, false, {{1, stack(kIngot, 1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inventory inv = bag_of(c.before);
        EXPECT_EQ(inv.take_spec(db, c.spec, c.n), c.all);
        // The whole bag is compared, so a stack taken down to nothing must leave its slot empty
        // rather than holding a count of 0, and other slots must be untouched.
        EXPECT_EQ(inv.bag, bag_of(c.after).bag);
    }
}

TEST(InventoryAmmo, StrongestFirstEarliestAmongEquals) {
    const ItemDb db = test_db();
    struct Case {
        std::string what;
        Placed bag;
        std::optional<std::size_t> slot;
        float damage;
    };
    // Iron and bone arrows both deal 5, so the earlier slot wins even though the later one holds
    // more. The level 4 arrow is eligible but still reports 2, the item's own damage, with nothing
    // added for its level.
    const Case cases[] = {
        {"none", {{0, stack(kIngot, 1)}}, std::nullopt, 0.0f},
        {"equal damage: the earlier slot", {{2, stack(kIronArrow, 1)}, {5, stack(kBoneArrow, 9)}}, 2, 5.0f},
        {"a stronger one later", {{1, stack(kArrow, 50)}, {4, stack(kIronArrow, 1)}}, 4, 5.0f},
        {"enhanced ammunition counts", {{3, stack(kArrow, 1, 4)}}, 3, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto best = bag_of(c.bag).best_ammo(db);
        // Both sides must agree on whether there is a slot before either is read; otherwise the
        // lines below would dereference an empty optional.
        ASSERT_EQ(best.has_value(), c.slot.has_value());
        if (best) {
            EXPECT_EQ(best->slot, *c.slot);
            EXPECT_EQ(best->damage, c.damage);
        }
    }
}

TEST(InventorySlots, LevelsReferencesStacksAndRememberedEntries) {
    Inventory inv = bag_of({{0, stack(kIronOre, 5)}, {3, stack(kIronArrow, 2, 1)}});
    // The levels all differ, so a look-up that reads the wrong equipment slot gives a wrong number
    // instead of passing by chance.
    inv.equipment[static_cast<std::size_t>(EquipSlot::Weapon)] = stack(kSword, 1, 3);
    inv.equipment[static_cast<std::size_t>(EquipSlot::Bow)] = stack(kBow, 1, 1);
    inv.equipment[static_cast<std::size_t>(EquipSlot::Rod)] = stack(kRod, 1, 5);
    inv.equipment[static_cast<std::size_t>(EquipSlot::Head)] = stack(kHelmet, 1, 9);

    // The weapon kind is translated to the slot that holds it: a sword is looked up in the Weapon
    // slot, while bow, axe and rod have slots of their own.
    EXPECT_EQ(inv.equipped_level(combat::Weapon::Sword), 3);
    EXPECT_EQ(inv.equipped_level(combat::Weapon::Bow), 1);
    EXPECT_EQ(inv.equipped_level(combat::Weapon::Axe), 0);  // empty
    EXPECT_EQ(inv.equipped_level(combat::Weapon::Rod), 5);

    ASSERT_NE(inv.slot(equipped(EquipSlot::Weapon)), nullptr);
    EXPECT_EQ(inv.slot(equipped(EquipSlot::Weapon))->item, kSword);
    EXPECT_EQ(inv.slot(equipped(EquipSlot::Axe)), nullptr);
    EXPECT_EQ(inv.slot(bag_slot(0))->count, 5u);
    // Slot 47 lies within the bag but is empty, and 48 lies outside it. Both give null, so a
    // caller cannot tell the two apart and has to test the pointer before using it.
    EXPECT_EQ(inv.slot(bag_slot(47)), nullptr);
    EXPECT_EQ(inv.slot(bag_slot(48)), nullptr);  // past the bag
    EXPECT_EQ(inv.slot(mall_slot(0)), nullptr);  // not part of the inventory

    // Worn pieces come before the bag, and in a fixed order: the helmet leads although it was put
    // on last. Empty slots leave no gap.
    const std::vector<ItemStack> all = {stack(kHelmet, 1, 9), stack(kSword, 1, 3), stack(kBow, 1, 1),
                                        stack(kRod, 1, 5), stack(kIronOre, 5), stack(kIronArrow, 2, 1)};
    EXPECT_EQ(inv.stacks(), all);

    // An entry with a slot holds while that slot has the remembered item at any level, so the
    // level 1 iron arrows in slot 3 stay. An entry without a slot needs a plain stack somewhere in
    // the bag: the worn sword does not satisfy it, and neither do the enhanced arrows.
    std::vector<RememberedRef> refs = {
        {bag_slot(0), kIronOre},                // holds
        {bag_slot(0), kMithrilOre},             // another item there now
        {equipped(EquipSlot::Weapon), kSword},  // holds, at any level
        {mall_slot(0), kIronOre},               // never holds
        {std::nullopt, kIronOre},               // a plain stack in the bag
        {std::nullopt, kSword},                 // only equipped
        {std::nullopt, kIronArrow},             // only enhanced
        {bag_slot(3), kIronArrow},              // holds
        {bag_slot(60), kIronOre},               // past the bag
    };
    // The list is filtered in place, and the entries that remain keep their order.
    inv.retain_valid_refs(refs);
    const std::vector<RememberedRef> kept = {
        {bag_slot(0), kIronOre}, {equipped(EquipSlot::Weapon), kSword}, {std::nullopt, kIronOre}, {bag_slot(3), kIronArrow}};
    EXPECT_EQ(refs, kept);
}

TEST(InventoryRepair, CeilOfWearTimesValueSummedWithoutWrapping) {
    ItemDb db;
    // Stacks refer to items by position, 0 to 3 here, so this database does without a key index.
    db.items = {def("a", Material{}, 7), def("b", Material{}, 40), def("c", Material{}, 0), def("dear", Material{}, 4000000000u)};
    struct Case {
        std::string what;
        Placed bag;
        std::uint32_t cost;
    };
    // The cost of a stack is the item's value times its wear in percent, rounded up: 7 at 10% is
    // 0.7 and costs 1. The count plays no part, so five such pieces still cost 1, and 20 for the
    // second stack gives 21. For the dear item the product 4000000000 x 2 passes 32 bits before it
    // is divided by 100, so it needs a wider type; two worn-out ones stop at the 32-bit limit.
    const Case cases[] = {
        {"value 7 worn 10%", {{0, stack(0, 1, 0, 10)}}, 1},
        {"unworn", {{0, stack(1, 1, 0, 0)}}, 0},
        {"worn out", {{0, stack(1, 1, 0, 100)}}, 40},
        {"1% of 40 rounds up", {{0, stack(1, 1, 0, 1)}}, 1},
        {"value 0", {{0, stack(2, 1, 0, 50)}}, 0},
        {"per stack, not per item", {{0, stack(0, 5, 0, 10)}, {1, stack(1, 1, 0, 50)}}, 21},
        {"an item outside the database costs nothing", {{0, stack(77, 1, 0, 50)}}, 0},
        {"dear items pass the u32 range in the product", {{0, stack(3, 1, 0, 2)}}, 80000000},
        {"and in the sum", {{0, stack(3, 1, 0, 100)}, {1, stack(3, 1, 0, 100)}}, kU32Max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bag_of(c.bag).repair_cost(db), c.cost);
    }
    Inventory equipped_too = bag_of({{0, stack(0, 1, 0, 10)}});
    // Worn pieces are charged along with the bag: 1 for the bag stack plus 40 x 50% = 20 for this
    // one.
    equipped_too.equipment[0] = stack(1, 1, 0, 50);
    EXPECT_EQ(equipped_too.repair_cost(db), 21u);
}

// ---- prices ------------------------------------------------------------------------------

TEST(ItemPrices, PriceSellBatchListedCountAndMarketFee) {
    // Each row gives a value, then the price and the batch size. A value of 0 is priced at 1. The
    // batches here are the smallest whose prices add up to at least 3: three pieces at 1, two at
    // 2, one from 3 upwards.
    const std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> prices[] = {
        {0, {1, 3}}, {1, {1, 3}}, {2, {2, 2}}, {3, {3, 1}}, {100, {100, 1}}, {kU32Max, {kU32Max, 1}},
    };
    for (const auto& [value, want] : prices) {
        ItemDef d = def("x", Material{}, value);
        EXPECT_EQ(d.price(), want.first) << value;
        EXPECT_EQ(d.sell_batch(), want.second) << value;
    }

    // The first entry for a name decides, so the second fish is ignored. Being listed with 0 and
    // not being listed give the same answer.
    const std::vector<std::pair<std::string, std::uint32_t>> listed = {{"fish", 4}, {"eel", 0}, {"fish", 9}};
    EXPECT_EQ(listed_count(listed, "fish"), 4u);
    EXPECT_EQ(listed_count(listed, "eel"), 0u);
    EXPECT_EQ(listed_count(listed, "carp"), 0u);

    // The fee is 5% rounded up, and the table gives what is left. From 21 the fee is 1.05, so 2 is
    // kept back and 19 remain; from 1 the whole amount goes. 858993460 x 5 is 4294967300, just
    // past the 32-bit limit, so the product has to be formed in a wider type.
    const std::pair<std::uint32_t, std::uint32_t> fees[] = {
        {0, 0}, {1, 0}, {2, 1}, {20, 19}, {21, 19}, {40, 38}, {100, 95}, {250, 237}, {100000, 95000},
        {858993460, 816043787},  // amount x 5 no longer fits 32 bits
        {kU32Max, 4080218930u},
    };
    for (const auto& [amount, left] : fees) EXPECT_EQ(market::after_fee(amount), left) << amount;
}

// ---- crafting ------------------------------------------------------------------------------

craft::Recipe recipe(world::PropKind station, std::vector<ItemAmount> inputs, std::uint32_t fuel = 0) {
    // The output is always one ingot, because the rules tested here look at station, inputs and
    // fuel.
    craft::Recipe r;
    r.station = station;
    r.inputs = std::move(inputs);
    r.output = {"ingot", 1};
    r.fuel = fuel;
    return r;
}

TEST(Crafting, HowOftenTheBagMakesARecipe) {
    const ItemDb db = test_db();
    // For plain stacks the bag gives 7 iron ore, 2 mithril ore, 3 ingots and 5 fuel. The 50
    // enhanced ingots would change the ingot cases clearly if they were counted.
    const Inventory inv = bag_of({{0, stack(kIronOre, 7)},
                                  {1, stack(kMithrilOre, 2)},
                                  {2, stack(kIngot, 3)},
                                  {3, stack(kIngot, 50, 1)},
                                  {4, stack(kBranch, 5)}});
    const Inventory no_fuel = bag_of({{0, stack(kIronOre, 7)}});
    using world::PropKind;
    struct Case {
        std::string what;
        const Inventory* inv;
        craft::Recipe r;
        std::uint32_t times;
    };
    // Each input allows its count divided by the need, rounded down, and the smallest result wins.
    // "ore:1" has 9 pieces, so a need of 2 gives 4. Iron ore would allow 3 in the third case, but
    // the ingots allow 1. Fuel acts like one more input: 5 pieces at 2 per craft give 2. A need of
    // 0 is treated as 1, which avoids a division by zero, and a recipe that needs nothing gives 0
    // rather than an unlimited number.
    const Case cases[] = {
        {"one input", &inv, recipe(PropKind::Workbench, {{"iron_ore", 2}}), 3},
        {"a group counts every tier", &inv, recipe(PropKind::Workbench, {{"ore:1", 2}}), 4},
        {"the scarcest input", &inv, recipe(PropKind::Workbench, {{"iron_ore", 2}, {"ingot", 2}}), 1},
        {"enhanced stacks do not count", &inv, recipe(PropKind::Workbench, {{"ingot", 4}}), 0},
        {"an input of count 0 counts as 1", &inv, recipe(PropKind::Workbench, {{"ingot", 0}}), 3},
        {"a missing input", &inv, recipe(PropKind::Workbench, {{"iron_ore", 1}, {"crystal", 1}}), 0},
        {"fuel limits", &inv, recipe(PropKind::Campfire, {{"iron_ore", 1}}, 2), 2},
        {"no fuel, all inputs", &no_fuel, recipe(PropKind::Campfire, {{"iron_ore", 1}}, 1), 0},
        {"fuel only", &inv, recipe(PropKind::Campfire, {}, 2), 2},
        {"neither inputs nor fuel", &inv, recipe(PropKind::Campfire, {}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(craft::max_crafts(*c.inv, db, c.r), c.times);
    }
}

TEST(Crafting, LaidItemsFillInputsInOrderBestRecipeFirst) {
    ItemDb db = test_db();
    using world::PropKind;
    // The numbers on the right are positions in this list, which the matches below refer to.
    // Recipes 3 and 6 accept the same ore at the same station, so they show how ties are ordered.
    db.recipes = {
        recipe(PropKind::Workbench, {{"ore:1", 1}, {"branch", 1}, {"crystal", 1}}),  // 0
        recipe(PropKind::Workbench, {{"iron_ore", 1}, {"iron_ore", 1}}),             // 1
        recipe(PropKind::Campfire, {{"iron_ore", 1}}),                               // 2
        recipe(PropKind::Workbench, {{"ore:1", 1}}),                                 // 3
        recipe(PropKind::tree(world::Tree::Sak), {{"iron_ore", 1}}),                 // 4
        recipe(PropKind::tree(world::Tree::Teng), {{"iron_ore", 1}}),                // 5
        recipe(PropKind::Workbench, {{"iron_ore", 1}}),                              // 6
    };
    using Fill = craft::InputFill;
    using Matches = std::vector<craft::RecipeMatch>;
    struct Case {
        std::string what;
        PropKind station;
        std::vector<std::uint16_t> laid;
        Matches want;
    };
    // One iron ore fills recipes 3 and 6 completely, leaves one input open in recipe 1 and two in
    // recipe 0, which gives the order 3, 6, 1, 0. With a second iron ore, recipe 0 drops out,
    // since its open inputs want a branch and a crystal, and 3 and 6 have no input left. A fill
    // lists the laid item for each input in recipe order, so crystal and mithril ore laid in that
    // order end up in the third and first place.
    const Case cases[] = {
        {"nothing laid", PropKind::Workbench, {}, {}},
        {"fewest unfilled first, then database order",
         PropKind::Workbench,
         {kIronOre},
         {{3, Fill{kIronOre}},
          {6, Fill{kIronOre}},
          {1, Fill{kIronOre, std::nullopt}},
          {0, Fill{kIronOre, std::nullopt, std::nullopt}}}},
        {"two of one spec fill its inputs in order; a third fits nowhere",
         PropKind::Workbench,
         {kIronOre, kIronOre},
         {{1, Fill{kIronOre, kIronOre}}}},
        {"an item that fits no free input rules the recipe out", PropKind::Workbench, {kMithrilOre, kIngot}, {}},
        {"laying order does not bind input order",
         PropKind::Workbench,
         {kCrystal, kMithrilOre},
         {{0, Fill{kMithrilOre, std::nullopt, kCrystal}}}},
        {"a station with a species matches only that species", PropKind::tree(world::Tree::Sak), {kIronOre},
         {{4, Fill{kIronOre}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(craft::match_recipes(db, c.station, c.laid), c.want);
    }
}

// ---- enhancement ---------------------------------------------------------------------------

TEST(Enhancement, ChanceAndMaterialsOfAStep) {
    const ItemDb db = test_db();
    const EnhanceDef& e = db.enhance;
    // Columns are the current level, the catalysts offered and the expected chance. Three crystals
    // make one full pair, so 0.5 becomes 0.6. A hundred would add 5.0, but the bonus stops at 0.3.
    // Level 10 has no step, so the chance is 0 whatever is offered.
    const std::tuple<std::uint32_t, std::uint32_t, float> chances[] = {
        {0, 0, 1.0f},      // a sure step
        {0, 99, 1.0f},     // catalysts do not count there
        {3, 0, 0.5f},      // risky
        {3, 1, 0.5f},      // half a group counts nothing
        {3, 3, 0.6f},      // one full group of two
        {3, 4, 0.7f},      // two
        {3, 100, 0.8f},    // the bonus stops at catalyst_max
        {10, 0, 0.0f},     // past the last step
        {255, 50, 0.0f},
    };
    // The sums of 0.5 and the bonus are not exact in binary, so this comparison allows for
    // rounding.
    for (const auto& [level, catalysts, want] : chances)
        EXPECT_FLOAT_EQ(e.chance(level, catalysts), want) << level << " with " << catalysts;

    // The shared table cannot reach a sum above 1 on a risky step, so a copy is changed: 0.9 plus
    // the full bonus of 0.5 would be 1.4.
    EnhanceDef sure_at_one = e;
    sure_at_one.steps[4].chance = 0.9f;
    sure_at_one.catalyst_max = 0.5f;
    EXPECT_EQ(sure_at_one.chance(4, 20), 1.0f);  // never above 1

    using M = std::vector<ItemAmount>;
    EXPECT_EQ(e.materials(combat::Weapon::Sword, 0), (M{{"ingot", 1}, {"iron_ore", 2}}));
    EXPECT_EQ(e.materials(combat::Weapon::Sword, 1), (M{{"ingot", 1}, {"iron_ore", 2}}));
    // The extra material grows by its base amount every second level. Level 5 gives 5 / 2 + 1 = 3
    // times 2 ore, so 6, while levels 0 and 1 both need 2. The step's own ingot is not scaled.
    EXPECT_EQ(e.materials(combat::Weapon::Sword, 5), (M{{"ingot", 1}, {"iron_ore", 6}}));
    EXPECT_EQ(e.materials(combat::Weapon::Bow, 5), (M{{"ingot", 1}}));  // no extra for bows here
    EXPECT_EQ(e.materials(std::nullopt, 9), (M{{"ingot", 1}}));         // armour
    EXPECT_EQ(e.materials(combat::Weapon::Sword, 10), M{});

    EnhanceDef many = e;
    // At level 9 the factor is 5, and 5000000000 does not fit 32 bits. The amount must stop at the
    // limit, as a wrapped one would make the step far too cheap.
    many.extra[combat::Weapon::Sword].second = 1000000000;
    EXPECT_EQ(many.materials(combat::Weapon::Sword, 9), (M{{"ingot", 1}, {"iron_ore", kU32Max}}));
}

TEST(Enhancement, AttemptOutcomes) {
    const ItemDb db = test_db();
    // 1000 gold, 20 ingots, 20 ore, 20 crystals; an equipped sword, an equipped helmet and a rod in
    // the bag, at the level each case sets.
    auto base = [](std::uint8_t sword, std::uint8_t helmet) {
        // There is plenty of everything, so a refusal in a case comes from what that case takes
        // away. The single rod in slot 10 is a piece to enhance and also the only possible
        // material for itself.
        Inventory inv = bag_of({{0, stack(kIngot, 20)}, {1, stack(kIronOre, 20)}, {2, stack(kCrystal, 20)},
                                {10, stack(kRod, 1)}});
        inv.gold = 1000;
        inv.equipment[static_cast<std::size_t>(EquipSlot::Weapon)] = stack(kSword, 1, sword);
        inv.equipment[static_cast<std::size_t>(EquipSlot::Head)] = stack(kHelmet, 1, helmet);
        return inv;
    };
    const SlotRef sword = equipped(EquipSlot::Weapon);
    const SlotRef helmet = equipped(EquipSlot::Head);
    using M = std::vector<ItemAmount>;
    struct Case {
        std::string what;
        Inventory inv;
        SlotRef target;
        std::uint32_t catalysts;
        float roll;
        // Empty means the attempt goes ahead and the fields below are compared. Refused cases
        // leave those at their defaults, since they are not looked at.
        std::optional<EnhanceRefusal> refused;
        bool success = false;
        std::uint8_t level_after = 0;
        std::uint32_t gold_paid = 0;
        M taken = {};
    };
    Inventory poor = base(0, 0);
    // One short of the 10 gold that the step from level 0 costs.
    poor.gold = 9;
    // Two reasons to refuse at once, level 10 and no gold; the expected MaxLevel shows that the
    // level is checked first.
    Inventory broke_at_top = base(0, 10);
    broke_at_top.gold = 0;
    Inventory no_ingots = base(0, 0);
    no_ingots.bag[0].reset();
    Inventory few_crystals = base(4, 0);
    // One crystal fewer than the case offers. Level 4 is a risky step, where catalysts count; on a
    // sure step they would be ignored and the shortage would not matter.
    few_crystals.bag[2] = stack(kCrystal, 3);
    Inventory two_rods = base(0, 0);
    two_rods.bag[11] = stack(kRod, 1);
    Inventory stranger = base(0, 0);
    stranger.bag[5] = stack(500, 1);

    // An attempt succeeds when the roll is below the chance, so 0.5 against 0.5 fails. Nine
    // crystals at level 3 are cut to six, which gives 0.8 and lets 0.79 pass. Three crystals give
    // 0.6 and are all taken: 0.55 passes, though it would fail without them, and 0.65 fails.
    // Failure sends the piece back to level 0 and still costs gold and materials. The piece never
    // serves as its own material, hence the refusal with one rod and the success with two.
    const Case cases[] = {
        {"a sure step succeeds whatever the roll, ignoring catalysts", base(0, 0), sword, 4, 0.999f, std::nullopt, true, 1,
         10, M{{"ingot", 1}, {"iron_ore", 2}}},
        {"a risky step fails at the chance: back to 0, everything paid", base(4, 0), sword, 0, 0.5f, std::nullopt, false, 0,
         50, M{{"ingot", 1}, {"iron_ore", 6}}},
        {"the roll 0 of a dry run passes a risky step", base(4, 0), sword, 0, 0.0f, std::nullopt, true, 5, 50,
         M{{"ingot", 1}, {"iron_ore", 6}}},
        {"catalysts past the limit: only the limit is used and taken", base(3, 0), sword, 9, 0.79f, std::nullopt, true, 4,
         40, M{{"ingot", 1}, {"iron_ore", 4}, {"crystal", 6}}},
        {"catalysts in a part group are taken but count whole groups only", base(0, 3), helmet, 3, 0.65f, std::nullopt,
         false, 0, 40, M{{"ingot", 1}, {"crystal", 3}}},
        {"armour takes no extra material", base(0, 3), helmet, 3, 0.55f, std::nullopt, true, 4, 40,
         M{{"ingot", 1}, {"crystal", 3}}},
        {"another rod is taken from the later slot, the piece stays", two_rods, bag_slot(10), 0, 0.5f, std::nullopt, true,
         1, 10, M{{"ingot", 1}, {"rod", 1}}},

        {"the last level, even without gold", broke_at_top, helmet, 0, 0.0f, EnhanceRefusal::MaxLevel},
        {"an empty slot", base(0, 0), equipped(EquipSlot::Axe), 0, 0.0f, EnhanceRefusal::NoItem},
        {"a bag slot past the bag", base(0, 0), bag_slot(200), 0, 0.0f, EnhanceRefusal::NoItem},
        {"a mall-bag slot", base(0, 0), mall_slot(0), 0, 0.0f, EnhanceRefusal::NoItem},
        {"neither tool nor armour", base(0, 0), bag_slot(0), 0, 0.0f, EnhanceRefusal::NoItem},
        {"an item outside the database", stranger, bag_slot(5), 0, 0.0f, EnhanceRefusal::NoItem},
        {"not enough gold", poor, sword, 0, 0.0f, EnhanceRefusal::Gold},
        {"a step material missing", no_ingots, sword, 0, 0.0f, EnhanceRefusal::Materials},
        {"fewer catalysts than offered", few_crystals, sword, 4, 0.0f, EnhanceRefusal::Materials},
        {"the only rod would be its own material", base(0, 0), bag_slot(10), 0, 0.0f, EnhanceRefusal::Materials},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Inventory before = c.inv;
        auto got = try_enhance(db, c.inv, c.target, c.catalysts, c.roll);
        // The attempt works on its own copy and hands the new inventory back in the result. A
        // caller that wants the change has to store it, and a dry run can simply drop it.
        EXPECT_EQ(c.inv, before);
        if (c.refused) {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error(), *c.refused);
            continue;
        }
        ASSERT_TRUE(got.ok()) << "refused with " << static_cast<int>(got.error());
        // Read from the inventory as it was before the attempt, so the level found here is the one
        // the attempt started from.
        const ItemStack* piece = c.inv.slot(c.target);
        EXPECT_EQ(got->item, piece->item);
        EXPECT_EQ(got->level_before, piece->level);
        EXPECT_EQ(got->success, c.success);
        EXPECT_EQ(got->gold, c.gold_paid);
        EXPECT_EQ(got->taken, c.taken);
        // Exactly the gold and the materials went, and only the piece's level changed.
        Inventory expected = c.inv;
        expected.gold -= c.gold_paid;
        // The expected inventory is built by replaying the payment with take_spec. Taking starts
        // at the last slot, so with two rods the one in slot 11 goes and the piece in slot 10
        // stays, which the next check confirms before the level is set.
        for (const auto& [spec, n] : c.taken) ASSERT_TRUE(expected.take_spec(db, spec, n));
        ASSERT_NE(expected.slot(c.target), nullptr);
        expected.slot(c.target)->level = c.level_after;
        // Comparing the whole inventory also catches changes the other fields of the result would
        // not show, such as wear or a stack moved to another slot.
        EXPECT_EQ(got->inventory, expected);
    }
}

// ---- small helpers -------------------------------------------------------------------------

TEST(SmallHelpers, HealthFractionAndProfessionKeys) {
    // The fraction is kept between 0 and 1. A maximum of 0 is settled without dividing, as 0 / 0
    // would not be a number: no health gives 0 and any health above that gives 1.
    const std::tuple<float, float, float> health[] = {
        {50, 100, 0.5f}, {150, 100, 1.0f}, {-5, 100, 0.0f}, {0, 0, 0.0f}, {5, 0, 1.0f},
    };
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    for (const auto& [hp, max, want] : health) EXPECT_EQ((combat::Health{hp, max}.fraction()), want) << hp << "/" << max;

    // The keys use the profession's name in lower case after a fixed prefix, so they have to match
    // the text entries exactly.
    EXPECT_EQ(craft::profession_key(craft::Profession::Woodcutting), "profession.woodcutting");
    EXPECT_EQ(craft::profession_key(craft::Profession::Crafting), "profession.crafting");
}

}  // namespace
}  // namespace shared::items
