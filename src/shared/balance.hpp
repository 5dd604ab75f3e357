// The game's tuning numbers as read from data/balance.ron, and the monster numbers of
// server/monsters.ron. Records only: the readers check form and presence, not ranges; the
// balance loader checks what it relies on and turns the records into the balance resource.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace shared::balance {

// ---- difficulty ----------------------------------------------------------------------------

enum class Difficulty : std::uint8_t { Easy, Normal, Hard, Brutal, Custom };
const data::EnumInfo& ron_enum(const Difficulty*);

// Factors a difficulty puts on the game; every one 1.0 unless given.
struct Multipliers {
    float mob_hp = 1.0f;
    float mob_damage = 1.0f;
    float mob_attack_speed = 1.0f;
    float mob_aggro = 1.0f;
    float player_damage = 1.0f;
    float player_hp = 1.0f;
    float xp = 1.0f;
    float node_hp = 1.0f;
    float loot = 1.0f;
    float death_wear = 1.0f;
    bool operator==(const Multipliers&) const = default;
};

// ---- player, combat, equipment -------------------------------------------------------------

struct PlayerDef {
    float base_hp = 0.0f;
    float hp_per_level = 0.0f;
    float damage_per_level = 0.0f;
    std::uint32_t xp_base = 0;
    std::uint32_t xp_per_level_sq = 0;
    float party_xp_bonus = 0.0f;
    float potion_cooldown = 0.0f;
    float out_of_combat_secs = 0.0f;
    float spawn_shield_secs = 0.0f;
    bool operator==(const PlayerDef&) const = default;
};

// How the bonuses of a weapon hit combine: multiplied as factors, or added into one.
enum class Stacking : std::uint8_t { Multiply, Add };
const data::EnumInfo& ron_enum(const Stacking*);

struct CombatDef {
    Stacking stacking = Stacking::Multiply;
    float spread = 0.0f;
    float crit_chance = 0.0f;
    float crit_damage = 1.0f;
    float defense_scale = 100.0f;
    bool operator==(const CombatDef&) const = default;
};

struct WeaponStats {
    float damage = 0.0f;
    float cooldown = 0.0f;
    float reach = 0.0f;
    float arc = 0.0f;
    std::uint64_t max_targets = 0;
    bool operator==(const WeaponStats&) const = default;
};

// Bonuses per enhancement level of the weapon or tool in use, as fractions.
struct ToolScale {
    float damage_per_level = 0.0f;
    float bow_reach_per_level = 0.0f;
    bool operator==(const ToolScale&) const = default;
};

// Bonuses per enhancement level of armour; these values stand when the section is left out.
struct ArmorScale {
    float max_hp_per_level = 0.08f;
    float defense_per_level = 0.08f;
    bool operator==(const ArmorScale&) const = default;
};

// ---- gathering, PvP, wear, town, housing ---------------------------------------------------

struct GatherPower {
    float base_power = 0.0f;
    float per_profession_level = 0.0f;
    float per_tool_level = 0.0f;
    float spread = 0.0f;
    bool operator==(const GatherPower&) const = default;
};

struct PvpDef {
    float damage = 0.0f;
    float gold_drop = 0.0f;
    float flag_lock_secs = 0.0f;
    bool operator==(const PvpDef&) const = default;
};

struct WearDef {
    std::uint32_t per_death = 0;
    std::uint32_t max = 0;
    bool operator==(const WearDef&) const = default;
};

struct TownBalance {
    float price_last = 1.5f;
    float want_pay = 0.5f;
    std::uint32_t purse_start = 300;
    std::uint32_t purse_daily = 60;
    std::uint32_t purse_max = 1500;
    float knock_markup = 1.25f;
    bool operator==(const TownBalance&) const = default;
};

struct HousingBalance {
    std::array<std::uint32_t, 3> price = {500, 1500, 4000};  // by world::PlotSize
    float transfer_tax = 0.05f;
    float monthly_tax = 0.002f;
    float labour = 1.5f;
    std::uint32_t min_level = 10;
    std::uint32_t work_per_hit = 1;
    std::uint32_t xp_per_hit = 1;
    std::int64_t warn_months = 1;
    std::int64_t lock_months = 2;
    std::int64_t seize_months = 3;
    std::int64_t prepay_months = 12;
    std::int64_t listing_days = 7;
    bool operator==(const HousingBalance&) const = default;
};

// ---- stat sheet ----------------------------------------------------------------------------

struct BodyDef {
    float melee_damage = 0.0f;
    bool operator==(const BodyDef&) const = default;
};

struct AgilityDef {
    float bow_damage = 0.0f;
    float bow_haste = 0.0f;
    float bow_haste_max = 0.0f;
    bool operator==(const AgilityDef&) const = default;
};

struct StrengthDef {
    float max_hp = 0.0f;
    float defense = 0.0f;
    bool operator==(const StrengthDef&) const = default;
};

