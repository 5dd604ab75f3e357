// The item rules the client and the game server share: stacks and the inventory, counting and
// taking items by key or spec, ammunition, repair, prices and enhancement. Items are indices into
// the item list of an ItemDb.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "shared/enums.hpp"
#include "shared/items.hpp"

namespace shared::items {

inline constexpr std::size_t kEquipSlots = 11;
inline constexpr std::size_t kNewBagSlots = 48;

// The equipment slot a piece is worn in; none for what cannot be worn.
[[nodiscard]] std::optional<EquipSlot> equip_slot_of(const ItemDef& def);
// The equipment slot that serves a weapon kind: Bow, Weapon, Axe or Rod.
[[nodiscard]] EquipSlot weapon_slot(combat::Weapon weapon);

// The content of one slot.
struct ItemStack {
    std::uint16_t item = 0;  // index in the item database's item list
    std::uint32_t count = 0;
    std::uint8_t level = 0;  // enhancement level, 0 = not enhanced ("plain")
    std::uint8_t wear = 0;   // percent; condition is 100 - wear
    std::uint64_t uid = 0;   // identity of an individual item, 0 for an ordinary one
    bool operator==(const ItemStack&) const = default;
};

using Slot = std::optional<ItemStack>;
using SlotList = std::vector<Slot>;

// Names one slot: an equipment slot, a bag slot or a mall-bag slot.
struct SlotRef {
    // No default member initialiser here: the variant below must see this default-constructible
    // before SlotRef is complete, or SlotRef itself cannot be default-constructed. It is
    // value-initialised (Head) all the same.
    struct Equipped {
        EquipSlot slot;
        bool operator==(const Equipped&) const = default;
    };
    struct Bag {
        std::uint8_t slot = 0;
        bool operator==(const Bag&) const = default;
    };
    struct MallBag {
        std::uint8_t slot = 0;
        bool operator==(const MallBag&) const = default;
    };
    std::variant<Equipped, Bag, MallBag> value;
    bool operator==(const SlotRef&) const = default;
};

// The meal in force: the food eaten and the seconds its effect has left.
struct Fed {
    std::uint16_t food = 0;
    float secs_left = 0.0f;
    bool operator==(const Fed&) const = default;
};

// Something a window remembers by slot, or (without one) by item alone, such as a piece laid
// on the forge.
struct RememberedRef {
    std::optional<SlotRef> slot;
    std::uint16_t item = 0;
    bool operator==(const RememberedRef&) const = default;
};

struct BestAmmo {
    std::size_t slot = 0;  // bag slot
    float damage = 0.0f;
};

// Counts are u32 and saturate rather than wrap. Counting, fuel and taking work on plain stacks
// only; stacks whose item is not in the database count for nothing.
struct Inventory {
    SlotList bag = SlotList(kNewBagSlots);
    std::array<Slot, kEquipSlots> equipment{};  // by EquipSlot
    std::uint32_t gold = 0;
    std::optional<Fed> fed;
    bool operator==(const Inventory&) const = default;

    std::size_t free_slots() const;
    std::uint32_t count_item(std::uint16_t item) const;
    std::uint32_t count_spec(const ItemDb& db, std::string_view spec) const;
    std::uint32_t fuel_count(const ItemDb& db) const;
    // Removes n items that an item spec names, the lowest tier first, each item from the last bag slot
    // backwards. True when all n went; what was taken stays taken either way.
    bool take_spec(const ItemDb& db, std::string_view spec, std::uint32_t n);
    // Ammunition of any level.
    std::uint32_t ammo_count(const ItemDb& db) const;
    // The strongest ammunition in the bag, the earliest slot among equals.
    std::optional<BestAmmo> best_ammo(const ItemDb& db) const;
    // The level of the piece in the slot that serves the weapon kind; 0 when empty.
    std::uint8_t equipped_level(combat::Weapon weapon) const;
    // Every stack: equipment in slot order, then the bag.
    std::vector<ItemStack> stacks() const;
    // The stack a reference points at; none for an empty or missing slot and for the mall bag,
    // which is not part of the inventory.
    const ItemStack* slot(const SlotRef& ref) const;
    ItemStack* slot(const SlotRef& ref);
    // Gold to repair every worn stack: the sum of ceil(wear x value / 100).
    std::uint32_t repair_cost(const ItemDb& db) const;
    // Drops, in place, the remembered entries that no longer hold: a slot that no longer holds
    // that item (mall-bag slots never do), or an item the bag no longer has a plain stack of.
    void retain_valid_refs(std::vector<RememberedRef>& refs) const;
};

// The count of the first (key, count) pair of a shop's listed stock with that key; 0 without.
std::uint32_t listed_count(const std::vector<std::pair<std::string, std::uint32_t>>& stock, std::string_view item_key);

// Why an enhancement attempt was refused; the values travel as they are.
enum class EnhanceRefusal : std::uint8_t {
    MaxLevel = 0,   // already at the highest level
    NoItem = 1,     // nothing enhanceable there
    Materials = 2,  // materials missing, or they would use up the piece itself
    Gold = 3,       // not enough gold
};

struct Enhanced {
    Inventory inventory;            // after the attempt
    std::vector<ItemAmount> taken;  // the materials, catalysts last
    std::uint32_t gold = 0;
    std::uint16_t item = 0;
    bool success = false;
    std::uint8_t level_before = 0;
};

// One enhancement attempt on a copy of the inventory: it succeeds when roll < chance (level + 1)
// and otherwise drops the piece to level 0; materials and gold go either way. With roll 0 it
// tells whether the attempt is allowed and what it takes.
base::Expected<Enhanced, EnhanceRefusal> try_enhance(const ItemDb& db, const Inventory& inventory, const SlotRef& target,
                                                     std::uint32_t catalysts, float roll);

}  // namespace shared::items
