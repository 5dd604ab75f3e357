#include "client/crafting/shop_ui.hpp"

namespace client::shop_ui {

void pick_bag_slot(ShopPick& pick, std::uint8_t slot, const inventory::LocalInventory& inventory,
                   const shared::items::ItemDb& db) {
    const auto& bag = inventory.inventory.bag;
    if (slot >= bag.size() || !bag[slot] || !db.def(bag[slot]->item)) return;
    pick.value = ShopPick::BagSlot{slot, 1};
}

}  // namespace client::shop_ui
