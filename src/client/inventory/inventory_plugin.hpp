// The inventory module's plugin: the item icon atlas, the server's snapshots into
// LocalInventory (inventory.hpp), and the checked look-ups of items the server names.
//
// InventoryPlugin loads the icon atlas in Startup and takes the server's inventory snapshots in
// Update; neither is ordered against other systems: every reader reacts to the resource's change.
#pragma once

#include <cstdint>
#include <optional>

#include "client/inventory/inventory.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/image.hpp"
#include "net/link.hpp"
#include "shared/items_rules.hpp"
#include "shared/protocol/items.hpp"

namespace client::inventory {

// How the icon picture is cut: square cells numbered row by row from the top left.
struct AtlasGrid {
    int cell = 32;  // pixels
    int columns = 4;
    int rows = 38;
    int cells() const { return columns * rows; }
};

inline constexpr const char* kIconsPath = "game/items/icons.png";

// Resource: the item icon picture and its grid; an item's icon is the cell its `icon` names.
struct ItemIcons {
    engine::Handle<engine::Image> image;  // null in an app without an asset server
    AtlasGrid grid;
};

// The definition of an item the server named, or null when it lies beyond the item table (a
// server with newer data). The first time each such item is met a warning is logged.
const shared::items::ItemDef* known_item(const shared::items::ItemDb& db, std::uint16_t item);
// The icon cell of an item, or none when the item is unknown or its cell lies beyond the atlas
// (warned once per item, as above).
std::optional<int> icon_cell(const shared::items::ItemDb& db, std::uint16_t item, const AtlasGrid& grid = {});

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
