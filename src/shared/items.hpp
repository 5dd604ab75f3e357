// Item records: the item list (data/items.ron), the loot tables (server/loot.ron) and the
// enhancement table (data/enhance.ron).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace shared::items {

// An equipment slot. `Weapon` here is the slot, not the weapon kind of shared::combat.
enum class EquipSlot : std::uint8_t {
    Head, Body, Weapon, Back, Hands, Feet, Ring, Neck, Bow, Axe, Rod
};
const data::EnumInfo& ron_enum(const EquipSlot*);

// The sorts of item, each with the numbers it carries. `ItemKind` holds them in this order,
// so a kind's index() is its variant number.
struct Currency {};
struct Material {};
struct Consumable {
    float heal = 0.0f;
};
struct Food {
    float heal = 0.0f;
    float secs = 0.0f;
    float regen = 0.0f;
    float max_hp = 0.0f;
    float damage = 0.0f;
};
struct Ammo {
    float damage = 0.0f;
};
struct Quiver {
    float save = 0.0f;
};
struct Tool {
    combat::Weapon tool = combat::Weapon::Bow;
    float power = 0.0f;
};
struct Armor {
    EquipSlot slot = EquipSlot::Head;
    float max_hp = 0.0f;
    float defense = 0.0f;
};
struct BagPage {};

using ItemKind = std::variant<Currency, Material, Consumable, Food, Ammo, Quiver, Tool, Armor, BagPage>;
const data::EnumInfo& item_kind_info();

// (group name, tier)
using ItemGroup = std::pair<std::string, std::uint8_t>;

struct ItemDef {
    std::string key;
    std::uint64_t icon = 0;
    ItemKind kind;
    std::uint32_t stack = 0;
    std::uint32_t value = 0;
    bool fuel = false;
    std::optional<ItemGroup> group;
};
const data::Record<ItemDef>& ron_record(const ItemDef*);

struct Drop {
    std::string item;
    float chance = 0.0f;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};
const data::Record<Drop>& ron_record(const Drop*);

struct LootTable {
    std::pair<std::uint32_t, std::uint32_t> gold;
    std::vector<Drop> drops;
};
const data::Record<LootTable>& ron_record(const LootTable*);

struct EnhanceStep {
    std::vector<ItemAmount> materials;
    std::uint32_t gold = 0;
    float chance = 0.0f;
};
const data::Record<EnhanceStep>& ron_record(const EnhanceStep*);

struct EnhanceDef {
    std::vector<EnhanceStep> steps;
    std::unordered_map<combat::Weapon, ItemAmount> extra;
    std::string catalyst;
    std::uint32_t catalyst_per = 0;
    float catalyst_bonus = 0.0f;
    float catalyst_max = 0.0f;
};
const data::Record<EnhanceDef>& ron_record(const EnhanceDef*);

using LootTables = std::unordered_map<combat::MobKind, LootTable>;

ron::Parsed<std::vector<ItemDef>> parse_items_file(std::string_view text);
ron::Parsed<LootTables> parse_loot_file(std::string_view text);
ron::Parsed<EnhanceDef> parse_enhance_file(std::string_view text);

}  // namespace shared::items

namespace shared::data {
template <>
struct Codec<items::ItemKind> {
    static void read(Reader& r, items::ItemKind& out);
};
}  // namespace shared::data
