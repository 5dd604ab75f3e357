/*
 * Builds one Balance value from the balance text, the monster text and an environment variable,
 * then answers weapon questions from it. Loading runs in that order and stops at the first error;
 * the checks made while parsing are what let the later lookups treat a missing weapon as a bug.
 * Putting a difficulty in force copies its multipliers into the value, and the damage rule reads
 * that copy, so a stored preset has no effect until it is applied.
 */
#include "shared/balance_rules.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "shared/env.hpp"
#include "shared/stats_rules.hpp"
#include "shared/text.hpp"

namespace shared::balance {

namespace {

using combat::MobKind;
using combat::Weapon;
using data::variant_name;

[[noreturn]] void missing_key() {
    std::fputs("no entry found for key\n", stderr);
    std::abort();
}

// TOVEL_DIFFICULTY, when set to text, overrides the file's difficulty.
base::Status apply_difficulty_variable(Balance& balance) {
    auto value = env_text("TOVEL_DIFFICULTY");
    if (!value) return {};
    auto d = difficulty_from_name(*value);
    // A misspelt name fails the whole load instead of leaving the file's difficulty in force.
    if (!d) return base::error("TOVEL_DIFFICULTY: unknown difficulty '" + *value + "'");
    // Changes active_difficulty and multipliers but leaves the difficulty field as the file set
    // it.
    balance.apply_difficulty(*d);
    return {};
}

}  // namespace

std::optional<Difficulty> difficulty_from_name(std::string_view name) {
    const std::string lower = ascii_lower(trim(name));
    static constexpr std::array<std::pair<std::string_view, Difficulty>, 5> names = {{
        {"easy", Difficulty::Easy},
        {"normal", Difficulty::Normal},
        {"hard", Difficulty::Hard},
        {"brutal", Difficulty::Brutal},
        {"custom", Difficulty::Custom},
    }};
    for (const auto& [n, d] : names)
        if (lower == n) return d;
    return std::nullopt;
}

// ---- loading -------------------------------------------------------------------------------

base::Result<Balance> Balance::load(const DataSource& source) {
    auto text = read_data_text(source, "data/balance.ron");
    if (!text.ok()) return std::move(text).take_error();
    auto balance = from_text(*text);
    if (!balance.ok()) return balance;
    // The monster numbers are the server's; an installation without them (or with a file that is
    // not text) has none.
    if (auto monsters_text = read_server_text(source, "monsters.ron"); monsters_text.ok()) {
        // Once the file can be read it must be right: a parse error or a missing kind fails the
        // load.
        auto monsters = load_monsters(*monsters_text);
        if (!monsters.ok()) return std::move(monsters).take_error();
        balance->monsters = std::move(*monsters);
    }
    if (auto status = apply_difficulty_variable(*balance); !status.ok()) return std::move(status).take_error();
    return balance;
}

base::Result<Balance> Balance::from_text(std::string_view text) {
    auto parsed = parse_balance_file(text);
    if (!parsed.ok()) return base::error("balance.ron: " + parsed.error().text());
    // weapon() aborts on a missing entry, so a gap in the file is caught here as an ordinary
    // error.
    for (Weapon w : {Weapon::Bow, Weapon::Sword, Weapon::Axe, Weapon::Rod})
        if (!parsed->weapons.contains(w))
            return base::error("balance.ron: no numbers for the " + std::string(variant_name(w)));
    // Custom is not asked for because its multipliers come from the custom field, not from
    // presets.
    for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard, Difficulty::Brutal})
        if (!parsed->presets.contains(d))
            return base::error("balance.ron: no preset for " + std::string(variant_name(d)));
    Balance balance;
    static_cast<BalanceFile&>(balance) = std::move(*parsed);
    balance.apply_difficulty(balance.difficulty);
    return balance;
}

base::Result<Monsters> Balance::load_monsters(std::string_view text) {
    auto parsed = parse_monsters_file(text);
    if (!parsed.ok()) return base::error("monsters.ron: " + parsed.error().text());
    // The index is cast to a kind, so the enumerators must count up from 0 without gaps.
    for (std::size_t i = 0; i < ron_enum(static_cast<const MobKind*>(nullptr)).variants.size(); ++i) {
        const auto kind = static_cast<MobKind>(i);
        if (!parsed->mobs.contains(kind))
            return base::error("monsters.ron: no numbers for the " + std::string(variant_name(kind)));
    }
    return std::move(*parsed);
}

// ---- difficulty ----------------------------------------------------------------------------

void Balance::apply_difficulty(Difficulty d) {
    active_difficulty = d;
    if (d == Difficulty::Custom) {
        multipliers = custom;
        return;
    }
    auto it = presets.find(d);
    multipliers = it != presets.end() ? it->second : Multipliers{};
}

void Balance::set_difficulty(Difficulty d, const Multipliers& m) {
    // Stored first, because apply_difficulty copies custom into multipliers.
    if (d == Difficulty::Custom) custom = m;
    apply_difficulty(d);
}

// ---- weapons -------------------------------------------------------------------------------

const WeaponStats& Balance::weapon(Weapon w) const {
    auto it = weapons.find(w);
    if (it == weapons.end()) missing_key();
    return it->second;
}

float Balance::weapon_damage(Weapon w, float flat, std::uint32_t level, std::uint8_t enhancement, float percent,
                             float stat_bonus) const {
    // Level 1 adds nothing and level 0 counts as 1, which keeps the unsigned subtraction from
    // wrapping.
    const auto l = static_cast<float>((level > 0 ? level : 1) - 1);
    const auto e = static_cast<float>(enhancement);
    const float base = (l * player.damage_per_level + stat_bonus) + 1.0f;
    // With base 1.2, an enhancement share of 0.3 and 20 percent, Add gives 0.2 + 0.3 + 1.2 = 1.7,
    // while the other mode gives 1.2 * (1.2 * 1.3) = 1.872.
    const float factor = combat.stacking == Stacking::Add
                             ? percent / 100.0f + (e * tools.damage_per_level + base)
                             : (percent / 100.0f + 1.0f) * (base * (e * tools.damage_per_level + 1.0f));
    // The flat damage joins the weapon's before scaling, so it grows too: (2 + 10) * 1.7 = 20.4
    // before the difficulty.
    return (factor * (flat + weapon(w).damage)) * multipliers.player_damage;
}

float Balance::weapon_reach(Weapon w, std::uint8_t enhancement) const {
    const float reach = weapon(w).reach;
    if (w != Weapon::Bow) return reach;
    return reach * (static_cast<float>(enhancement) * tools.bow_reach_per_level + 1.0f);
}

float Balance::weapon_cooldown(const stats::CombatBonuses& bonuses, Weapon w) const {
    const float cooldown = weapon(w).cooldown;
    if (w != Weapon::Bow) return cooldown;
    // bow_haste is a fraction, not a percentage: 0.25 turns a cooldown of 0.8 into 0.6.
    return cooldown * (1.0f - bonuses.bow_haste);
}

}  // namespace shared::balance
