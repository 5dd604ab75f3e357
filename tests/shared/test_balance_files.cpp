// The readers of data/balance.ron and server/monsters.ron: sections and their defaults, the
// order in which missing sections are reported, field errors with their places, and the
// sample installation's two files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "file_cases.hpp"
#include "shared/balance.hpp"

using namespace shared;
using namespace shared::balance;
using combat::MobKind;
using combat::Weapon;

namespace {

// "ok", or the error as "line:col: message" so a case checks place and wording at once.
template <class T>
std::string outcome(const ron::Parsed<T>& p) {
    // The error branch carries the place as well as the message, so a comparison with a literal
    // fails when either one changes.
    return p.ok() ? "ok" : p.error().text();
}

// Parses one record on its own, so columns count from the start of that record's text. With the
// type fixed by the template argument, the instantiations share one signature and fit in the same
// function-pointer column of the case tables.
template <class T>
std::string outcome_of(std::string_view text) {
    return outcome(data::parse<T>(text));
}

// Kept without parentheses so that a test can wrap it as a section or put further keys around it.
const std::string kPlayerFields =
    "base_hp: 100.0, hp_per_level: 10.0, damage_per_level: 0.05, xp_base: 100, xp_per_level_sq: 20,"
    " party_xp_bonus: 0.1, potion_cooldown: 10.0, out_of_combat_secs: 6.0, spawn_shield_secs: 5.0";
// The stat sheet cases expect exact columns in this text. With the nine characters of `StatsDef(`
// in front, the value of points_per_level starts at column 28, so a change in length or order here
// moves the expected places.
const std::string kStatsFields =
    "points_per_level: 3, soft_cap_share: 0.5, soft_cap_min: 10, soft_cap_rate: 0.5,"
    " body: BodyDef(melee_damage: 0.02),"
    " agility: AgilityDef(bow_damage: 0.02, bow_haste: 0.01, bow_haste_max: 0.3),"
    " strength: StrengthDef(max_hp: 3.0, defense: 0.5),"
    " pulse: PulseDef(crit_chance: 0.005, crit_damage: 0.02, crit_chance_max: 0.5),"
    " max_level: 50, free_respec_until: 10, respec_gold_per_level: 25";
const std::string kStats = "StatsDef(" + kStatsFields + ")";

// A balance file built from sections, one per line: by default the ten required ones in
// declaration order, each with short valid numbers.
struct BalanceText {
    std::vector<std::pair<std::string, std::string>> sections = {
        {"difficulty", "Hard"},
        {"presets", "{Easy: (), Normal: (), Hard: (mob_hp: 1.5), Brutal: (mob_hp: 2.0)}"},
        {"player", "(" + kPlayerFields + ")"},
        {"combat", "()"},
        {"weapons", "{Sword: (damage: 12.0, cooldown: 0.6, reach: 44.0, arc: 1.8, max_targets: 3)}"},
        {"tools", "(damage_per_level: 0.05, bow_reach_per_level: 0.03)"},
        {"gather", "(base_power: 1.0, per_profession_level: 0.1, per_tool_level: 0.15, spread: 0.2)"},
        {"pvp", "(damage: 0.5, gold_drop: 0.1, flag_lock_secs: 60.0)"},
        {"wear", "(per_death: 10, max: 100)"},
        {"stats", kStats},
    };

    // Removes whatever entries carry the name and does nothing when there are none. Each removed
    // line moves the later sections, and the closing parenthesis, up by one.
    BalanceText& without(std::string_view name) {
        std::erase_if(sections, [&](const auto& s) { return s.first == name; });
        return *this;
    }
    // Replaces the section, or adds it at the end.
    BalanceText& with(std::string name, std::string value) {
        for (auto& s : sections)
            if (s.first == name) {
                s.second = std::move(value);
                return *this;
            }
        sections.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // Adds a line even when the key is already there.
    BalanceText& again(std::string name, std::string value) {
        sections.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // Four spaces of indent put a key at column 5, and its value two columns past the end of the
    // key: `difficulty` fills columns 5 to 14, so its value starts at 17. The closing parenthesis
    // stands alone at column 1, where a missing section is reported.
    std::string text() const {
        std::string t = "BalanceFile(\n";
        for (const auto& [k, v] : sections) t += "    " + k + ": " + v + ",\n";
        return t + ")\n";
    }
    ron::Parsed<BalanceFile> parse() const { return parse_balance_file(text()); }
};

// These values come back in the Bat check of the monsters test, so the two have to change
// together.
const std::string kMobFields =
    "max_hp: 30.0, damage: 4.0, attack_range: 24.0, attack_cooldown: 1.5, aggro_radius: 120.0,"
    " leash_radius: 320.0, speed: 40.0, xp: 8";
const std::string kMobStats = "(" + kMobFields + ")";
// Gives eight of the ten boss numbers. The other two are left to the reader's defaults, which the
// monsters test expects to be 1 and 0.
const std::string kBossFields =
    "slam_damage: 40.0, slam_every: 8.0, slam_radius: 96.0, slam_warning: 1.5, summon_every: 20.0,"
    " max_adds: 4, enrage_damage: 1.5, enrage_cooldown: 1.6";
const std::string kBoss = "(" + kBossFields + ")";

}  // namespace

// ---- the sample installation ---------------------------------------------------------------

TEST(BalanceSamples, BothFilesParseWithWhatTheLoaderNeeds) {
    std::string balance_text = file_cases::asset_text("data/balance.ron");
    // An empty text is taken as an absent file, which gives a clearer failure than the parse error
    // it would lead to.
    ASSERT_FALSE(balance_text.empty()) << "assets/data/balance.ron is missing";
    auto balance = parse_balance_file(balance_text);
    // A fatal check, because the lines below dereference the result.
    ASSERT_TRUE(balance.ok()) << balance.error().text();
    for (Weapon w : {Weapon::Bow, Weapon::Sword, Weapon::Axe, Weapon::Rod})
        EXPECT_TRUE(balance->weapons.contains(w)) << data::variant_name(w);
    // Custom is left out of the list because its factors come from the separate `custom` section,
    // checked next.
    for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard, Difficulty::Brutal})
        EXPECT_TRUE(balance->presets.contains(d)) << data::variant_name(d);
    // A default Multipliers has every factor at 1, so this fails when the sample leaves the
    // section out or writes it with nothing but ones.
    EXPECT_NE(balance->custom, Multipliers{});

