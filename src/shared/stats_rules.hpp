// Stat points, perks and what they are worth in a fight: the perk table resource, the player's
// stat sheet and the rules that turn level, points and picks into combat numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shared/balance_rules.hpp"
#include "shared/stats.hpp"

namespace shared::stats {

// One optional pick per perk tier: the index of the chosen perk within the tier.
using PerkPicks = std::array<std::optional<std::uint8_t>, 16>;

// The player's stat sheet as the server replicates it.
struct StatSheet {
    // Points spent on each stat, in stat order 0 to 3.
    std::uint16_t body = 0;
    std::uint16_t agility = 0;
    std::uint16_t strength = 0;
    std::uint16_t pulse = 0;
    PerkPicks perks{};
    std::uint8_t respec_tokens = 0;  // free respecs left
    bool operator==(const StatSheet&) const = default;

    // Points granted up to the level and not yet spent; never below 0.
    std::uint32_t unspent_points(const balance::Balance& balance, std::uint32_t level) const;
    // No point spent and no perk picked.
    bool is_blank() const;
};

// The perk tiers of data/perks.ron in file order: at most 16, levels strictly rising, 1 to 255
// perks each, perk keys unique across tiers.
struct PerkDb {
    std::vector<PerkTier> tiers;

    static base::Result<PerkDb> load(std::string_view text);
    // Tiers unlocked at the level whose pick is still open.
    std::uint32_t open_picks(const PerkPicks& picks, std::uint32_t level) const;
};

// Combat numbers from level, stat points and perks; the perk fields are sums of amounts.
struct CombatBonuses {
    float melee_damage = 0.0f;
    float bow_damage = 0.0f;
    float bow_haste = 0.0f;
    float max_hp = 0.0f;
    float defense = 0.0f;
    float crit_chance = 0.0f;
    float crit_damage = 0.0f;
    float cleave = 0.0f;
    float long_shot = 0.0f;
    float fed_regen = 0.0f;
    float last_stand = 0.0f;
    float crit_heal = 0.0f;
    float potion_boost = 0.0f;
    float kill_heal = 0.0f;
    float arrow_save = 0.0f;
    float wear_guard = 0.0f;  // at most 0.9
    bool operator==(const CombatBonuses&) const = default;
};

// Stat points granted by a level: one share per level above the first, up to max_level.
std::uint32_t points_at_level(const balance::Balance& balance, std::uint32_t level);

CombatBonuses derive_bonuses(const balance::Balance& balance, const PerkDb& perks, std::uint32_t level,
                             const StatSheet& sheet);

// "stat.body", "stat.agility", "stat.strength", "stat.pulse" for stats 0 to 3; any other index
// stops the program.
std::string stat_key(std::size_t stat);

// What a respec costs at a level: free up to free_respec_until, else a token while the sheet
// has one, else level x respec_gold_per_level gold.
struct RespecPrice {
    enum class Kind : std::uint8_t { Free, Token, Gold };
    Kind kind = Kind::Free;
    std::uint32_t gold = 0;  // for Gold
    bool operator==(const RespecPrice&) const = default;
};
RespecPrice respec_price(const balance::Balance& balance, std::uint32_t level, const StatSheet& sheet);

}  // namespace shared::stats
