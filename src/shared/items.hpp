// Item records: the item list (data/items.ron), the loot tables (server/loot.ron) and the
// enhancement table (data/enhance.ron); then the item database built from them and from the
// other economy files. The item, inventory and enhancement rules are in items_rules.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "shared/craft.hpp"
#include "shared/data.hpp"
#include "shared/data_pack.hpp"
#include "shared/enums.hpp"
#include "shared/mall.hpp"
#include "shared/townsfolk.hpp"
#include "shared/workers.hpp"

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

    // Rules (items_rules.cpp).
    // `value`, at least 1: a price is never 0.
    std::uint32_t price() const;
    // The fewest items a shop, paying a third of the price, buys for at least 1 gold.
    std::uint32_t sell_batch() const;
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

    // Rules (items_rules.cpp). Step i takes a piece from level i to i + 1.
    // The success chance of the step from `level`, with `catalysts` offered: 0 past the last step.
    float chance(std::uint32_t level, std::uint32_t catalysts) const;
    // The materials of the step from `level`: the step's own, then the tool kind's extra, more of
    // it every second level. Empty past the last step.
    std::vector<ItemAmount> materials(std::optional<combat::Weapon> tool, std::uint32_t level) const;
};
const data::Record<EnhanceDef>& ron_record(const EnhanceDef*);

using LootTables = std::unordered_map<combat::MobKind, LootTable>;

ron::Parsed<std::vector<ItemDef>> parse_items_file(std::string_view text);
ron::Parsed<LootTables> parse_loot_file(std::string_view text);
ron::Parsed<EnhanceDef> parse_enhance_file(std::string_view text);

// ---- the item database -------------------------------------------------------------------
//
// Items are named by their index in the item list, a u16. Fields that name items take either an
// exact item key or, where the data says "spec", a group spec "group:tier" standing for every
// item of that group with at least that tier, lowest tier first.

inline constexpr std::size_t kMaxItems = 65536;

using ItemIndex = std::unordered_map<std::string, std::uint16_t, TextHash, std::equal_to<>>;

// A mall product with its position in the mall list.
struct MallOffer {
    std::size_t position = 0;
    const mall::MallProduct* product = nullptr;
};

// The catalogue of items and of the economy records that name them, read once and checked.
struct ItemDb {
    std::vector<ItemDef> items;
    ItemIndex index;
    LootTables loot;
    workers::ShopTable shops;
    craft::GatherTable gather;
    std::vector<craft::Recipe> recipes;
    EnhanceDef enhance;
    workers::WorkerProfiles workers;
    townsfolk::TownsfolkDefs townsfolk;
    std::vector<mall::MallProduct> mall;

    // Reads the nine files and checks every reference between them. A failure is one line
    // that names the file.
    static base::Result<ItemDb> load(const DataSource& source = data_source());
    // Key -> position; a key given twice keeps its last position. At most kMaxItems items.
    static ItemIndex build_index(const std::vector<ItemDef>& items);

    std::optional<std::uint16_t> index_of(std::string_view key) const;
    // The items a key or group spec names; empty when it names none.
    std::vector<std::uint16_t> resolve(std::string_view spec) const;
    std::optional<std::uint16_t> resolve_first(std::string_view spec) const;
    // The item at an index, or null when no item has it.
    const ItemDef* def(std::uint16_t item) const;
    // The first product with that product key.
    const mall::MallProduct* mall_product(std::string_view key) const;
    // The first product on sale that sells the item.
    std::optional<MallOffer> mall_offer_for(std::optional<std::uint16_t> item) const;
};

// The text of data/{file_name}, failures as "{path}: {message}".
base::Result<std::string> read_named_data(std::string_view file_name, const DataSource& source = data_source());
// The mall's own checks, and that no other file names a mall item.
base::Status check_mall(const ItemDb& db);

// Language keys of an item's name and description.
std::string name_key(std::string_view item_key);
std::string desc_key(std::string_view item_key);

}  // namespace shared::items

namespace shared::data {
template <>
struct Codec<items::ItemKind> {
    static void read(Reader& r, items::ItemKind& out);
};
}  // namespace shared::data
