// The perk table's checks, stat points, combat bonuses, perk picks and the respec price.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "file_cases.hpp"
#include "shared/stats_rules.hpp"

namespace shared::stats {
namespace {

// Serves both as an extreme input and as the value that saturating results must stop at.
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// A tier of `count` perks named <prefix>0, <prefix>1, ... with the given effect.
std::string tier(std::uint32_t level, std::size_t count, const std::string& prefix, const std::string& effect = "Cleave(0.1)") {
    // Every perk and tier ends in a comma, so pieces can be joined without treating the last one
    // apart; this leans on the parser taking trailing commas. A count of 0 gives "perks: []",
    // which still parses and so reaches the check for tiers without perks.
    std::string t = "PerkTier(level: " + std::to_string(level) + ", perks: [";
    for (std::size_t i = 0; i < count; ++i) t += "(key: \"" + prefix + std::to_string(i) + "\", effect: " + effect + "),";
    return t + "]),";
}

// Joins ready-made tiers into one list; an empty vector gives "[]".
std::string file(const std::vector<std::string>& tiers) {
    std::string t = "[";
    for (const auto& x : tiers) t += x;
    return t + "]";
}

TEST(PerkDbLoad, Checks) {
    std::vector<std::string> sixteen, seventeen_same;
    // Levels rise from 1 to 16 and each key is different, so the tier count is the only thing near
    // a limit.
    for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back(tier(i + 1, 1, "p" + std::to_string(i) + "_"));
    for (int i = 0; i < 17; ++i) seventeen_same.push_back(tier(5, 1, "same"));  // only the count is reported
    // Jump is no known effect. The expected message is taken from parse_perks_file itself, so the
    // case pins the "perks.ron: " prefix and not the wording behind it.
    const std::string broken = "[PerkTier(level: 5, perks: [(key: \"a\", effect: Jump(1.0))])]";

    // Levels have to rise strictly, so a repeat fails like a fall, though the first may be 0. A
    // tier holds 1 to 255 perks, and both 0 and 256 get the same message. Keys are unique over the
    // whole file, and the first repeated one is named: a0 and a1 both recur in the two-tier case,
    // but only a0 is reported.
    const std::vector<file_cases::Case<PerkDb>> cases = {
        {"unreadable", broken, "perks.ron: " + parse_perks_file(broken).error().text()},
        {"sixteen tiers", file(sixteen), ""},
        {"seventeen tiers, before any other check", file(seventeen_same), "perks.ron: at most 16 tiers"},
        {"no tiers", "[]", ""},
        {"level repeated", file({tier(5, 1, "a"), tier(5, 1, "b")}), "perks.ron: tier at level 5 is out of order"},
        {"level falling", file({tier(5, 1, "a"), tier(10, 1, "b"), tier(7, 1, "c")}),
         "perks.ron: tier at level 7 is out of order"},
        {"first tier at level 0", file({tier(0, 1, "a"), tier(1, 1, "b")}), ""},
        {"no perks", file({tier(5, 1, "a"), tier(10, 0, "b")}), "perks.ron: tier at level 10 needs some perks"},
        {"255 perks", file({tier(5, 255, "a")}), ""},
        {"256 perks", file({tier(5, 256, "a")}), "perks.ron: tier at level 5 needs some perks"},
        {"key in two tiers", file({tier(5, 2, "a"), tier(10, 2, "a")}), "perks.ron: 'a0' twice"},
        {"key twice in a tier", "[PerkTier(level: 1, perks: [(key: \"x\", effect: Cleave(1.0)),"
                                " (key: \"y\", effect: Cleave(1.0)), (key: \"x\", effect: Cleave(1.0))])]",
         "perks.ron: 'x' twice"},
    };
    file_cases::run(&PerkDb::load, cases);
}

// Small round numbers that can be worked out by hand. A share of 0 makes the soft cap 4 at every
// level until a test changes it, and each point above the cap counts half.
balance::Balance stats_balance() {
    balance::Balance b;
    b.stats.points_per_level = 3;
    b.stats.max_level = 50;
    b.stats.soft_cap_share = 0.0f;
    b.stats.soft_cap_min = 4;
    b.stats.soft_cap_rate = 0.5f;
    b.stats.body.melee_damage = 1.0f;
    b.stats.agility = {.bow_damage = 2.0f, .bow_haste = 0.1f, .bow_haste_max = 0.3f};
    b.stats.strength = {.max_hp = 0.5f, .defense = 1.0f};
    b.stats.pulse = {.crit_chance = 0.01f, .crit_damage = 0.1f};
    b.stats.free_respec_until = 10;
    b.stats.respec_gold_per_level = 25;
    return b;
}

TEST(StatPoints, GrantedSpentAndSaturated) {
    balance::Balance b = stats_balance();
    struct Case {
        std::uint32_t level, want;
    };
    // Level 1 grants nothing and level 0 must not wrap below it. Level 50 gives 49 x 3 = 147, and
    // levels past max_level add no more.
    for (const auto& c : {Case{0, 0}, Case{1, 0}, Case{2, 3}, Case{50, 147}, Case{51, 147}, Case{kMax, 147}})
        EXPECT_EQ(points_at_level(b, c.level), c.want) << "level " << c.level;

    balance::Balance huge = b;
    // One level's grant still fits in 32 bits, but two would be 8,000,000,000, so level 3 has to
    // saturate instead of wrapping.
    huge.stats.points_per_level = 4'000'000'000u;
    EXPECT_EQ(points_at_level(huge, 2), 4'000'000'000u);
    EXPECT_EQ(points_at_level(huge, 3), kMax);

    StatSheet sheet{.body = 100, .agility = 40, .strength = 3, .pulse = 4};
    EXPECT_EQ(sheet.unspent_points(b, 50), 0u);  // more spent than granted: never below 0
    // 147 granted less 7 spent.
    EXPECT_EQ(StatSheet{.body = 7}.unspent_points(b, 50), 140u);
    EXPECT_EQ(StatSheet{}.unspent_points(b, 1), 0u);
}

TEST(StatPoints, BlankSheetAndOpenPicks) {
    EXPECT_TRUE(StatSheet{}.is_blank());
    // Respec tokens are not a choice the player made on the sheet, so holding some leaves it
    // blank.
    EXPECT_TRUE(StatSheet{.respec_tokens = 3}.is_blank());
    EXPECT_FALSE(StatSheet{.pulse = 1}.is_blank());
    StatSheet picked;
    // Picking perk 0 differs from picking nothing, so a slot must be tested for having a value and
    // not for being nonzero. The last slot is used to show that the whole array is looked at.
    picked.perks[15] = 0;
    EXPECT_FALSE(picked.is_blank());

    auto db = PerkDb::load(file({tier(5, 2, "a"), tier(10, 2, "b"), tier(15, 2, "c")}));
    ASSERT_TRUE(db.ok()) << db.error();
    PerkPicks picks{};
    picks[0] = 1;
    struct Case {
        std::uint32_t level, want;
    };
    // Open picks are the tiers reached less those already picked. Level 5 reaches one tier, which
    // is picked, so 0 remain; level 99 reaches three, so 2 remain.
    for (const auto& c : {Case{4, 0}, Case{5, 0}, Case{10, 1}, Case{99, 2}})
        EXPECT_EQ(db->open_picks(picks, c.level), c.want) << "level " << c.level;
}

TEST(CombatBonusesFromSheet, SoftCapStatsAndPerks) {
    balance::Balance b = stats_balance();
    // The soft cap is max(points x share, min) = 4 here: 10 points are worth 4 + 6 x 0.5 = 7.
    auto db = PerkDb::load(file({
        tier(20, 1, "guard_a", "WearGuard(0.5)"),
        tier(30, 2, "guard_b", "WearGuard(0.5)"),
        tier(40, 1, "cleave_a", "Cleave(0.25)"),
        tier(45, 1, "cleave_b", "Cleave(0.5)"),
    }));
    ASSERT_TRUE(db.ok()) << db.error();

    // With the cap at 4, the stats count as body 7, agility 3, strength 4 + 1 x 0.5 = 4.5 and
    // pulse 12.
    StatSheet sheet{.body = 10, .agility = 3, .strength = 5, .pulse = 20};
    sheet.perks = {0, 1, 0, 0, 0};  // tier 4 does not exist; picks count whatever the level
    CombatBonuses got = derive_bonuses(b, *db, 1, sheet);
    EXPECT_FLOAT_EQ(got.melee_damage, 7.0f);
    EXPECT_FLOAT_EQ(got.bow_damage, 6.0f);
    EXPECT_FLOAT_EQ(got.bow_haste, 0.3f);    // 3 x 0.1 = 0.3: at the cap
    EXPECT_FLOAT_EQ(got.max_hp, 2.0f);       // 4.5 x 0.5 = 2.25, rounded
    EXPECT_FLOAT_EQ(got.defense, 4.5f);
    EXPECT_FLOAT_EQ(got.crit_chance, 0.12f);  // 4 + 16 x 0.5 = 12
    EXPECT_FLOAT_EQ(got.crit_damage, 1.2f);
    EXPECT_FLOAT_EQ(got.wear_guard, 0.9f);    // 0.5 + 0.5, capped
    // One perk from each cleave tier: 0.25 + 0.5. Effects of the same kind add up across tiers.
    EXPECT_FLOAT_EQ(got.cleave, 0.75f);

    // A higher level lifts the cap: 45 points x 0.2 = 9, so body counts 9 + 1 x 0.5.
    b.stats.soft_cap_share = 0.2f;
    // The 45 points are what level 16 grants, 15 x 3, and not what the sheet has spent.
    EXPECT_FLOAT_EQ(derive_bonuses(b, *db, 16, sheet).melee_damage, 9.5f);

    // Picks that point at no perk are skipped without an error, so with no stat points the result
    // equals default bonuses.
    StatSheet bad;
    bad.perks[0] = 1;   // tier 0 has one perk
    bad.perks[15] = 0;  // no tier 15
    EXPECT_EQ(derive_bonuses(b, *db, 50, bad), CombatBonuses{});
}

TEST(CombatBonusesFromSheet, MaxHpRoundsHalfAwayFromZero) {
    balance::Balance b = stats_balance();
    // Lifts the soft cap above every strength used here, so that only the rounding shapes the
    // result.
    b.stats.soft_cap_min = 100;
    struct Case {
        std::uint16_t strength;
        float per_point, want;
    };
    // 5 x 0.5 = 2.5 must give 3, where rounding half to even would give 2. The last case gives
    // -1.5 and must go to -2.
    for (const auto& c : {Case{5, 0.5f, 3.0f}, Case{3, 0.5f, 2.0f}, Case{1, 0.49f, 0.0f}, Case{3, -0.5f, -2.0f}}) {
        b.stats.strength.max_hp = c.per_point;
        EXPECT_EQ(derive_bonuses(b, PerkDb{}, 1, StatSheet{.strength = c.strength}).max_hp, c.want)
            << c.strength << " x " << c.per_point;
    }
}

TEST(StatKeys, ByIndex) {
    EXPECT_EQ(stat_key(0), "stat.body");
    EXPECT_EQ(stat_key(1), "stat.agility");
    EXPECT_EQ(stat_key(2), "stat.strength");
    EXPECT_EQ(stat_key(3), "stat.pulse");
    // A bad index ends the process with this message; the cast to void drops the unused result.
    EXPECT_DEATH((void)stat_key(4), "stat index out of range");
}

TEST(Respec, Price) {
    balance::Balance b = stats_balance();
    using K = RespecPrice::Kind;
    struct Case {
        std::uint32_t level;
        std::uint8_t tokens;
        RespecPrice want;
    };
    // Level 10 is still free and leaves tokens alone. From level 11 a token is taken before gold,
    // and without one the price is 11 x 25 = 275.
    for (const auto& c : {Case{10, 0, {K::Free, 0}}, Case{10, 2, {K::Free, 0}}, Case{11, 2, {K::Token, 0}},
                          Case{11, 0, {K::Gold, 275}}}) {
        EXPECT_EQ(respec_price(b, c.level, StatSheet{.respec_tokens = c.tokens}), c.want) << c.level;
    }
    // 11 x 2,000,000,000 does not fit in 32 bits, so the price stops at the maximum.
    b.stats.respec_gold_per_level = 2'000'000'000u;
    EXPECT_EQ(respec_price(b, 11, StatSheet{}), (RespecPrice{K::Gold, kMax}));
}

}  // namespace
}  // namespace shared::stats
