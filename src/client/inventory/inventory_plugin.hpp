// The inventory module's plugin: the item icon atlas (ItemIcons, common/item_icons.hpp) and the
// server's snapshots into LocalInventory (common/inventory.hpp).
//
// InventoryPlugin loads the icon atlas in Startup and takes the server's inventory snapshots in
// Update; neither is ordered against other systems: every reader reacts to the resource's change.
#pragma once

#include <cstdint>
#include <optional>

#include "client/common/inventory.hpp"
#include "client/common/item_icons.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/image.hpp"
#include "net/link.hpp"
#include "shared/items_rules.hpp"
#include "shared/protocol/items.hpp"

namespace client::inventory {

// ItemIcons, the icon atlas, and the checked look-ups known_item and icon_cell:
// common/item_icons.hpp.

// Startup: starts loading the icon picture (icons show nothing until it arrives; a missing
// picture is the asset server's warning) and inserts ItemIcons.
void load_icons(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                engine::Commands commands);

// Update: the last snapshot of the frame replaces the inventory whole. Without exactly one
// client entity with a receiver nothing happens; the resource is marked changed only when a
// snapshot was taken.
void receive_snapshots(
    engine::Query<net::MessageReceiver<shared::items::InventorySnapshot>, engine::With<net::ClientMarker>> receivers,
    engine::ResMut<LocalInventory> inventory);

struct InventoryPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::inventory