struct PulseDef {
    float crit_chance = 0.0f;
    float crit_damage = 0.0f;
    float crit_chance_max = 0.0f;
    bool operator==(const PulseDef&) const = default;
};

struct StatsDef {
    std::uint32_t points_per_level = 0;
    float soft_cap_share = 0.0f;
    std::uint32_t soft_cap_min = 0;
    float soft_cap_rate = 0.0f;
    BodyDef body;
    AgilityDef agility;
    StrengthDef strength;
    PulseDef pulse;
    std::uint32_t max_level = 0;
    std::uint32_t free_respec_until = 0;
    std::uint32_t respec_gold_per_level = 0;
    bool operator==(const StatsDef&) const = default;
};

// ---- monster numbers -----------------------------------------------------------------------

struct MobStats {
    float max_hp = 0.0f;
    float damage = 0.0f;
    float attack_range = 0.0f;
    float attack_cooldown = 0.0f;
    float aggro_radius = 0.0f;
    float leash_radius = 0.0f;
    float speed = 0.0f;
    std::uint32_t xp = 0;
    bool operator==(const MobStats&) const = default;
};

// Added per monster level.
struct MobLevels {
    float hp_per_level = 0.0f;
    float damage_per_level = 0.0f;
    float xp_per_level = 0.0f;
    bool operator==(const MobLevels&) const = default;
};

struct BossDef {
    float slam_damage = 0.0f;
    float slam_every = 0.0f;
    float slam_radius = 0.0f;
    float slam_warning = 0.0f;
    float summon_every = 0.0f;
    std::uint64_t max_adds = 0;
    float enrage_damage = 0.0f;
    float enrage_cooldown = 0.0f;
    float hp_base = 1.0f;
    float hp_per_player = 0.0f;
    bool operator==(const BossDef&) const = default;
};

struct Monsters {
    std::map<combat::MobKind, MobStats> mobs;
    MobLevels mob_levels;
    BossDef boss;
    bool operator==(const Monsters&) const = default;
};

// ---- the balance file ----------------------------------------------------------------------

struct BalanceFile {
    Difficulty difficulty = Difficulty::Easy;
    std::map<Difficulty, Multipliers> presets;
    Multipliers custom;
    PlayerDef player;
    CombatDef combat;
    std::map<shared::combat::Weapon, WeaponStats> weapons;
    ToolScale tools;
    ArmorScale armor;
    GatherPower gather;
    PvpDef pvp;
    WearDef wear;
    StatsDef stats;
    TownBalance townsfolk;
    HousingBalance housing;
    // Not in the file (keys named like these are skipped): the loader fills them from
    // monsters.ron, and until then they are empty and all zero.
    Monsters monsters{.mobs = {}, .mob_levels = {}, .boss = {.hp_base = 0.0f}};
    bool operator==(const BalanceFile&) const = default;
};

// Field tables of the records, for reading them wherever they occur.
const data::Record<Multipliers>& ron_record(const Multipliers*);
const data::Record<PlayerDef>& ron_record(const PlayerDef*);
const data::Record<CombatDef>& ron_record(const CombatDef*);
const data::Record<WeaponStats>& ron_record(const WeaponStats*);
const data::Record<ToolScale>& ron_record(const ToolScale*);
const data::Record<ArmorScale>& ron_record(const ArmorScale*);
const data::Record<GatherPower>& ron_record(const GatherPower*);
const data::Record<PvpDef>& ron_record(const PvpDef*);
const data::Record<WearDef>& ron_record(const WearDef*);
const data::Record<TownBalance>& ron_record(const TownBalance*);
const data::Record<HousingBalance>& ron_record(const HousingBalance*);
const data::Record<BodyDef>& ron_record(const BodyDef*);
const data::Record<AgilityDef>& ron_record(const AgilityDef*);
const data::Record<StrengthDef>& ron_record(const StrengthDef*);
const data::Record<PulseDef>& ron_record(const PulseDef*);
const data::Record<StatsDef>& ron_record(const StatsDef*);
const data::Record<MobStats>& ron_record(const MobStats*);
const data::Record<MobLevels>& ron_record(const MobLevels*);
const data::Record<BossDef>& ron_record(const BossDef*);
const data::Record<Monsters>& ron_record(const Monsters*);
const data::Record<BalanceFile>& ron_record(const BalanceFile*);

// The whole text of data/balance.ron: the record, or the first reading error with its place.
ron::Parsed<BalanceFile> parse_balance_file(std::string_view text,
                                            std::uint32_t budget = ron::kDefaultBudget);
// The whole text of server/monsters.ron, likewise.
ron::Parsed<Monsters> parse_monsters_file(std::string_view text,
                                          std::uint32_t budget = ron::kDefaultBudget);

}  // namespace shared::balance
