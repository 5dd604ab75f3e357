// Loading the balance (checks, monster numbers, the difficulty variable) and the weapon rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "shared/balance_rules.hpp"
#include "shared/stats_rules.hpp"

namespace shared::balance {
namespace {

using combat::MobKind;
using combat::Weapon;
using fixtures::Layout;
using fixtures::ScopedEnv;

// A small complete balance file; the lists say which weapons and presets it has.
std::string balance_text(const std::vector<std::string>& weapons = {"Bow", "Sword", "Axe", "Rod"},
                         const std::vector<std::string>& presets = {"Easy", "Normal", "Hard", "Brutal"},
                         const std::string& difficulty = "Normal") {
    // The difficulty goes in without quotes, as a bare enum name, so a caller can pass "Custom"
    // although the list below has no such preset. The Custom factors sit in their own custom
    // field, with xp at 2.0.
    std::string t = "BalanceFile(difficulty: " + difficulty + ", presets: {";
    // A preset left out of the list is left out of the text, which is how the tests make an
    // incomplete file. A name other than these four adds nothing.
    for (const auto& p : presets) {
        if (p == "Easy") t += "Easy: (player_damage: 1.5),";
        // Empty brackets leave each factor at its default, so Normal has to come out equal to
        // Multipliers{}.
        if (p == "Normal") t += "Normal: (),";
        if (p == "Hard") t += "Hard: (mob_hp: 1.4, player_damage: 0.75),";
        if (p == "Brutal") t += "Brutal: (mob_hp: 2.0),";
    }
    t += "}, custom: (xp: 2.0),"
         "player: (base_hp: 100.0, hp_per_level: 10.0, damage_per_level: 0.05, xp_base: 100, xp_per_level_sq: 20,"
         "         party_xp_bonus: 0.1, potion_cooldown: 10.0, out_of_combat_secs: 6.0, spawn_shield_secs: 5.0),"
         "combat: (stacking: Multiply), weapons: {";
    // The weapon names are not filtered as the preset names are: whatever the list holds is
    // written, with the same numbers for each weapon.
    for (const auto& w : weapons) t += w + ": (damage: 8.0, cooldown: 0.9, reach: 256.0, arc: 0.1, max_targets: 1),";
    t += "}, tools: (damage_per_level: 0.05, bow_reach_per_level: 0.03),"
         "gather: (base_power: 1.0, per_profession_level: 0.1, per_tool_level: 0.15, spread: 0.2),"
         "pvp: (damage: 0.5, gold_drop: 0.1, flag_lock_secs: 60.0), wear: (per_death: 10, max: 100),"
         "stats: (points_per_level: 3, soft_cap_share: 0.5, soft_cap_min: 10, soft_cap_rate: 0.5,"
         "        body: (melee_damage: 0.02), agility: (bow_damage: 0.02, bow_haste: 0.01, bow_haste_max: 0.3),"
         "        strength: (max_hp: 3.0, defense: 0.5), pulse: (crit_chance: 0.005, crit_damage: 0.02,"
         "        crit_chance_max: 0.5), max_level: 50, free_respec_until: 10, respec_gold_per_level: 25))";
    return t;
}

// By default the text has all seven kinds that a monster file must have. Leaving one out gives the
// "no numbers for" error, and the size check in MonsterFileIsOptional counts on the seven.
std::string monsters_text(const std::vector<std::string>& kinds = {"Slime", "Wolf", "Goblin", "Bat", "CaveTroll",
                                                                   "CrystalSlime", "CaveSpider"}) {
    std::string t = "Monsters(mobs: {";
    for (const auto& k : kinds)
        t += k + ": (max_hp: 30.0, damage: 4.0, attack_range: 24.0, attack_cooldown: 1.5, aggro_radius: 120.0,"
                 " leash_radius: 320.0, speed: 40.0, xp: 8),";
    t += "}, boss: (slam_damage: 40.0, slam_every: 8.0, slam_radius: 96.0, slam_warning: 1.2, summon_every: 20.0,"
         " max_adds: 3, enrage_damage: 1.5, enrage_cooldown: 0.7))";
    return t;
}

// One installation: the balance file (none = absent), the plain monster file (none = absent)
// and TOVEL_DIFFICULTY (none = unset).
struct Install {
    // The defaults make an installation that loads without error, so a test names just the member
    // it wants to spoil or remove.
    std::optional<std::string> balance = balance_text();
    std::optional<std::string> monsters = monsters_text();
    std::optional<std::string> difficulty{};
};

// Builds the installation on disk, then loads from it as a program would. The files are written
// before lay_out runs, and the source is opened only when layout and variable are in place.
base::Result<Balance> load(const Install& in, Layout layout) {
    fixtures::Install install;
    if (in.balance) install.write("data/balance.ron", *in.balance);
    if (in.monsters) install.write("server/monsters.ron", *in.monsters);
    // A pack that held server files would still not be asked for them.
    install.lay_out(layout, {{"server/monsters.ron", "not monsters"}});
    // This needs a name: an unnamed temporary would be gone at the end of the statement, before
    // Balance::load could see the variable.
    ScopedEnv env("TOVEL_DIFFICULTY", in.difficulty);
    DataSource source(install.dir().string());
    return Balance::load(source);
}

// Takes the parser's own text for the expected message, so a change of wording in the parser does
// not break the tests. The prefix is the bare file name, while errors from reading the file carry
// the data/ path.
std::string reader_error(std::string_view file, const ron::Error& e) { return std::string(file) + ": " + e.text(); }

// The rows also fix the order of the checks, because a file with two faults must report the
// earlier one: balance text, weapons, presets, monsters and last the difficulty variable. Each row
// runs in both layouts.
TEST(BalanceLoad, EveryErrorTextFromLooseFilesAndPack) {
    // The text stops inside the brackets, so the parser must fail. The same string goes through
    // parse_balance_file below to get the expected message.
    const std::string broken = "BalanceFile(difficulty: Normal,";
    const std::string broken_monsters = "Monsters(mobs: {Slime: ()})";
    struct Case {
        std::string name;
        Install install;
        std::string loose;   // expected error with loose files
        // Only the absent balance file needs this: loose files give the system's message, a pack
        // says that it lacks the entry.
        std::string packed{};  // with a pack; empty = the same
    };
    // Weapons are reported in the order Bow, Sword, Axe, Rod, and only the first gap is named.
    // With just Sword and Axe present, both Bow and Rod are missing and the error names the Bow;
    // with just Bow, it names the Sword.
    const std::vector<Case> cases = {
        {"no balance file", {.balance = std::nullopt},
         "data/balance.ron: No such file or directory", "data/balance.ron: data/balance.ron is not in data.pak"},
        {"balance not UTF-8", {.balance = "BalanceFile(\xff)"}, "data/balance.ron: stream did not contain valid UTF-8"},
        {"balance unreadable", {.balance = broken}, reader_error("balance.ron", parse_balance_file(broken).error())},
        {"weapon missing", {.balance = balance_text({"Bow", "Sword", "Axe"})}, "balance.ron: no numbers for the Rod"},
        {"first weapon missing is named", {.balance = balance_text({"Sword", "Axe"})},
         "balance.ron: no numbers for the Bow"},
        {"presets missing: the first in order", {.balance = balance_text({"Bow", "Sword", "Axe", "Rod"}, {"Normal", "Brutal"})},
         "balance.ron: no preset for Easy"},
        {"weapons are checked before presets", {.balance = balance_text({"Bow"}, {"Normal"})},
         "balance.ron: no numbers for the Sword"},
        {"monsters unreadable", {.monsters = broken_monsters},
         reader_error("monsters.ron", parse_monsters_file(broken_monsters).error())},
        {"monster kind missing",
         {.monsters = monsters_text({"Slime", "Wolf", "Goblin", "CaveTroll", "CrystalSlime", "CaveSpider"})},
         "monsters.ron: no numbers for the Bat"},
        {"balance errors come before monster errors", {.balance = balance_text({"Bow"}), .monsters = broken_monsters},
         "balance.ron: no numbers for the Sword"},
        {"unknown difficulty, quoted as written", {.difficulty = " nightmare "},
         "TOVEL_DIFFICULTY: unknown difficulty ' nightmare '"},
        {"monster errors come before the variable", {.monsters = broken_monsters, .difficulty = "nightmare"},
         reader_error("monsters.ron", parse_monsters_file(broken_monsters).error())},
    };
    for (Layout layout : {Layout::Loose, Layout::Packed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + " (" + fixtures::layout_name(layout) + ")");
            // Each pass builds a new installation, so files from one row can't leak into the next.
            auto got = load(c.install, layout);
            // A failed ASSERT leaves the whole test, not just this row, so error() is not read
            // from a load that succeeded.
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error(), layout == Layout::Packed && !c.packed.empty() ? c.packed : c.loose);
        }
    }
}

