// The local player's inventory as the server last sent it.
#pragma once

#include "shared/items_rules.hpp"

namespace client::inventory {

// Resource; empty (eleven empty equipment slots, 48 empty bag slots, no gold) until the
// server's first inventory arrives.
struct LocalInventory {
    shared::items::Inventory inventory;
    bool operator==(const LocalInventory&) const = default;
};

}  // namespace client::inventory
