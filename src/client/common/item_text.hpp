// Item stacks as text: the display name with its enhancement, the one-line label, the tooltip's
// kind heading and stat lines, the enhancement and condition lines, and an entry's label. The
// shop, forge, trade, market, mall and stats windows and the loot notices call these, so their
// output is part of the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/balance_rules.hpp"
#include "shared/items_rules.hpp"
#include "shared/lang.hpp"

namespace client::inventory_ui {

// A tooltip's heading (the item kind's name) and its stat lines, in order.
struct TooltipText {
    std::string heading;
    std::vector<std::string> lines;
    bool operator==(const TooltipText&) const = default;
};

// A float written into a text: rounded to the nearest whole number, halves away from zero.
long long rounded(float v);

// The item's name, with " +N" for enhancement level N > 0. An item beyond the item table is
// named by "item.unknown.name".
std::string item_name(const shared::lang::Lang& lang, const shared::items::ItemDb& db, const shared::items::ItemStack& stack);

// The name, then " ×count" for a count of 2 or more, else " · Condition N%" for a worn piece.
std::string item_label(const shared::lang::Lang& lang, const shared::items::ItemDb& db, const shared::items::ItemStack& stack);

// The kind's heading and stat lines. Armour is headed by its own slot.
TooltipText tooltip_lines(const shared::lang::Lang& lang, const shared::items::ItemDef& def);

// For a single tool or armour piece: its enhancement line when enhanced, then its condition
// line. Empty for anything else (stackable items included) and for an unknown item.
std::vector<std::string> enhancement_lines(const shared::lang::Lang& lang, const shared::balance::Balance& balance,
                                           const shared::items::ItemDb& db, const shared::items::ItemStack& stack);

// The plain name of the item when one is given (the fallback is dropped), else the fallback.
std::string item_entry_label(std::optional<std::uint16_t> item, std::string fallback, const shared::lang::Lang& lang,
                             const shared::items::ItemDb& db);

}  // namespace client::inventory_ui