// Once data.pak exists, a pack that can't be read is an error and not a reason to fall back to
// loose files. The message still begins with the file that was asked for.
TEST(BalanceLoad, DamagedPackFailsWithThePacksError) {
    fixtures::Install install;
    install.write("data/balance.ron", balance_text());  // a loose copy must not be used
    install.write("data.pak", "DUNMPAK");
    DataSource source(install.dir().string());
    auto got = Balance::load(source);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "data/balance.ron: not a data pack");
}

// The variable wins over the file's difficulty. Where it is readable, the file names a different
// difficulty, so a loader that ignored the variable would fail the row.
TEST(BalanceLoad, DifficultySelection) {
    // These repeat the numbers in balance_text and are compared exactly, so the two places must
    // change together. Factors not named here keep their defaults.
    const Multipliers easy{.player_damage = 1.5f};
    const Multipliers hard{.mob_hp = 1.4f, .player_damage = 0.75f};
    const Multipliers custom{.xp = 2.0f};
    struct Case {
        std::string name;
        std::optional<std::string> variable;
        std::string file_difficulty;
        Difficulty active;
        Multipliers multipliers;
    };
    // The byte \xff can't occur in valid UTF-8, and such a value counts as unset. That differs
    // from a readable but unknown word such as nightmare, which makes the load fail.
    const std::vector<Case> cases = {
        {"unset: the file's", std::nullopt, "Easy", Difficulty::Easy, easy},
        {"trimmed, any case", " \tHaRD\n", "Easy", Difficulty::Hard, hard},
        {"Unicode white space trimmed", "\u00a0easy\u3000", "Hard", Difficulty::Easy, easy},
        {"custom takes the custom factors", "custom", "Easy", Difficulty::Custom, custom},
        {"not UTF-8: left alone", "\xff", "Hard", Difficulty::Hard, hard},
        {"the file's Custom without a Custom preset", std::nullopt, "Custom", Difficulty::Custom, custom},
    };
    for (Layout layout : {Layout::Loose, Layout::Packed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + " (" + fixtures::layout_name(layout) + ")");
            // Weapons and presets are spelled out with their default values only to reach the
            // third parameter.
            Install in{.balance = balance_text({"Bow", "Sword", "Axe", "Rod"}, {"Easy", "Normal", "Hard", "Brutal"},
                                               c.file_difficulty),
                       .difficulty = c.variable};
            auto got = load(in, layout);
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(got->active_difficulty, c.active);
            EXPECT_EQ(got->multipliers, c.multipliers);
        }
    }
}

