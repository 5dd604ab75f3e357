// The balance resource: the numbers of data/balance.ron with the monster numbers of
// server/monsters.ron and the difficulty in force, and the weapon rules that read them.
// The arithmetic is 32-bit float in a fixed order; the server runs the same steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "shared/balance.hpp"
#include "shared/data_pack.hpp"

namespace shared::stats {
struct CombatBonuses;
}

namespace shared::balance {

// The difficulty a name stands for: "easy", "normal", "hard", "brutal" or "custom", with
// surrounding white space trimmed and ASCII letter case ignored.
std::optional<Difficulty> difficulty_from_name(std::string_view name);

struct Balance : BalanceFile {
    Multipliers multipliers;  // in force
    Difficulty active_difficulty = Difficulty::Easy;
    bool operator==(const Balance&) const = default;

    // data/balance.ron through the data source, the monster numbers from the plain file
    // server/monsters.ron (none when it cannot be read), then TOVEL_DIFFICULTY, which overrides
    // the file's difficulty. Errors name the file (or the variable).
    static base::Result<Balance> load(const DataSource& source = data_source());
    // The balance file alone, with its own difficulty in force; no monster numbers.
    static base::Result<Balance> from_text(std::string_view text);
    // The monster file: every monster kind must have numbers.
    static base::Result<Monsters> load_monsters(std::string_view text);

    // Puts a difficulty in force: Custom takes `custom`, the others their preset (all 1.0
    // without one).
    void apply_difficulty(Difficulty d);
    // The server's notice: only Custom brings its own multipliers, which become `custom`.
    void set_difficulty(Difficulty d, const Multipliers& m);

    // Every weapon has numbers once loaded; asking for a missing one stops the program.
    const WeaponStats& weapon(combat::Weapon w) const;
    // One hit: flat extra damage added to the weapon's, scaled by level, enhancement, the
    // percent bonus (food), the stat bonus and the difficulty.
    float weapon_damage(combat::Weapon w, float flat, std::uint32_t level, std::uint8_t enhancement, float percent,
                        float stat_bonus) const;
    // Bows reach further with enhancement; the rest keep their reach.
    float weapon_reach(combat::Weapon w, std::uint8_t enhancement) const;
    // Bows shoot quicker with bow haste; the rest keep their cooldown.
    float weapon_cooldown(const stats::CombatBonuses& bonuses, combat::Weapon w) const;
};

}  // namespace shared::balance
