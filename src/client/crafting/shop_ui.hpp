// The shop window's pick as the bag sees it: a bag slot picked for selling, or another pick.
#pragma once

#include <cstdint>
#include <variant>

#include "client/inventory/inventory.hpp"
#include "shared/items.hpp"

namespace client::shop_ui {

// Resource: what the shop window has picked.
struct ShopPick {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct BagSlot {
        std::uint8_t slot = 0;
        std::uint32_t quantity = 1;
        bool operator==(const BagSlot&) const = default;
    };
    struct Other {  // a pick from the shop's own stock
        bool operator==(const Other&) const = default;
    };
    std::variant<None, BagSlot, Other> value;
    bool operator==(const ShopPick&) const = default;
};

// Picks a bag slot for selling: the pick becomes that slot (quantity 1) when it holds a stack;
// otherwise the pick stays as it was. The shop window's own quote refines it when it lands.
void pick_bag_slot(ShopPick& pick, std::uint8_t slot, const inventory::LocalInventory& inventory,
                   const shared::items::ItemDb& db);

}  // namespace client::shop_ui
