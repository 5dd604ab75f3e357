/*
 * Checks the parsers for the item, loot and enhance files against small texts written in place and
 * against the sample assets. Each table test lists rows of input with either a check on the parsed
 * value or the expected error message, then hands the rows to file_cases::run together with the
 * parser under test. A separate test pins down the line and column in an error, which the rows
 * leave out. The last test reads the sample files and ties their contents to the item kinds and
 * monster kinds the code knows. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "file_cases.hpp"
#include "shared/items.hpp"

using namespace shared;
using namespace shared::items;
using file_cases::Case;

namespace {

// A list of one item with the given kind and further fields.
std::string item_of(const std::string& kind, const std::string& more = "") {
    // The further fields land straight after "value: 2", so a non-empty text has to bring its own
    // leading comma: ", fuel: 1" gives "value: 2, fuel: 1)]".
    return "[(key: \"k\", icon: 1, kind: " + kind + ", stack: 10, value: 2" + more + ")]";
}

// The accepting rows come first and the refusing rows after them. Unknown fields are skipped,
// while a repeated or missing required field is an error.
TEST(ItemsFile, ReadsRecordsKindsAndGroups) {
    using Items = std::vector<ItemDef>;
    // A row holds a title, the input, the expected message and, where the input should parse, a
    // lambda that inspects the result. Rows that keep the rest of the record ordinary go through
    // item_of; those that need several items, a repeated key or a different record name spell out
    // the whole text.
    std::vector<Case<Items>> cases = {
        {"required fields only: not fuel, no group", item_of("Material"), "",
         [](const Items& v) {
             // ASSERT_EQ leaves the lambda on a mismatch, so v[0] is not read from an empty list.
             ASSERT_EQ(v.size(), 1u);
             EXPECT_EQ(v[0].key, "k");
             EXPECT_EQ(v[0].icon, 1u);
             // The index follows the order of the alternatives in the ItemKind variant, which
             // matches the order of names in the "expected one of" message below: Currency is 0,
             // Material 1, and so on up to BagPage at 8. Reordering the variant breaks these
             // numbers.
             EXPECT_EQ(v[0].kind.index(), 1u);
             EXPECT_EQ(v[0].stack, 10u);
             EXPECT_EQ(v[0].value, 2u);
             // Neither field is in the text, so this is their default: fuel is false and group
             // holds nothing.
             EXPECT_FALSE(v[0].fuel);
             EXPECT_FALSE(v[0].group);
         }},
        {"record name, fuel, group and a trailing comma",
         "[ItemDef(value: 1, stack: 50, kind: Material, icon: 3, key: \"log\", fuel: true, "
         "group: Some((\"wood\", 2)),)]",
         "",
         [](const Items& v) {
             EXPECT_TRUE(v[0].fuel);
             // An optional equals a plain value only when it holds one, so this also proves that
             // the group is present.
             EXPECT_EQ(v[0].group, ItemGroup("wood", 2));
         }},
        {"Food leaves max_hp and damage at 0", item_of("Food(heal: 20, secs: 30, regen: 1)"), "",
         [](const Items& v) {
             // std::get throws if the variant holds another alternative, so this line checks the
             // kind as well as fetching it.
             const auto& f = std::get<Food>(v[0].kind);
             EXPECT_EQ(f.heal, 20.0f);
             EXPECT_EQ(f.secs, 30.0f);
             EXPECT_EQ(f.regen, 1.0f);
             // The text leaves out max_hp and damage, and that is accepted. heal and secs have no
             // such default: the rows further down expect an error when either is missing.
             EXPECT_EQ(f.max_hp, 0.0f);
             EXPECT_EQ(f.damage, 0.0f);
         }},
        {"Armor leaves defense at 0; any slot", item_of("Armor(slot: Rod, max_hp: 10)"), "",
         [](const Items& v) {
             const auto& a = std::get<Armor>(v[0].kind);
             // Rod is a name in both EquipSlot and Weapon. The type of the field decides which
             // enum it is read as, so here it must come out as a slot.
             EXPECT_EQ(a.slot, EquipSlot::Rod);
             EXPECT_EQ(a.max_hp, 10.0f);
             EXPECT_EQ(a.defense, 0.0f);
         }},
        {"Tool fields in any order", item_of("Tool(power: 1.5, tool: Axe)"), "",
         [](const Items& v) {
             const auto& t = std::get<Tool>(v[0].kind);
             // The text gives power before tool, so the values have to be matched by field name
             // and not by position.
             EXPECT_EQ(t.tool, combat::Weapon::Axe);
             EXPECT_EQ(t.power, 1.5f);
         }},
        {"unknown fields skipped in the record and in a variant",
         "[(note: Some([1, (a: 2)]), key: \"q\", icon: 0, kind: Quiver(save: 0.125, look: Big(3)), stack: 1, value: 0)]",
         "", [](const Items& v) { EXPECT_EQ(std::get<Quiver>(v[0].kind).save, 0.125f); }},
        {"units and the one-field variants",
         "[(key: \"a\", icon: 0, kind: Currency, stack: 1, value: 0), (key: \"b\", icon: 0, kind: BagPage, stack: 1, "
         "value: 0), (key: \"c\", icon: 0, kind: Ammo(damage: 3), stack: 1, value: 0), (key: \"d\", icon: 0, kind: "
         "Consumable(heal: 25), stack: 1, value: 0)]",
         "",
         [](const Items& v) {
             ASSERT_EQ(v.size(), 4u);
             // Currency and BagPage carry no payload, so the index is the check for them; they are
             // the first and last alternatives. The two after them are checked through their
             // payload.
             EXPECT_EQ(v[0].kind.index(), 0u);
             EXPECT_EQ(v[1].kind.index(), 8u);
             EXPECT_EQ(std::get<Ammo>(v[2].kind).damage, 3.0f);
             EXPECT_EQ(std::get<Consumable>(v[3].kind).heal, 25.0f);
         }},
        {"empty list", "[]", "", [](const Items& v) { EXPECT_TRUE(v.empty()); }},
        {"the same key twice stays twice",
         "[(key: \"a\", icon: 0, kind: Material, stack: 1, value: 0), (key: \"a\", icon: 1, kind: Material, stack: 1, "
         "value: 0)]",
         "", [](const Items& v) { EXPECT_EQ(v.size(), 2u); }},
        {"implicit Some takes a bare group",
         "#![enable(implicit_some)]\n" + item_of("Material", ", group: (\"ore\", 1)"), "",
         [](const Items& v) { EXPECT_EQ(v[0].group, ItemGroup("ore", 1)); }},
        {"unwrapped variant newtypes: the pair shares Some's parentheses",
         "#![enable(unwrap_variant_newtypes)]\n" + item_of("Material", ", group: Some(\"ore\", 1)"), "",
         [](const Items& v) { EXPECT_EQ(v[0].group, ItemGroup("ore", 1)); }},

        {"Food without secs", item_of("Food(heal: 20, regen: 1)"), "Unexpected missing field named `secs` in `Food`"},
        {"Food with only secs", item_of("Food(secs: 2)"), "Unexpected missing field named `heal` in `Food`"},
        {"Armor without slot", item_of("Armor(max_hp: 10, defense: 2)"),
         "Unexpected missing field named `slot` in `Armor`"},
        {"Tool without tool", item_of("Tool(power: 1)"), "Unexpected missing field named `tool` in `Tool`"},
        {"a defaulted variant field given twice", item_of("Armor(slot: Head, max_hp: 1, defense: 1, defense: 1)"),
         "Unexpected duplicate field named `defense` in `Armor`"},
        {"a payload variant without parentheses", item_of("Consumable"), "Expected opening `(`"},
        {"a unit variant with parentheses", item_of("Currency()"), "Expected comma"},
        {"a kind in lower case", item_of("material"),
         "Unexpected variant named `material` in enum `ItemKind`, expected one of `Currency`, `Material`, "
         "`Consumable`, `Food`, `Ammo`, `Quiver`, `Tool`, `Armor`, or `BagPage` instead"},
        {"an unknown slot", item_of("Armor(slot: Tail, max_hp: 1)"),
         "Unexpected variant named `Tail` in enum `EquipSlot`, expected one of `Head`, `Body`, `Weapon`, `Back`, "
         "`Hands`, `Feet`, `Ring`, `Neck`, `Bow`, `Axe`, or `Rod` instead"},
        {"an unknown tool", item_of("Tool(tool: Spear, power: 1)"),
         "Unexpected variant named `Spear` in enum `Weapon`, expected one of `Bow`, `Sword`, `Axe`, or `Rod` instead"},
        {"key twice", "[(key: \"a\", key: \"a\", icon: 0, kind: Material, stack: 1, value: 0)]",
         "Unexpected duplicate field named `key` in `ItemDef`"},
        {"stack and value missing", "[(key: \"a\", icon: 0, kind: Material)]",
         "Unexpected missing field named `stack` in `ItemDef`"},
        {"a tier above 255", item_of("Material", ", group: Some((\"ore\", 256))"), "Integer is out of bounds"},
        {"a group pair without Some", item_of("Material", ", group: (\"ore\", 1)"), "Expected option"},
        {"a group pair of one element", item_of("Material", ", group: Some((\"ore\"))"),
         "Expected a tuple of size 2 but found one element instead"},
        {"a group pair of three elements", item_of("Material", ", group: Some((\"ore\", 1, 2))"),
         "Expected closing `)`"},
        {"fuel not a boolean", item_of("Material", ", fuel: 1"), "Expected boolean"},
        {"another record name", "[Item(key: \"a\")]", "Expected struct `ItemDef` but found `Item`"},
        {"only a comment", "// nothing\n", "Expected opening `[`"},
    };
    // The element type of the rows has to fit what the parser returns. The messages in the rows
    // carry no line or column; the next test covers those.
    file_cases::run(&parse_items_file, cases);
}

TEST(ItemsFile, ErrorsCarryTheirPlace) {
    // The missing field is reported where the record closes, the duplicate at its second key.
    auto missing = parse_items_file("[\n  (key: \"a\", icon: 0, kind: Food(heal: 1, regen: 2), stack: 1, value: 1)]");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "2:51: Unexpected missing field named `secs` in `Food`");
    auto twice = parse_items_file("[(key: \"a\", icon: 0,\n icon: 1)]");
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().text(), "2:2-2:6: Unexpected duplicate field named `icon` in `ItemDef`");
}

// The file is a map from monster kind to table, so its keys are bare enum names and a quoted "Bat"
// is refused.
TEST(LootFile, ReadsTablesByMonsterKind) {
    // Two refusing rows are less plain than they look. "Item" in capitals counts as an unknown
    // field and is skipped, so the error is about the missing `item`. The gold of 4294967296 is
    // one more than a 32-bit unsigned number can hold.
    std::vector<Case<LootTables>> cases = {
        {"gold kept in written order, drops in file order",
         "{Wolf: LootTable(gold: (3, 1), drops: [Drop(item: \"wolf_pelt\", chance: 0.5, min: 1, max: 2), (max: 1, "
         "min: 1, chance: 1, item: \"bone\", weight: 3)])}",
         "",
         [](const LootTables& t) {
             const auto& w = t.at(combat::MobKind::Wolf);
             // The parser does not sort the pair or reject a first number above the second: (3, 1)
             // stays 3 and 1.
             EXPECT_EQ(w.gold, std::make_pair(3u, 1u));
             ASSERT_EQ(w.drops.size(), 2u);
             EXPECT_EQ(w.drops[0].item, "wolf_pelt");
             EXPECT_EQ(w.drops[0].chance, 0.5f);
             EXPECT_EQ(w.drops[0].max, 2u);
             // This drop has no record name, lists its fields in another order and carries an
             // unknown weight, yet still reads as the second entry.
             EXPECT_EQ(w.drops[1].item, "bone");
         }},
        {"a kind given twice keeps the later table; no drops",
         "{Slime: (gold: (1, 1), drops: [(item: \"x\", chance: 1, min: 1, max: 1)]), Slime: (gold: (2, 2), drops: [])}",
         "",
         [](const LootTables& t) {
             // The second Slime replaces the whole table and nothing is merged: gold becomes (2,
             // 2), and the drop "x" of the first table is gone.
             EXPECT_EQ(t.size(), 1u);
             EXPECT_EQ(t.at(combat::MobKind::Slime).gold.first, 2u);
             EXPECT_TRUE(t.at(combat::MobKind::Slime).drops.empty());
         }},
        {"empty map", "{}", "", [](const LootTables& t) { EXPECT_TRUE(t.empty()); }},

        {"a drop without max", "{Bat: (gold: (1, 2), drops: [(item: \"x\", chance: 1, min: 1)])}",
         "Unexpected missing field named `max` in `Drop`"},
        {"a drop key in capitals", "{Bat: (gold: (1, 2), drops: [(Item: \"x\", chance: 1, min: 1, max: 1)])}",
         "Unexpected missing field named `item` in `Drop`"},
        {"gold of one number", "{Bat: (gold: (2), drops: [])}",
         "Expected a tuple of size 2 but found one element instead"},
        {"gold of three numbers", "{Bat: (gold: (1, 2, 3), drops: [])}", "Expected closing `)`"},
        {"gold without parentheses", "{Bat: (gold: 5, drops: [])}", "Expected opening `(`"},
        {"gold beyond u32", "{Bat: (gold: (1, 4294967296), drops: [])}", "Integer is out of bounds"},
        {"an unknown monster", "{Dragon: (gold: (1, 1), drops: [])}",
         "Unexpected variant named `Dragon` in enum `MobKind`, expected one of `Slime`, `Wolf`, `Goblin`, `Bat`, "
         "`CaveTroll`, `CrystalSlime`, or `CaveSpider` instead"},
        {"a quoted key", "{\"Bat\": (gold: (1, 1), drops: [])}", "Expected identifier"},
        {"a table without drops", "{Bat: (gold: (1, 1))}", "Unexpected missing field named `drops` in `LootTable`"},
    };
    file_cases::run(&parse_loot_file, cases);
}

TEST(EnhanceFile, ReadsTheTable) {
    // The four catalyst fields that most rows need but do not test. The text has no comma before
    // it and no closing parenthesis after it, so each row supplies both.
    const std::string tail = "catalyst: \"spark\", catalyst_per: 2, catalyst_bonus: 0.05, catalyst_max: 0.25";
    std::vector<Case<EnhanceDef>> cases = {
        {"steps, extra and catalyst settings",
         "EnhanceDef(steps: [EnhanceStep(materials: [(\"ore:1\", 2)], gold: 10, chance: 1), (chance: 0.5, gold: 20, "
         "materials: [])], extra: {Sword: (\"iron_bar\", 1), Bow: (\"string\", 2), Sword: (\"steel_bar\", 3)}, " +
             tail + ")",
         "",
         [](const EnhanceDef& e) {
             ASSERT_EQ(e.steps.size(), 2u);
             // The outer parentheses keep the braced list with its comma as one macro argument.
             // The colon in "ore:1" is ordinary text within the name and does not split it.
             EXPECT_EQ(e.steps[0].materials, (std::vector<ItemAmount>{{"ore:1", 2}}));
             EXPECT_EQ(e.steps[0].gold, 10u);
             EXPECT_EQ(e.steps[1].chance, 0.5f);
             // The text has three entries, but Sword occurs twice, so two keys remain and the
             // later steel_bar wins over iron_bar.
             EXPECT_EQ(e.extra.size(), 2u);
             EXPECT_EQ(e.extra.at(combat::Weapon::Sword), ItemAmount("steel_bar", 3));
             EXPECT_EQ(e.catalyst, "spark");
             EXPECT_EQ(e.catalyst_per, 2u);
             // 0.05 has no exact binary form, so exact equality holds only if the parser rounds to
             // the same float as the literal.
             EXPECT_EQ(e.catalyst_bonus, 0.05f);
             EXPECT_EQ(e.catalyst_max, 0.25f);
         }},
        {"empty steps and extra", "(steps: [], extra: {}, " + tail + ")", "",
         [](const EnhanceDef& e) {
             EXPECT_TRUE(e.steps.empty());
             EXPECT_TRUE(e.extra.empty());
         }},

        {"catalyst_max missing", "(steps: [], extra: {}, catalyst: \"s\", catalyst_per: 1, catalyst_bonus: 1)",
         "Unexpected missing field named `catalyst_max` in `EnhanceDef`"},
        {"a list in place of the record", "[]", "Expected opening `(` for struct `EnhanceDef`"},
        {"an extra key that is no weapon", "(steps: [], extra: {Spear: (\"x\", 1)}, " + tail + ")",
         "Unexpected variant named `Spear` in enum `Weapon`, expected one of `Bow`, `Sword`, `Axe`, or `Rod` instead"},
        {"an extra entry without colon", "(steps: [], extra: {Sword (\"x\", 1)}, " + tail + ")", "Expected colon"},
        {"a step without gold", "(steps: [(materials: [], chance: 1)], extra: {}, " + tail + ")",
         "Unexpected missing field named `gold` in `EnhanceStep`"},
        {"a negative gold", "(steps: [(materials: [], gold: -1, chance: 1)], extra: {}, " + tail + ")",
         "Integer is out of bounds"},
    };
    // The refusing rows include a gold of -1, which is reported as out of bounds because the
    // amount is unsigned.
    file_cases::run(&parse_enhance_file, cases);
}

// This test depends on the contents of the asset files, so editing those files can make it fail
// without any change to the parsers.
TEST(ItemsFile, SampleFilesRead) {
    auto items = parse_items_file(file_cases::asset_text("data/items.ron"));
    ASSERT_TRUE(items.ok()) << items.error().text();
    // Collecting the indexes in a set drops repeats, so its size is the number of different kinds
    // in the sample.
    std::set<std::size_t> kinds;
    for (const auto& item : items.value()) kinds.insert(item.kind.index());
    // The expected count comes from the variant itself, so a new kind added to ItemKind fails here
    // until the sample has an item of it.
    EXPECT_EQ(kinds.size(), std::variant_size_v<ItemKind>) << "every item kind appears in the sample";

    auto loot = parse_loot_file(file_cases::asset_text("server/loot.ron"));
    ASSERT_TRUE(loot.ok()) << loot.error().text();
    // MobKind has seven names, as its error message above lists, and a map holds each key once, so
    // seven entries means no monster is left out.
    EXPECT_EQ(loot->size(), 7u) << "loot for every monster kind";

    auto enhance = parse_enhance_file(file_cases::asset_text("data/enhance.ron"));
    ASSERT_TRUE(enhance.ok()) << enhance.error().text();
    // A fixed count, unlike the one for item kinds: adding or removing a step in the sample means
    // changing this number too.
    EXPECT_EQ(enhance->steps.size(), 10u);
}

}  // namespace