    std::string monsters_text = file_cases::asset_text("server/monsters.ron");
    ASSERT_FALSE(monsters_text.empty()) << "assets/server/monsters.ron is missing";
    auto monsters = parse_monsters_file(monsters_text);
    ASSERT_TRUE(monsters.ok()) << monsters.error().text();
    // MobKind has seven names and a map holds a key once, so seven entries mean that no kind lacks
    // its numbers. A new kind needs a new count here.
    EXPECT_EQ(monsters->mobs.size(), 7u);
    for (const auto& [kind, stats] : monsters->mobs) {
        EXPECT_GT(stats.max_hp, 0.0f) << data::variant_name(kind);
        EXPECT_GT(stats.xp, 0u) << data::variant_name(kind);
    }
}

// ---- the balance file ----------------------------------------------------------------------

TEST(BalanceFile, LeftOutSectionsTakeTheirDefaults) {
    // The ten default sections hold no custom, armor, townsfolk or housing, so those four come
    // wholly from the reader's defaults.
    auto f = BalanceText{}.parse();
    ASSERT_TRUE(f.ok()) << f.error().text();
    EXPECT_EQ(f->difficulty, Difficulty::Hard);
    EXPECT_EQ(f->custom, (Multipliers{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(f->armor, (ArmorScale{0.08f, 0.08f}));
    EXPECT_EQ(f->townsfolk, (TownBalance{1.5f, 0.5f, 300, 60, 1500, 1.25f}));
    EXPECT_EQ(f->housing,
              (HousingBalance{{500, 1500, 4000}, 0.05f, 0.002f, 1.5f, 10, 1, 1, 1, 2, 3, 12, 7}));
    // Combat differs from the sections above: its key must be present, but the default text gives
    // it as `()`, so its fields are defaults too.
    EXPECT_EQ(f->combat, (CombatDef{Stacking::Multiply, 0.0f, 0.0f, 1.0f, 100.0f}));
    // The monster numbers are not the file's: empty, and every number of the boss 0.
    EXPECT_TRUE(f->monsters.mobs.empty());
    EXPECT_EQ(f->monsters.mob_levels, (MobLevels{0, 0, 0}));
    // Ten zeros show that the boss reader did not run. A boss that is read without its last two
    // fields gets 1 and 0 for them, not 0 and 0.
    EXPECT_EQ(f->monsters.boss, (BossDef{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Empty sections give the same records as left-out ones; a partial one keeps the rest.
    auto g = BalanceText{}
                 .with("townsfolk", "TownBalance()")
                 .with("housing", "(price: (1, 2, 3),)")
                 .with("custom", "(xp: 2.0)")
                 .parse();
    ASSERT_TRUE(g.ok()) << g.error().text();
    EXPECT_EQ(g->townsfolk, f->townsfolk);
    // Starting from the defaults and changing the price alone proves that the partial section left
    // the other housing fields as they were.
    HousingBalance h = f->housing;
    h.price = {1, 2, 3};
    EXPECT_EQ(g->housing, h);
    // A default Multipliers starts at 1 throughout, so the expected record has xp at 2 and the
    // other factors at 1.
    Multipliers m;
    m.xp = 2.0f;
    EXPECT_EQ(g->custom, m);
    EXPECT_EQ(BalanceText{}.with("custom", "Multipliers()").parse()->custom, Multipliers{});
}

TEST(BalanceFile, FirstMissingRequiredSectionInDeclarationOrderIsNamed) {
    // The order follows the record's declaration, which decides the name reported when several
    // sections are gone.
    const std::vector<std::string> required = {"difficulty", "presets", "player", "combat", "weapons",
                                               "tools",      "gather",  "pvp",    "wear",   "stats"};
    // The closing parenthesis stands on line 11 once one of the ten lines is gone.
    for (const auto& name : required) {
        EXPECT_EQ(outcome(BalanceText{}.without(name).parse()),
                  "11:1: Unexpected missing field named `" + name + "` in `BalanceFile`");
    }
    EXPECT_EQ(outcome(BalanceText{}.without("stats").without("presets").parse()),
              "10:1: Unexpected missing field named `presets` in `BalanceFile`");
    EXPECT_EQ(outcome(BalanceText{}.without("wear").without("armor").without("pvp").parse()),
              "10:1: Unexpected missing field named `pvp` in `BalanceFile`");
}

TEST(BalanceFile, RecordRulesAtTheTopLevel) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const std::string base = BalanceText{}.text();
    // Ranges count columns from 1 and end one past the last character: `hard` at 2:17 has four
    // letters and ends at 2:21. A repeated key is reported at its second appearance, as with `xp`
    // at 3:31, not at the first.
    const std::vector<Case> cases = {
        {"a section given twice, whatever the values", BalanceText{}.again("difficulty", "Easy").text(),
         "12:5-12:15: Unexpected duplicate field named `difficulty` in `BalanceFile`"},
        {"difficulty names are case-sensitive", BalanceText{}.with("difficulty", "hard").text(),
         "2:17-2:21: Unexpected variant named `hard` in enum `Difficulty`, expected one of `Easy`, `Normal`, "
         "`Hard`, `Brutal`, or `Custom` instead"},
        {"a preset key that is no difficulty", BalanceText{}.with("presets", "{Insane: ()}").text(),
         "3:15-3:21: Unexpected variant named `Insane` in enum `Difficulty`, expected one of `Easy`, `Normal`, "
         "`Hard`, `Brutal`, or `Custom` instead"},
        {"presets not a map", BalanceText{}.with("presets", "[]").text(), "3:14: Expected opening `{`"},
        {"a preset without its colon", BalanceText{}.with("presets", "{Easy ()}").text(), "3:20: Expected colon"},
        {"a preset factor given twice", BalanceText{}.with("presets", "{Easy: (xp: 1.0, xp: 2.0)}").text(),
         "3:31-3:33: Unexpected duplicate field named `xp` in `Multipliers`"},
        {"a preset factor that is no number", BalanceText{}.with("presets", "{Easy: (loot: \"x\")}").text(),
         "3:28: Expected float"},
        {"another record name", "Balance(" + base.substr(12), "1:1-1:8: Expected struct `BalanceFile` but found `Balance`"},
        {"a comment after the record", base + "// end\n/* note */", "ok"},
        {"a comma after the record", base + ",", "13:1: Non-whitespace trailing characters"},
        {"a second record", base + base, "13:1: Non-whitespace trailing characters"},
        {"an empty text", "", "1:1: Expected opening `(` for struct `BalanceFile`"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(parse_balance_file(c.text)), c.expected) << c.what;
}

TEST(BalanceFile, PresetMapAndSectionOrder) {
    // Later keys win; a Custom preset is kept (the loader never looks it up); an empty map reads.
    auto f = BalanceText{}
                 .with("presets", "{Hard: (xp: 1.5), Custom: (xp: 9.0), Hard: (xp: 3.0)}")
                 .parse();
    ASSERT_TRUE(f.ok()) << f.error().text();
    // Three entries leave two keys, because the second Hard replaces the first instead of being
    // refused. Repeated map keys are accepted where repeated record fields are an error.
    ASSERT_EQ(f->presets.size(), 2u);
    EXPECT_EQ(f->presets.at(Difficulty::Hard).xp, 3.0f);
    EXPECT_EQ(f->presets.at(Difficulty::Custom).xp, 9.0f);
    // The Custom preset has xp at 9, yet the `custom` section stays at its defaults: the reader
    // does not copy one into the other.
    EXPECT_EQ(f->custom, Multipliers{});
    // Presets must be given as a key, but the reader asks for no entries in it.
    EXPECT_TRUE(BalanceText{}.with("presets", "{}").parse()->presets.empty());

    // Sections in any order, difficulty last, give the same record.
    BalanceText reversed;
    std::reverse(reversed.sections.begin(), reversed.sections.end());
    auto r = reversed.parse();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value(), BalanceText{}.parse().value());

    // Keys the file does not know are passed over, monster numbers among them.
    auto m = BalanceText{}
                 .with("mobs", std::string("{Slime: ") + kMobStats + "}")
                 .with("boss", kBoss)
                 .with("notes", "[\"x\", (a: 1, b: Some([2..3]))]")
                 .parse();
    ASSERT_TRUE(m.ok()) << m.error().text();
    // Comparing whole records shows that the mobs and boss keys were skipped and did not fill the
    // record's own monster numbers.
    EXPECT_EQ(m.value(), BalanceText{}.parse().value());
}

// ---- player, combat and equipment ----------------------------------------------------------

TEST(BalanceSections, PlayerCombatAndEquipment) {
    // The text is 144 characters long, so the missing last field is reported at column 144, the
    // closing parenthesis. Whole numbers stand in the float fields and are accepted there.
    const char* const player_but_shield =
        "(base_hp: 1, hp_per_level: 1, damage_per_level: 1, xp_base: 1, xp_per_level_sq: 1, "
        "party_xp_bonus: 1, potion_cooldown: 1, out_of_combat_secs: 1)";
    struct Case {
        const char* what;
        // Lets each row choose the record type to parse, so cases for different records share one
        // table and one loop.
        std::string (*parse)(std::string_view);
        std::string text;
        std::string expected;
    };
    // An integer field stops reading at a decimal point. In `(xp_base: 2.5)` the 2 is taken at
    // column 11, and the point at column 12 stands where a comma should be, hence a comma error
    // and not a type error. A minus sign on an unsigned field is read with the number and reported
    // as out of bounds.
    const std::vector<Case> cases = {
        {"player lacks its last field", outcome_of<PlayerDef>, player_but_shield,
         "1:144: Unexpected missing field named `spawn_shield_secs` in `PlayerDef`"},
        {"several missing: the first is named", outcome_of<PlayerDef>, "(spawn_shield_secs: 1, xp_base: 1)",
         "1:34: Unexpected missing field named `base_hp` in `PlayerDef`"},
        {"fractional xp_base", outcome_of<PlayerDef>, "(xp_base: 2.5)", "1:12: Expected comma"},
        {"negative xp_per_level_sq", outcome_of<PlayerDef>, "(xp_per_level_sq: -1)",
         "1:19-1:21: Integer is out of bounds"},
        {"empty combat", outcome_of<CombatDef>, "CombatDef()", "ok"},
        {"stacking in lower case", outcome_of<CombatDef>, "(stacking: add)",
         "1:12-1:15: Unexpected variant named `add` in enum `Stacking`, expected either `Multiply` or `Add` "
         "instead"},
        {"max_targets beyond 32 bits", outcome_of<WeaponStats>,
         "WeaponStats(damage: 1, cooldown: 1, reach: 1, arc: 1, max_targets: 18446744073709551615)", "ok"},
        {"negative max_targets", outcome_of<WeaponStats>,
         "(damage: 1, cooldown: 1, reach: 1, arc: 1, max_targets: -1)", "1:57-1:59: Integer is out of bounds"},
        {"weapon stats under another name", outcome_of<WeaponStats>, "Weapon(damage: 1)",
         "1:1-1:7: Expected struct `WeaponStats` but found `Weapon`"},
        {"tools lack a field", outcome_of<ToolScale>, "(damage_per_level: 0.1)",
         "1:23: Unexpected missing field named `bow_reach_per_level` in `ToolScale`"},
        {"armor given lacks a field", outcome_of<ArmorScale>, "(max_hp_per_level: 0.1)",
         "1:23: Unexpected missing field named `defense_per_level` in `ArmorScale`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.expected) << c.what;

    auto combat = data::parse<CombatDef>("(stacking: Add)");
    ASSERT_TRUE(combat.ok());
    // Giving stacking alone leaves the same four numbers as an empty combat section.
    EXPECT_EQ(combat.value(), (CombatDef{Stacking::Add, 0.0f, 0.0f, 1.0f, 100.0f}));
    // Five billion does not fit in 32 bits. Comparing the value catches a reader that accepts the
    // number but cuts it short, which an `ok` result would hide.
    EXPECT_EQ(data::parse<WeaponStats>("(damage: 1, cooldown: 1, reach: 1, arc: 1, max_targets: 5000000000)")
                  ->max_targets,
              5000000000u);
}

TEST(BalanceSections, WeaponMap) {
    const std::string sword = "(damage: 12, cooldown: 0.6, reach: 44, arc: 1.8, max_targets: 3)";
    // The two Sword entries also differ in form, one bare and one with its struct name, and both
    // forms have to read within one map.
    auto f = BalanceText{}.with("weapons", "{Sword: " + sword + ", Sword: WeaponStats(damage: 20, cooldown: 1, "
                                               "reach: 1, arc: 1, max_targets: 1),}")
                 .parse();
    ASSERT_TRUE(f.ok()) << f.error().text();
    ASSERT_EQ(f->weapons.size(), 1u);
    // Damage 20 comes from the second Sword entry; 12 would mean that the first one had been kept.
    EXPECT_EQ(f->weapons.at(Weapon::Sword).damage, 20.0f);
    EXPECT_TRUE(BalanceText{}.with("weapons", "{}").parse()->weapons.empty());
    // The opening brace of the weapons map is at column 14, so its first key starts at 15 and the
    // five letters of `Spear` end at 20. The key fails before its valid stats are looked at.
    EXPECT_EQ(outcome(BalanceText{}.with("weapons", "{Spear: " + sword + "}").parse()),
              "6:15-6:20: Unexpected variant named `Spear` in enum `Weapon`, expected one of `Bow`, `Sword`, "
              "`Axe`, or `Rod` instead");
    // Four of the five weapon fields are absent, and cooldown is the first of them in declaration
    // order. The error is at column 30, where the inner record closes, not at the end of the map.
    EXPECT_EQ(outcome(BalanceText{}.with("weapons", "{Bow: (damage: 1)}").parse()),
              "6:30: Unexpected missing field named `cooldown` in `WeaponStats`");
}

// ---- gathering, PvP, wear, town and housing ------------------------------------------------

TEST(BalanceSections, GatherPvpWearTownAndHousing) {
    struct Case {
        const char* what;
        std::string (*parse)(std::string_view);
        std::string text;
        std::string expected;
    };
    // The price tuple fails differently by length. With two elements the error is at its closing
    // parenthesis, column 14. With four, three are read and the fourth stands at column 19, where
    // the tuple should close. A negative prepay_months reads, while a negative min_level is
    // refused as out of bounds.
    const std::vector<Case> cases = {
        {"gather with only spread", outcome_of<GatherPower>, "GatherPower(spread: 0.2)",
         "1:24: Unexpected missing field named `base_power` in `GatherPower`"},
        {"pvp lacks flag_lock_secs", outcome_of<PvpDef>, "(damage: 0.5, gold_drop: 0.1)",
         "1:29: Unexpected missing field named `flag_lock_secs` in `PvpDef`"},
        {"per_death twice, both valid", outcome_of<WearDef>, "(per_death: 1, max: 100, per_death: 1)",
         "1:26-1:35: Unexpected duplicate field named `per_death` in `WearDef`"},
        {"a purse above 32 bits", outcome_of<TownBalance>, "(purse_max: 4294967296)",
         "1:13-1:23: Integer is out of bounds"},
        {"price of two elements", outcome_of<HousingBalance>, "(price: (1, 2))",
         "1:14: Expected a tuple of size 3 but found 2 elements instead"},
        {"price of four elements", outcome_of<HousingBalance>, "(price: (1, 2, 3, 4))",
         "1:19: Expected closing `)`"},
        {"price in brackets", outcome_of<HousingBalance>, "(price: [1, 2, 3])", "1:9: Expected opening `(`"},
        {"a negative price", outcome_of<HousingBalance>, "(price: (1, -2, 3))", "1:13-1:15: Integer is out of bounds"},
        {"negative min_level", outcome_of<HousingBalance>, "(min_level: -1)", "1:13-1:15: Integer is out of bounds"},
        {"negative prepay_months", outcome_of<HousingBalance>, "(prepay_months: -3)", "ok"},
        {"a section under another name", outcome_of<HousingBalance>, "TownBalance()",
         "1:1-1:12: Expected struct `HousingBalance` but found `TownBalance`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.expected) << c.what;
}

// The 64-bit signed counts of the housing section: the whole range, and nothing past it.
TEST(BalanceSections, SignedSixtyFourBitValues) {
    struct Case {
        std::string value;
        std::string expected;
        // Compared only when the parse succeeds; rows that expect an error put 0 here as a filler.
        std::int64_t read;
    };
    // The 15 characters of `(listing_days: ` put the value at column 16. The maximum plus one has
    // 19 digits and so spans 16 to 35, and the minimum less one has a sign as well and ends at 36.
    // A type suffix is accepted when it is i64 and refused when it is u32.
    const std::vector<Case> cases = {
        {"9223372036854775807", "ok", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", "ok", std::numeric_limits<std::int64_t>::min()},
        {"+7", "ok", 7},
        {"-0x10", "ok", -16},
        {"1_000i64", "ok", 1000},
        {"9223372036854775808", "1:16-1:35: Integer is out of bounds", 0},
        {"-9223372036854775809", "1:16-1:36: Integer is out of bounds", 0},
        {"7u32", "1:16-1:20: Expected a 64-bit signed integer but found 7u32 instead", 0},
        {"1.5", "1:17: Expected comma", 0},
        {"\"7\"", "1:16: Expected integer", 0},
    };
    for (const auto& c : cases) {
        auto h = data::parse<HousingBalance>("(listing_days: " + c.value + ")");
        EXPECT_EQ(outcome(h), c.expected) << c.value;
        // Reading the value after a failed parse would not be valid, so error rows end with the
        // text comparison.
        if (h.ok()) {
            EXPECT_EQ(h->listing_days, c.read) << c.value;
        }
    }
}

// ---- stat sheet ----------------------------------------------------------------------------

TEST(BalanceSections, StatSheet) {
    // Parsing the shared text first gives the reference record for the reordered one below, and
    // shows that the cases edited from it start from valid input.
    auto stats = data::parse<StatsDef>(kStats);
    ASSERT_TRUE(stats.ok()) << stats.error().text();
    EXPECT_EQ(stats->agility, (AgilityDef{0.02f, 0.01f, 0.3f}));
    EXPECT_EQ(stats->respec_gold_per_level, 25u);

    // The same fields in another order, nested names left out, give the same record.
    auto shuffled = data::parse<StatsDef>(
        "(respec_gold_per_level: 25, pulse: (crit_chance_max: 0.5, crit_damage: 0.02, crit_chance: 0.005),"
        " max_level: 50, strength: (defense: 0.5, max_hp: 3), body: (melee_damage: 0.02),"
        " agility: (bow_haste_max: 0.3, bow_haste: 0.01, bow_damage: 0.02), soft_cap_rate: 0.5,"
        " free_respec_until: 10, soft_cap_min: 10, soft_cap_share: 0.5, points_per_level: 3)");
    ASSERT_TRUE(shuffled.ok()) << shuffled.error().text();
    // Equality over the whole record covers the nested stats as well, whose fields are shuffled
    // and whose struct names are dropped.
    EXPECT_EQ(shuffled.value(), stats.value());

    // kStats with pieces replaced, each (from, to).
    auto edit = [](std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
        std::string t = kStats;
        // Changes apply in order, each to the first match in the text as edited so far. A `from`
        // that is not there makes find return npos, and replace then throws std::out_of_range, so
        // a stale piece stops the test instead of leaving the text unedited.
        for (auto [from, to] : changes) t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The closing parenthesis of kStats is at column 392. Removing `soft_cap_min: 10,` and
    // `max_level: 50,` takes out 17 and 14 characters, which gives 361; removing the 77 characters
    // of pulse gives 315. In the repeated agility the value is malformed too, but the duplicate
    // key is reported before that value is read.
    const std::vector<Case> cases = {
        {"points_per_level at the top of 32 bits", edit({{"points_per_level: 3", "points_per_level: 4294967295"}}), "ok"},
        {"points_per_level past 32 bits", edit({{"points_per_level: 3", "points_per_level: 4294967296"}}),
         "1:28-1:38: Integer is out of bounds"},
        {"negative points_per_level", edit({{"points_per_level: 3", "points_per_level: -1"}}),
         "1:28-1:30: Integer is out of bounds"},
        {"fractional points_per_level", edit({{"points_per_level: 3", "points_per_level: 2.5"}}), "1:29: Expected comma"},
        {"max_level 0 and a negative soft_cap_rate",
         edit({{"max_level: 50", "max_level: 0"}, {"soft_cap_rate: 0.5", "soft_cap_rate: -1."}}), "ok"},
        {"soft_cap_min and max_level both missing", edit({{"soft_cap_min: 10,", ""}, {"max_level: 50,", ""}}),
         "1:361: Unexpected missing field named `soft_cap_min` in `StatsDef`"},
        {"agility twice, the second malformed", edit({{"max_level: 50", "agility: (bow_damage: [), max_level: 50"}}),
         "1:329-1:336: Unexpected duplicate field named `agility` in `StatsDef`"},
        {"body without melee_damage", edit({{"melee_damage: 0.02", "melee: 0.02"}}),
         "1:115: Unexpected missing field named `melee_damage` in `BodyDef`"},
        {"pulse missing", edit({{"pulse: PulseDef(crit_chance: 0.005, crit_damage: 0.02, crit_chance_max: 0.5),", ""}}),
         "1:315: Unexpected missing field named `pulse` in `StatsDef`"},
        {"body under the name of another stat", edit({{"BodyDef(", "PulseDef("}}),
         "1:96-1:104: Expected struct `BodyDef` but found `PulseDef`"},
        {"a quoted key", edit({{"max_level", "\"max_level\""}}), "1:329: Expected identifier"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome_of<StatsDef>(c.text), c.expected) << c.what;
}

// ---- every record ---------------------------------------------------------------------------

// Keys a record does not know are passed over whatever their value; the record reads as if
// they were not there.
TEST(BalanceSections, UnknownKeysAreSkippedInEveryRecord) {
    // The values cover a string, a list with a negative infinity, and a named record holding a
    // map, a tuple and options, so skipping has to follow nested brackets to find where a value
    // ends. The trailing comma lets the known fields follow directly.
    const std::string extra = "zz_note: \"x\", zz_list: [1, 2.5, -inf], zz_rec: Foo(a: {1: None}, b: (1, Some(2))), ";
    // A failed ASSERT returns from this lambda alone, so the records after it are still checked.
    auto check = [&]<class T>(const char* name, std::string body) {
        auto plain = data::parse<T>("(" + body + ")");
        // Unknown keys stand on both sides of the known ones, so skipping is tested at the start
        // of a record and just before its end.
        auto noisy = data::parse<T>("(" + extra + body + ", zz_tail: Bar)");
        ASSERT_TRUE(plain.ok()) << name << ": " << plain.error().text();
        ASSERT_TRUE(noisy.ok()) << name << ": " << noisy.error().text();
        EXPECT_EQ(noisy.value(), plain.value()) << name;
    };
    // The type appears in no argument and cannot be deduced, hence the explicit operator() call. A
    // body has to give the fields that have no default, while records such as Multipliers can do
    // with one field.
    check.operator()<Multipliers>("Multipliers", "xp: 2");
    check.operator()<PlayerDef>("PlayerDef", kPlayerFields);
    check.operator()<CombatDef>("CombatDef", "crit_damage: 2");
    check.operator()<WeaponStats>("WeaponStats", "damage: 1, cooldown: 1, reach: 1, arc: 1, max_targets: 1");
    check.operator()<ToolScale>("ToolScale", "damage_per_level: 1, bow_reach_per_level: 1");
    check.operator()<ArmorScale>("ArmorScale", "max_hp_per_level: 1, defense_per_level: 1");
    check.operator()<GatherPower>("GatherPower", "base_power: 1, per_profession_level: 1, per_tool_level: 1, spread: 1");
    check.operator()<PvpDef>("PvpDef", "damage: 1, gold_drop: 1, flag_lock_secs: 1");
    check.operator()<WearDef>("WearDef", "per_death: 1, max: 2");
    check.operator()<TownBalance>("TownBalance", "purse_max: 9");
    check.operator()<HousingBalance>("HousingBalance", "price: (1, 2, 3)");
    check.operator()<BodyDef>("BodyDef", "melee_damage: 1");
    check.operator()<AgilityDef>("AgilityDef", "bow_damage: 1, bow_haste: 1, bow_haste_max: 1");
    check.operator()<StrengthDef>("StrengthDef", "max_hp: 1, defense: 1");
    check.operator()<PulseDef>("PulseDef", "crit_chance: 1, crit_damage: 1, crit_chance_max: 1");
    check.operator()<StatsDef>("StatsDef", kStatsFields);
    check.operator()<MobStats>("MobStats", kMobFields);
    check.operator()<MobLevels>("MobLevels", "hp_per_level: 1, damage_per_level: 1, xp_per_level: 1");
    check.operator()<BossDef>("BossDef", kBossFields);
    // An empty mobs map is enough here, and mob_levels may be left out, but boss has to be
    // present.
    check.operator()<Monsters>("Monsters", "mobs: {}, boss: " + kBoss);
}

// Float fields take every number form of the reading rules, infinities and NaN included.
TEST(BalanceSections, FloatForms) {
    struct Case {
        std::string value;
        std::string expected;
        float read;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The value starts at column 10, after the nine characters of `(mob_hp: `. An f32 suffix is
    // accepted, on infinity too, while f64 is refused even for a number that would fit. The 0 in
    // the NaN rows is not compared.
    const std::vector<Case> cases = {
        {"30", "ok", 30.0f},        {"-2.5e1", "ok", -25.0f}, {"1_000.5", "ok", 1000.5f}, {"0.5f32", "ok", 0.5f},
        {"inf", "ok", inf},         {"+inf", "ok", inf},      {"-inf", "ok", -inf},       {"inff32", "ok", inf},
        {"NaN", "ok", 0.0f},        {"-NaN", "ok", 0.0f},
        {"1f64", "1:10-1:14: Expected a 32-bit floating point number but found 1f64 instead", 0.0f},
        {"\"1\"", "1:10: Expected float", 0.0f},
        {"_1", "1:10-1:11: Unexpected leading underscore in a number", 0.0f},
    };
    for (const auto& c : cases) {
        auto m = data::parse<Multipliers>("(mob_hp: " + c.value + ")");
        EXPECT_EQ(outcome(m), c.expected) << c.value;
        if (!m.ok()) continue;
        // NaN is not equal to itself, so EXPECT_EQ could not pass for these rows. The search finds
        // the signed form as well.
        if (c.value.find("NaN") != std::string::npos)
            EXPECT_TRUE(std::isnan(m->mob_hp)) << c.value;
        else
            EXPECT_EQ(m->mob_hp, c.read) << c.value;
    }
}

// ---- monster numbers -----------------------------------------------------------------------

TEST(MonstersFile, DefaultsAndMapRules) {
    const std::string slime = std::string("Slime: ") + kMobStats;
    // Slime is given twice with Bat between them, and the last Slime uses the struct name and
    // other numbers, so the checks can tell which entry was kept.
    auto m = parse_monsters_file(std::string("Monsters(mobs: {") + slime + ", Bat: " + kMobStats +
                                 ", Slime: MobStats(max_hp: 99, damage: 1, attack_range: 1, attack_cooldown: 1,"
                                 " aggro_radius: 1, leash_radius: 1, speed: 1, xp: 1)}, boss: BossDef" + kBoss + ")");
    ASSERT_TRUE(m.ok()) << m.error().text();
    ASSERT_EQ(m->mobs.size(), 2u);
    // 99 is from the later Slime; the first one had 30.
    EXPECT_EQ(m->mobs.at(MobKind::Slime).max_hp, 99.0f);
    EXPECT_EQ(m->mobs.at(MobKind::Bat), (MobStats{30, 4, 24, 1.5f, 120, 320, 40, 8}));
    // The section is left out of the text, so the growth per level is 0.
    EXPECT_EQ(m->mob_levels, (MobLevels{0, 0, 0}));
    // The first eight numbers are those of kBossFields; the closing 1 and 0 are the reader's
    // defaults for the two fields it leaves out.
    EXPECT_EQ(m->boss, (BossDef{40, 8, 96, 1.5f, 20, 4, 1.5f, 1.6f, 1.0f, 0.0f}));

    // The struct name is optional, an empty mobs map is accepted, and a line comment may end the
    // file without a newline.
    auto empty = parse_monsters_file(std::string("(mobs: {}, boss: ") + kBoss + ") // done");
    ASSERT_TRUE(empty.ok()) << empty.error().text();
    EXPECT_TRUE(empty->mobs.empty());
}

TEST(MonstersFile, Errors) {
    // The leading comma lets the text follow a mobs map directly, so a case can break mobs while
    // boss stays valid.
    const std::string boss = std::string(", boss: ") + kBoss;
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // A bad value or key is reported where it stands, ahead of fields still absent: `xp: 1.5`
    // stops at column 21 although the Wolf has no other stats. Absent fields wait for the closing
    // parenthesis of their own record, which is why the Wolf without speed fails at column 114,
    // before boss is reached.
    const std::vector<Case> cases = {
        {"an empty text", "", "1:1: Expected opening `(` for struct `Monsters`"},
        {"no parenthesis", "Monsters", "1:9: Expected opening `(` for struct `Monsters`"},
        {"mobs and boss missing: mobs first", "(mob_levels: (hp_per_level: 1, damage_per_level: 1, xp_per_level: 1))",
         "1:69: Unexpected missing field named `mobs` in `Monsters`"},
        {"boss missing", "(mobs: {})", "1:10: Unexpected missing field named `boss` in `Monsters`"},
        {"mob_levels given but short", "(mobs: {}, mob_levels: (hp_per_level: 1, xp_per_level: 1)" + boss + ")",
         "1:57: Unexpected missing field named `damage_per_level` in `MobLevels`"},
        {"boss without max_adds",
         "(mobs: {}, boss: (slam_damage: 1, slam_every: 1, slam_radius: 1, slam_warning: 1, summon_every: 1,"
         " enrage_damage: 1, enrage_cooldown: 1))",
         "1:136: Unexpected missing field named `max_adds` in `BossDef`"},
        {"a mob kind unknown", "(mobs: {Dragon: ()}" + boss + ")",
         "1:9-1:15: Unexpected variant named `Dragon` in enum `MobKind`, expected one of `Slime`, `Wolf`, "
         "`Goblin`, `Bat`, `CaveTroll`, `CrystalSlime`, or `CaveSpider` instead"},
        {"a mob kind quoted", "(mobs: {\"Slime\": ()}" + boss + ")", "1:9: Expected identifier"},
        {"mob stats short", "(mobs: {Wolf: (max_hp: 1, damage: 1, attack_range: 1, attack_cooldown: 1,"
                            " aggro_radius: 1, leash_radius: 1, xp: 1)}" + boss + ")",
         "1:114: Unexpected missing field named `speed` in `MobStats`"},
        {"fractional xp", "(mobs: {Wolf: (xp: 1.5)}" + boss + ")", "1:21: Expected comma"},
        {"negative max_adds", "(mobs: {}, boss: (max_adds: -4))", "1:29-1:31: Integer is out of bounds"},
        {"trailing text", "(mobs: {}" + boss + ") x", "1:169: Non-whitespace trailing characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(parse_monsters_file(c.text)), c.expected) << c.what;
}

// The nesting budget holds for these files too: a deep value under an unknown key stops with
// the recursion-limit error, not a crash.
TEST(MonstersFile, NestingBudget) {
    // The brackets are balanced, so depth is the one thing that can make this value fail.
    std::string deep = std::string(200, '[') + std::string(200, ']');
    // The deep value comes before the two required keys, which are valid, so the error cannot come
    // from them.
    auto m = parse_monsters_file("(zz: " + deep + ", mobs: {}, boss: " + kBoss + ")");
    ASSERT_FALSE(m.ok());
    // A search within the message leaves out the place, so the test does not fix the depth at
    // which reading stops.
    EXPECT_NE(m.error().message.find("Exceeded recursion limit"), std::string::npos) << m.error().text();
}
