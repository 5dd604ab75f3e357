/*
 * Loads and checks the perk table, then works out stat points, respec prices and combat numbers
 * from balance data and a player's sheet. points_at_level feeds two other rules: unspent_points
 * subtracts the spent points from it, and derive_bonuses sets the soft cap by it. Perk picks are
 * indexes into the loaded tiers, so a sheet has to be read beside the table it was made for.
 */
#include "shared/stats_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "shared/saturate.hpp"

namespace shared::stats {

namespace {
constexpr std::size_t kMaxTiers = 16;       // one pick slot per tier on the sheet
constexpr std::size_t kMaxTierPerks = 255;  // a pick is one byte
constexpr float kWearGuardCap = 0.9f;
}  // namespace

// ---- the perk table ------------------------------------------------------------------------

base::Result<PerkDb> PerkDb::load(std::string_view text) {
    auto parsed = parse_perks_file(text);
    if (!parsed.ok()) return base::error("perks.ron: " + parsed.error().text());
    PerkDb db{std::move(*parsed)};
    if (db.tiers.size() > kMaxTiers) return base::error("perks.ron: at most " + std::to_string(kMaxTiers) + " tiers");
    // The views point into the keys held by db.tiers, so the tiers must not change while this set
    // is in use.
    std::unordered_set<std::string_view> keys;
    const PerkTier* previous = nullptr;
    for (const PerkTier& tier : db.tiers) {
        const std::string level = std::to_string(tier.level);
        // Equal levels are refused too: after a tier at 10 the next must be at 11 or more.
        if (previous && tier.level <= previous->level)
            return base::error("perks.ron: tier at level " + level + " is out of order");
        if (tier.perks.empty() || tier.perks.size() > kMaxTierPerks)
            return base::error("perks.ron: tier at level " + level + " needs some perks");
        for (const PerkDef& perk : tier.perks)
            if (!keys.insert(perk.key).second) return base::error("perks.ron: '" + perk.key + "' twice");
        previous = &tier;
    }
    return db;
}

std::uint32_t PerkDb::open_picks(const PerkPicks& picks, std::uint32_t level) const {
    std::uint32_t open = 0;
    // Stops at the shorter of table and picks. With tiers at 5, 10 and 15, level 12 and only the
    // first picked, one is open.
    for (std::size_t i = 0; i < tiers.size() && i < picks.size(); ++i)
        if (tiers[i].level <= level && !picks[i]) ++open;
    return open;
}

// ---- points --------------------------------------------------------------------------------

std::uint32_t points_at_level(const balance::Balance& balance, std::uint32_t level) {
    const std::uint32_t capped = std::min(level, balance.stats.max_level);
    // Levels 0 and 1 grant nothing, and leaving here keeps capped - 1 from wrapping at 0. With
    // max_level 50 and 3 points per level, level 60 gives 49 x 3 = 147.
    if (capped <= 1) return 0;
    return clamp_u32(mul_wide(capped - 1, balance.stats.points_per_level));
}

std::uint32_t StatSheet::unspent_points(const balance::Balance& balance, std::uint32_t level) const {
    const std::uint32_t granted = points_at_level(balance, level);
    const std::uint32_t spent = std::uint32_t{body} + agility + strength + pulse;
    // When more is spent than the level grants, the answer is 0 instead of a wrapped difference.
    return granted > spent ? granted - spent : 0;
}

bool StatSheet::is_blank() const {
    if (body != 0 || agility != 0 || strength != 0 || pulse != 0) return false;
    for (const auto& pick : perks)
        if (pick) return false;
    return true;
}

RespecPrice respec_price(const balance::Balance& balance, std::uint32_t level, const StatSheet& sheet) {
    if (level <= balance.stats.free_respec_until) return {RespecPrice::Kind::Free, 0};
    if (sheet.respec_tokens > 0) return {RespecPrice::Kind::Token, 0};
    return {RespecPrice::Kind::Gold, clamp_u32(mul_wide(level, balance.stats.respec_gold_per_level))};
}

// ---- combat numbers ------------------------------------------------------------------------

CombatBonuses derive_bonuses(const balance::Balance& balance, const PerkDb& perks, std::uint32_t level,
                             const StatSheet& sheet) {
    const balance::StatsDef& s = balance.stats;
    const auto granted = static_cast<float>(points_at_level(balance, level));
    const float cap = std::fmax(granted * s.soft_cap_share, static_cast<float>(s.soft_cap_min));
    // Points up to the soft cap count fully, the rest at soft_cap_rate.
    auto effective = [&](std::uint16_t points) {
        const auto p = static_cast<float>(points);
        // With a cap of 50 and a rate of 0.5, 70 points count as 20 x 0.5 + 50 = 60, while 40
        // points count as 40.
        return std::fmax(p - cap, 0.0f) * s.soft_cap_rate + std::fmin(cap, p);
    };
    const float body = effective(sheet.body);
    const float agility = effective(sheet.agility);
    const float strength = effective(sheet.strength);
    const float pulse = effective(sheet.pulse);

    CombatBonuses b;
    b.melee_damage = body * s.body.melee_damage;
    b.bow_damage = agility * s.agility.bow_damage;
    b.bow_haste = std::fmin(agility * s.agility.bow_haste, s.agility.bow_haste_max);
    b.max_hp = std::round(strength * s.strength.max_hp);
    b.defense = strength * s.strength.defense;
    b.crit_chance = pulse * s.pulse.crit_chance;
    b.crit_damage = pulse * s.pulse.crit_damage;

    // Indexed by PerkEffect::Kind, so the order must match that enum; a new kind needs its own
    // entry here.
    float* sums[] = {&b.cleave,       &b.long_shot, &b.fed_regen,  &b.last_stand, &b.crit_heal,
                     &b.potion_boost, &b.kill_heal, &b.arrow_save, &b.wear_guard};
    for (std::size_t i = 0; i < sheet.perks.size(); ++i) {
        const auto& pick = sheet.perks[i];
        // An open pick, or one that names a tier or perk the table lacks, adds nothing; the test
        // also guards the indexing below.
        if (!pick || i >= perks.tiers.size() || *pick >= perks.tiers[i].perks.size()) continue;
        const PerkEffect& effect = perks.tiers[i].perks[*pick].effect;
        *sums[effect.kind] += effect.amount;
    }
    // Capped after the loop because several picks may add to the same sum: 0.5 and 0.6 give 0.9.
    b.wear_guard = std::fmin(b.wear_guard, kWearGuardCap);
    return b;
}

std::string stat_key(std::size_t stat) {
    static constexpr std::string_view names[] = {"body", "agility", "strength", "pulse"};
    if (stat >= std::size(names)) {
        std::fputs("stat index out of range\n", stderr);
        std::abort();
    }
    return "stat." + std::string(names[stat]);
}

}  // namespace shared::stats
