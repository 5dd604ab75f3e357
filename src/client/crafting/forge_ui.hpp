// The forge's state as the bag windows touch it: what is laid on it, and the rule that lays an
// item there; and the laid materials' names for the forge's make line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/inventory/inventory.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"

namespace client::forge_ui {

// Where a laid item came from.
enum class LaidSource : std::uint8_t { Equipment = 0, Bag = 1, Material = 255 };

// One laid item: an equipment or bag slot with its item, or a material named by its item only
// (slot 0).
struct LaidItem {
    LaidSource source = LaidSource::Material;
    std::uint8_t slot = 0;
    std::uint16_t item = 0;
    bool operator==(const LaidItem&) const = default;
};

inline constexpr std::size_t kMaxMaterials = 4;

// Resource: the forge window's working state.
struct Forge {
    std::vector<LaidItem> laid;  // at most four materials, or one tool or armour piece
    std::uint64_t choice = 0;    // the chosen entry among the matching choices
    std::uint32_t amount = 1;    // how many to make
    std::uint32_t catalysts = 0;
    std::uint8_t job = 0;  // 0: none chosen yet; 1: the forge job
    bool confirm = false;  // a risky enhancement waits for its second press
    bool operator==(const Forge&) const = default;
};

// Lays the item of a bag slot (`source` Bag) or an equipment slot (`source` Equipment) on the
// forge: a tool or armour piece alone, replacing everything; a material beside the other
// materials (once each, at most four). On success the working choice starts afresh (choice 0,
// amount 1, no catalysts, no confirmation, the forge job). Returns false, changing nothing, when
// the slot is empty or beyond its list, its item unknown, the source is Material, or four other
// materials are already laid.
[[nodiscard]] bool lay_item(Forge& forge, LaidSource source, std::uint8_t slot, const inventory::LocalInventory& inventory,
                            const shared::items::ItemDb& db);

// The display names of items, in order, without enhancement or count; an item beyond the
// database is named by the key "item.unknown.name"'s text.
[[nodiscard]] std::vector<std::string> item_names(const shared::lang::Lang& lang, const shared::items::ItemDb& db,
                                                  const std::vector<std::uint16_t>& items);

}  // namespace client::forge_ui
