/*
 * Ties the balance records to their text form. For each record a table pairs the field names used
 * in the file with struct members and marks them required (req) or optional (opt), and for each
 * enum a list gives the names of its values. The two parse functions at the end start from the
 * outermost record, whose members are themselves records, maps or enums described by the other
 * tables. An optional field that is left out keeps the initial value from the struct, so those
 * initial values are part of the file format. A new member needs an entry here as well, or the
 * file cannot set it.
 */
#include "shared/balance.hpp"

#include <tuple>

namespace shared::balance {

using data::opt;
using data::req;

// The names stand in the order of the enumerators; no values are given beside them, so a new
// difficulty must be inserted at the same position in both. The pointer parameter only selects the
// overload by type and is not read.
const data::EnumInfo& ron_enum(const Difficulty*) {
    static constexpr std::array<std::string_view, 5> names = {"Easy", "Normal", "Hard", "Brutal", "Custom"};
    static const data::EnumInfo info{"Difficulty", names};
    return info;
}

// The same positional rule holds here: "Multiply" is first because Stacking::Multiply is 0, "Add"
// second because it is 1.
const data::EnumInfo& ron_enum(const Stacking*) {
    static constexpr std::array<std::string_view, 2> names = {"Multiply", "Add"};
    static const data::EnumInfo info{"Stacking", names};
    return info;
}

// Every factor is optional, so a preset needs to name only what it changes: one that gives just
// mob_hp as 1.5 leaves the other nine at 1.0. The table is built on the first call and lives until
// the program ends, so callers may keep the reference.
const data::Record<Multipliers>& ron_record(const Multipliers*) {
    static const data::Record<Multipliers> r{
        "Multipliers",
        {opt<&Multipliers::mob_hp>("mob_hp"), opt<&Multipliers::mob_damage>("mob_damage"),
         opt<&Multipliers::mob_attack_speed>("mob_attack_speed"), opt<&Multipliers::mob_aggro>("mob_aggro"),
         opt<&Multipliers::player_damage>("player_damage"), opt<&Multipliers::player_hp>("player_hp"),
         opt<&Multipliers::xp>("xp"), opt<&Multipliers::node_hp>("node_hp"), opt<&Multipliers::loot>("loot"),
         opt<&Multipliers::death_wear>("death_wear")}};
    return r;
}

// All fields are required, so the zeros in the struct are never silent defaults for a section read
// from a file; a forgotten field is an error instead.
const data::Record<PlayerDef>& ron_record(const PlayerDef*) {
    static const data::Record<PlayerDef> r{
        "PlayerDef",
        {req<&PlayerDef::base_hp>("base_hp"), req<&PlayerDef::hp_per_level>("hp_per_level"),
         req<&PlayerDef::damage_per_level>("damage_per_level"), req<&PlayerDef::xp_base>("xp_base"),
         req<&PlayerDef::xp_per_level_sq>("xp_per_level_sq"), req<&PlayerDef::party_xp_bonus>("party_xp_bonus"),
         req<&PlayerDef::potion_cooldown>("potion_cooldown"),
         req<&PlayerDef::out_of_combat_secs>("out_of_combat_secs"),
         req<&PlayerDef::spawn_shield_secs>("spawn_shield_secs")}};
    return r;
}

// The balance file must have a combat section, but the section may be empty. It then means
// Multiply stacking, no spread, crit_chance 0, crit_damage 1.0 and defense_scale 100.
const data::Record<CombatDef>& ron_record(const CombatDef*) {
    static const data::Record<CombatDef> r{
        "CombatDef",
        {opt<&CombatDef::stacking>("stacking"), opt<&CombatDef::spread>("spread"),
         opt<&CombatDef::crit_chance>("crit_chance"), opt<&CombatDef::crit_damage>("crit_damage"),
         opt<&CombatDef::defense_scale>("defense_scale")}};
    return r;
}

// Read once per weapon, as the values of the weapons map. Each weapon must spell out its full set
// of numbers; nothing is inherited from another entry.
const data::Record<WeaponStats>& ron_record(const WeaponStats*) {
    static const data::Record<WeaponStats> r{
        "WeaponStats",
        {req<&WeaponStats::damage>("damage"), req<&WeaponStats::cooldown>("cooldown"),
         req<&WeaponStats::reach>("reach"), req<&WeaponStats::arc>("arc"),
         req<&WeaponStats::max_targets>("max_targets")}};
    return r;
}

const data::Record<ToolScale>& ron_record(const ToolScale*) {
    static const data::Record<ToolScale> r{
        "ToolScale",
        {req<&ToolScale::damage_per_level>("damage_per_level"),
         req<&ToolScale::bow_reach_per_level>("bow_reach_per_level")}};
    return r;
}

// Both fields are required once the section is written; its initial values serve only a
// file that leaves the whole section out.
const data::Record<ArmorScale>& ron_record(const ArmorScale*) {
    static const data::Record<ArmorScale> r{
        "ArmorScale",
        {req<&ArmorScale::max_hp_per_level>("max_hp_per_level"),
         req<&ArmorScale::defense_per_level>("defense_per_level")}};
    return r;
}

// The spread is required here, unlike the field of the same name in CombatDef, which falls back to
// 0.
const data::Record<GatherPower>& ron_record(const GatherPower*) {
    static const data::Record<GatherPower> r{
        "GatherPower",
        {req<&GatherPower::base_power>("base_power"),
         req<&GatherPower::per_profession_level>("per_profession_level"),
         req<&GatherPower::per_tool_level>("per_tool_level"), req<&GatherPower::spread>("spread")}};
    return r;
}

const data::Record<PvpDef>& ron_record(const PvpDef*) {
    static const data::Record<PvpDef> r{
        "PvpDef",
        {req<&PvpDef::damage>("damage"), req<&PvpDef::gold_drop>("gold_drop"),
         req<&PvpDef::flag_lock_secs>("flag_lock_secs")}};
    return r;
}

const data::Record<WearDef>& ron_record(const WearDef*) {
    static const data::Record<WearDef> r{"WearDef", {req<&WearDef::per_death>("per_death"), req<&WearDef::max>("max")}};
    return r;
}

// Optional on both levels: the section may be missing, and a section that is present may give only
// some fields. With just purse_max set to 2000, purse_start stays 300 and purse_daily 60.
const data::Record<TownBalance>& ron_record(const TownBalance*) {
    static const data::Record<TownBalance> r{
        "TownBalance",
        {opt<&TownBalance::price_last>("price_last"), opt<&TownBalance::want_pay>("want_pay"),
         opt<&TownBalance::purse_start>("purse_start"), opt<&TownBalance::purse_daily>("purse_daily"),
         opt<&TownBalance::purse_max>("purse_max"), opt<&TownBalance::knock_markup>("knock_markup")}};
    return r;
}

namespace {
// The land prices are written as a plain (small, medium, large) tuple and kept by plot size.
void read_price(data::Reader& r, std::array<std::uint32_t, 3>& out) {
    // A tuple's elements start at zero, and out is replaced as a whole after the read, never
    // element by element.
    std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> t;
    data::read_into(r, t);
    // The positions carry over unchanged: (500, 1500, 4000) puts 500 at index 0, 1500 at 1 and
    // 4000 at 2, so the order must match the numbering of the plot sizes that index the array.
    out = {std::get<0>(t), std::get<1>(t), std::get<2>(t)};
}
}  // namespace

// The price goes through read_price because its form in the file, a tuple, differs from the array
// member. The month counts are read independently; that warn_months, lock_months and seize_months
// rise in that order, as the initial 1, 2, 3 do, is not checked here.
const data::Record<HousingBalance>& ron_record(const HousingBalance*) {
    static const data::Record<HousingBalance> r{
        "HousingBalance",
        {data::with<&HousingBalance::price, read_price>("price", false),
         opt<&HousingBalance::transfer_tax>("transfer_tax"), opt<&HousingBalance::monthly_tax>("monthly_tax"),
         opt<&HousingBalance::labour>("labour"), opt<&HousingBalance::min_level>("min_level"),
         opt<&HousingBalance::work_per_hit>("work_per_hit"), opt<&HousingBalance::xp_per_hit>("xp_per_hit"),
         opt<&HousingBalance::warn_months>("warn_months"), opt<&HousingBalance::lock_months>("lock_months"),
         opt<&HousingBalance::seize_months>("seize_months"),
         opt<&HousingBalance::prepay_months>("prepay_months"),
         opt<&HousingBalance::listing_days>("listing_days")}};
    return r;
}

const data::Record<BodyDef>& ron_record(const BodyDef*) {
    static const data::Record<BodyDef> r{"BodyDef", {req<&BodyDef::melee_damage>("melee_damage")}};
    return r;
}

const data::Record<AgilityDef>& ron_record(const AgilityDef*) {
    static const data::Record<AgilityDef> r{
        "AgilityDef",
        {req<&AgilityDef::bow_damage>("bow_damage"), req<&AgilityDef::bow_haste>("bow_haste"),
         req<&AgilityDef::bow_haste_max>("bow_haste_max")}};
    return r;
}

const data::Record<StrengthDef>& ron_record(const StrengthDef*) {
    static const data::Record<StrengthDef> r{
        "StrengthDef", {req<&StrengthDef::max_hp>("max_hp"), req<&StrengthDef::defense>("defense")}};
    return r;
}

// The chance has a separate crit_chance_max, while crit_damage has no such companion field.
// Reading does not compare the chance with its maximum.
const data::Record<PulseDef>& ron_record(const PulseDef*) {
    static const data::Record<PulseDef> r{
        "PulseDef",
        {req<&PulseDef::crit_chance>("crit_chance"), req<&PulseDef::crit_damage>("crit_damage"),
         req<&PulseDef::crit_chance_max>("crit_chance_max")}};
    return r;
}

// The four nested sections are required, and so is every field within them, so a stats section is
// either complete or refused.
const data::Record<StatsDef>& ron_record(const StatsDef*) {
    static const data::Record<StatsDef> r{
        "StatsDef",
        {req<&StatsDef::points_per_level>("points_per_level"), req<&StatsDef::soft_cap_share>("soft_cap_share"),
         req<&StatsDef::soft_cap_min>("soft_cap_min"), req<&StatsDef::soft_cap_rate>("soft_cap_rate"),
         req<&StatsDef::body>("body"), req<&StatsDef::agility>("agility"), req<&StatsDef::strength>("strength"),
         req<&StatsDef::pulse>("pulse"), req<&StatsDef::max_level>("max_level"),
         req<&StatsDef::free_respec_until>("free_respec_until"),
         req<&StatsDef::respec_gold_per_level>("respec_gold_per_level")}};
    return r;
}

const data::Record<MobStats>& ron_record(const MobStats*) {
    static const data::Record<MobStats> r{
        "MobStats",
        {req<&MobStats::max_hp>("max_hp"), req<&MobStats::damage>("damage"),
         req<&MobStats::attack_range>("attack_range"), req<&MobStats::attack_cooldown>("attack_cooldown"),
         req<&MobStats::aggro_radius>("aggro_radius"), req<&MobStats::leash_radius>("leash_radius"),
         req<&MobStats::speed>("speed"), req<&MobStats::xp>("xp")}};
    return r;
}

// The three fields are required once this section is written, although Monsters may omit the
// section itself; in that case all three stay 0.
const data::Record<MobLevels>& ron_record(const MobLevels*) {
    static const data::Record<MobLevels> r{
        "MobLevels",
        {req<&MobLevels::hp_per_level>("hp_per_level"), req<&MobLevels::damage_per_level>("damage_per_level"),
         req<&MobLevels::xp_per_level>("xp_per_level")}};
    return r;
}

// Only the last two fields may be left out, and then hp_base is 1.0 and hp_per_player 0. The
// member BalanceFile::monsters starts with hp_base 0 instead, so an unfilled boss differs from one
// read without these fields.
const data::Record<BossDef>& ron_record(const BossDef*) {
    static const data::Record<BossDef> r{
        "BossDef",
        {req<&BossDef::slam_damage>("slam_damage"), req<&BossDef::slam_every>("slam_every"),
         req<&BossDef::slam_radius>("slam_radius"), req<&BossDef::slam_warning>("slam_warning"),
         req<&BossDef::summon_every>("summon_every"), req<&BossDef::max_adds>("max_adds"),
         req<&BossDef::enrage_damage>("enrage_damage"), req<&BossDef::enrage_cooldown>("enrage_cooldown"),
         opt<&BossDef::hp_base>("hp_base"), opt<&BossDef::hp_per_player>("hp_per_player")}};
    return r;
}

const data::Record<Monsters>& ron_record(const Monsters*) {
    static const data::Record<Monsters> r{
        "Monsters",
        {req<&Monsters::mobs>("mobs"), opt<&Monsters::mob_levels>("mob_levels"), req<&Monsters::boss>("boss")}};
    return r;
}

// The monsters member has no entry because its numbers come from another file. Presets must be
// present as a map, but this table does not ask for an entry per difficulty, nor for one that
// matches the chosen difficulty.
const data::Record<BalanceFile>& ron_record(const BalanceFile*) {
    static const data::Record<BalanceFile> r{
        "BalanceFile",
        {req<&BalanceFile::difficulty>("difficulty"), req<&BalanceFile::presets>("presets"),
         opt<&BalanceFile::custom>("custom"), req<&BalanceFile::player>("player"),
         req<&BalanceFile::combat>("combat"), req<&BalanceFile::weapons>("weapons"),
         req<&BalanceFile::tools>("tools"), opt<&BalanceFile::armor>("armor"), req<&BalanceFile::gather>("gather"),
         req<&BalanceFile::pvp>("pvp"), req<&BalanceFile::wear>("wear"), req<&BalanceFile::stats>("stats"),
         opt<&BalanceFile::townsfolk>("townsfolk"), opt<&BalanceFile::housing>("housing")}};
    return r;
}

// Leaves the monsters member at its initial, empty state; the text given to parse_monsters_file
// has to be read separately and its record put there. The budget is handed to the reader
// unchanged.
ron::Parsed<BalanceFile> parse_balance_file(std::string_view text, std::uint32_t budget) {
    return data::parse<BalanceFile>(text, budget);
}

// The outermost record here is Monsters, so the text holds mobs, boss and optionally mob_levels at
// its top level, not under a "monsters" key.
ron::Parsed<Monsters> parse_monsters_file(std::string_view text, std::uint32_t budget) {
    return data::parse<Monsters>(text, budget);
}

}  // namespace shared::balance
