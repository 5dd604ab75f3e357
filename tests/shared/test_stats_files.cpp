/*
 * Runs parse_perks_file over a table of short perk lists and then over the sample asset. Accepted
 * texts carry a lambda that inspects the parsed tiers, while rejected ones carry the expected
 * message word for word, so rewording an error in the parser breaks this table. The effect cases
 * mostly go through one wrapper that builds a single tier with a single perk, which leaves the
 * effect's own text as the only thing that varies.
 */
#include <gtest/gtest.h>

#include "file_cases.hpp"
#include "shared/stats.hpp"

using namespace shared::stats;
using file_cases::Case;

namespace {

// The effect is pasted in as it stands, so it may be malformed on purpose: "Cleave()" gives a
// well-formed tier around an effect without its amount.
std::string perk(const std::string& effect) {
    return "[(level: 5, perks: [(key: \"p\", effect: " + effect + ")])]";
}

TEST(PerksFile, ReadsTiersAndEffects) {
    using Tiers = std::vector<PerkTier>;
    // The inner lambda holds the wanted effect by value because it runs long after this call has
    // returned. at() throws on a missing tier or perk instead of reading past the end.
    auto effect_is = [](PerkEffect want) {
        return [want](const Tiers& t) { EXPECT_EQ(t.at(0).perks.at(0).effect, want); };
    };
    std::vector<Case<Tiers>> cases = {
        {"tiers and perks in file order",
         "[PerkTier(level: 5, perks: [PerkDef(key: \"a\", effect: Cleave(0.25)), (effect: LongShot(0.1), key: \"b\")]),"
         " (perks: [(key: \"c\", effect: WearGuard(0.5))], level: 10)]",
         "",
         [](const Tiers& t) {
             // Stops this check before t[0] and t[1] are indexed on a list that is too short.
             ASSERT_EQ(t.size(), 2u);
             EXPECT_EQ(t[0].level, 5u);
             ASSERT_EQ(t[0].perks.size(), 2u);
             EXPECT_EQ(t[0].perks[0].key, "a");
             EXPECT_EQ(t[0].perks[0].effect, (PerkEffect{PerkEffect::Cleave, 0.25f}));
             // This perk is written with its effect before its key, so fields are matched by name
             // and not by position.
             EXPECT_EQ(t[0].perks[1].effect, (PerkEffect{PerkEffect::LongShot, 0.1f}));
             EXPECT_EQ(t[1].level, 10u);
             EXPECT_EQ(t[1].perks[0].effect.kind, PerkEffect::WearGuard);
         }},
        {"an amount in points", perk("LastStand(5.0)"), "", effect_is({PerkEffect::LastStand, 5.0f})},
        {"whitespace before the parenthesis, a comma after the amount", perk("ArrowSave /* keep */ (0.2 ,)"), "",
         effect_is({PerkEffect::ArrowSave, 0.2f})},
        {"an integer amount", perk("KillHeal(1)"), "", effect_is({PerkEffect::KillHeal, 1.0f})},
        {"empty list", "[]", "", [](const Tiers& t) { EXPECT_TRUE(t.empty()); }},

        {"a bare effect name", perk("Cleave"), "Expected opening `(`"},
        {"empty parentheses", perk("Cleave()"), "Expected float"},
        {"two amounts", perk("Cleave(0.1, 0.2)"), "Expected closing `)`"},
        {"an effect in lower case", perk("cleave(0.1)"),
         "Unexpected variant named `cleave` in enum `PerkEffect`, expected one of `Cleave`, `LongShot`, `FedRegen`, "
         "`LastStand`, `CritHeal`, `PotionBoost`, `KillHeal`, `ArrowSave`, or `WearGuard` instead"},
        {"a perk without effect", "[(level: 1, perks: [(key: \"p\")])]",
         "Unexpected missing field named `effect` in `PerkDef`"},
        {"a tier without perks", "[(level: 1)]", "Unexpected missing field named `perks` in `PerkTier`"},
        {"a negative level", "[(level: -2, perks: [])]", "Integer is out of bounds"},
    };
    file_cases::run(&parse_perks_file, cases);
}

TEST(PerksFile, SampleFileReads) {
    // The result is only dereferenced after ok() has been asserted; on failure the parser's
    // message is printed.
    auto perks = parse_perks_file(file_cases::asset_text("data/perks.ron"));
    ASSERT_TRUE(perks.ok()) << perks.error().text();
    EXPECT_FALSE(perks->empty());
}

}  // namespace