// Case and outer white space don't matter, but the rest must be the whole word: "har d" has a gap
// inside and "hardest" only starts with a name, so both give nullopt.
TEST(BalanceLoad, DifficultyNames) {
    struct Case {
        std::string_view text;
        std::optional<Difficulty> want;
    };
    const Case cases[] = {
        {"easy", Difficulty::Easy},     {"NORMAL", Difficulty::Normal}, {"  Hard  ", Difficulty::Hard},
        {"brutal\r\n", Difficulty::Brutal}, {"Custom", Difficulty::Custom}, {"", std::nullopt},
        {"   ", std::nullopt},          {"har d", std::nullopt},        {"hardest", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(difficulty_from_name(c.text), c.want) << c.text;
}

// An absent monster file and one that is not UTF-8 both load as no monsters. Text that can be read
// but not parsed is an error instead, as the error rows above show.
TEST(BalanceLoad, MonsterFileIsOptional) {
    for (Layout layout : {Layout::Loose, Layout::Packed}) {
        SCOPED_TRACE(fixtures::layout_name(layout));
        for (std::optional<std::string> monsters : {std::optional<std::string>{}, std::optional<std::string>{"\xff"}}) {
            auto got = load({.monsters = monsters}, layout);
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_TRUE(got->monsters.mobs.empty());
            // Without monster data the boss has hp_base 0 and its other fields at their defaults.
            EXPECT_EQ(got->monsters.boss, BossDef{.hp_base = 0.0f});
        }
        // Empty braces take the defaults of Install, so this load has the full monster file again.
        auto got = load({}, layout);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got->monsters.mobs.size(), 7u);
        EXPECT_EQ(got->monsters.mobs.at(MobKind::Bat).xp, 8u);
        EXPECT_EQ(got->monsters.boss.max_adds, 3u);
    }
}

// ---- difficulty switches -------------------------------------------------------------------

Balance loaded() {
    // Only the balance text goes in, so the tests below need no files. EXPECT is used because
    // ASSERT can return only from a void function.
    auto b = Balance::from_text(balance_text());
    EXPECT_TRUE(b.ok()) << b.error();
    return std::move(b).value();
}

// The steps share one Balance and build on each other: the custom factors stored by the second
// switch must outlast the later ones.
TEST(BalanceDifficulty, ApplyAndNotice) {
    Balance b = loaded();
    const Multipliers hard{.mob_hp = 1.4f, .player_damage = 0.75f};
    // No preset has mob_hp 9.0, so finding it in the result shows that the factors came from the
    // notice.
    const Multipliers sent{.mob_hp = 9.0f};

    b.set_difficulty(Difficulty::Hard, sent);  // another difficulty: the client's own preset
    EXPECT_EQ(b.active_difficulty, Difficulty::Hard);
    EXPECT_EQ(b.multipliers, hard);
    EXPECT_EQ(b.custom, Multipliers{.xp = 2.0f});

    b.set_difficulty(Difficulty::Custom, sent);  // Custom: the notice's factors, kept as custom
    EXPECT_EQ(b.multipliers, sent);
    EXPECT_EQ(b.custom, sent);

    // The xp of 7.0 must show up nowhere: Normal takes its own preset, and the stored custom
    // factors stay as they were.
    b.set_difficulty(Difficulty::Normal, Multipliers{.xp = 7.0f});
    EXPECT_EQ(b.multipliers, Multipliers{});
    EXPECT_EQ(b.custom, sent);

    b.presets.erase(Difficulty::Brutal);  // a preset that is not there: all factors 1.0
    b.apply_difficulty(Difficulty::Brutal);
    EXPECT_EQ(b.multipliers, Multipliers{});
    // No factors are passed here, so Custom has to come from what the earlier notice left in
    // b.custom.
    b.apply_difficulty(Difficulty::Custom);
    EXPECT_EQ(b.multipliers, sent);
}

// ---- weapons -------------------------------------------------------------------------------

TEST(BalanceWeapons, DamageReachAndCooldown) {
    // The numbers under test are overwritten with round ones, so the expected results can be
    // worked out by hand and don't depend on balance_text.
    Balance b = loaded();
    b.player.damage_per_level = 0.1f;
    b.tools.damage_per_level = 0.05f;
    b.tools.bow_reach_per_level = 0.5f;
    b.weapons[Weapon::Sword] = {.damage = 10.0f, .cooldown = 0.6f, .reach = 40.0f};
    b.weapons[Weapon::Bow] = {.damage = 8.0f, .cooldown = 1.0f, .reach = 200.0f};
    // Halves each expected damage. The plain case is (10 + 2) x 1 x 0.5 = 6.
    b.multipliers.player_damage = 0.5f;

    struct Case {
        std::string name;
        Stacking stacking;
        float flat;
        std::uint32_t level;
        std::uint8_t enhancement;
        float percent, stat;
        float want;
    };
    // Level 11 is ten levels above the first, hence 10 x 0.1. The percent is in whole points, 20
    // giving 0.2, while stat is already a fraction. Level 0 must not be taken as 0 - 1, which
    // would wrap in an unsigned type.
    const std::vector<Case> cases = {
        // Level 1, no enhancement and no bonuses: a factor of exactly 1 either way.
        {"plain, multiplied", Stacking::Multiply, 2.0f, 1, 0, 0.0f, 0.0f, 6.0f},
        {"plain, added", Stacking::Add, 2.0f, 1, 0, 0.0f, 0.0f, 6.0f},
        {"level 0 counts as 1", Stacking::Multiply, 0.0f, 0, 0, 0.0f, 0.0f, 5.0f},
        // base = 10 x 0.1 + 0.5 + 1 = 2.5; (0.2 + 1) x (2.5 x (4 x 0.05 + 1)) = 3.6
        {"everything, multiplied", Stacking::Multiply, 2.0f, 11, 4, 20.0f, 0.5f, 3.6f * 12.0f * 0.5f},
        // 0.2 + (4 x 0.05 + 2.5) = 2.9
        {"everything, added", Stacking::Add, 2.0f, 11, 4, 20.0f, 0.5f, 2.9f * 12.0f * 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b.combat.stacking = c.stacking;
        // FLOAT_EQ allows a few units of rounding, as the product here and the one in the code may
        // be formed in a different order.
        EXPECT_FLOAT_EQ(b.weapon_damage(Weapon::Sword, c.flat, c.level, c.enhancement, c.percent, c.stat), c.want);
    }

    // 200 x (1 + 2 x 0.5) = 400. The reach bonus is the bow's alone, so the sword with the same
    // enhancement stays at 40.
    EXPECT_FLOAT_EQ(b.weapon_reach(Weapon::Bow, 2), 400.0f);
    EXPECT_FLOAT_EQ(b.weapon_reach(Weapon::Sword, 2), 40.0f);
    stats::CombatBonuses haste;
    // Haste is taken off the cooldown, 1.0 x (1 - 0.25) = 0.75; dividing by 1.25 would give 0.8.
    // Bow haste leaves the sword's 0.6 as it is.
    haste.bow_haste = 0.25f;
    EXPECT_FLOAT_EQ(b.weapon_cooldown(haste, Weapon::Bow), 0.75f);
    EXPECT_FLOAT_EQ(b.weapon_cooldown(haste, Weapon::Sword), 0.6f);
}

TEST(BalanceWeaponsDeathTest, MissingWeaponStops) {
    Balance b = loaded();
    // The entry is erased after loading, since a file without the Axe would be refused.
    // EXPECT_DEATH then runs the call in a child process, so the test program itself goes on.
    b.weapons.erase(Weapon::Axe);
    EXPECT_DEATH((void)b.weapon_reach(Weapon::Axe, 0), "no entry found for key");
}

}  // namespace
}  // namespace shared::balance
