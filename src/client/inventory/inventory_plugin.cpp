/*
 * Publishes the icon atlas handle at start-up, then drains the inventory messages into
 * LocalInventory each Update.
 */
#include "client/inventory/inventory_plugin.hpp"

#include <utility>
#include <vector>

namespace client::inventory {

void load_icons(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                engine::Commands commands) {
    ItemIcons icons;
    // Kept on the CPU as well: the loot glow reads each icon's colours.
    if (server && images) icons.image = server->load_image(*images, kIconsPath, std::nullopt, true);
    // Inserted even without an asset server or image store; the handle then keeps its default, but
    // systems requiring ItemIcons still find it.
    commands.insert_resource(icons);
}

void receive_snapshots(
    engine::Query<net::MessageReceiver<shared::items::InventorySnapshot>, engine::With<net::ClientMarker>> receivers,
    engine::ResMut<LocalInventory> inventory) {
    auto receiver = receivers.single();
    if (!receiver) return;
    std::vector<shared::items::InventorySnapshot> snapshots = (*receiver)->take();
    if (snapshots.empty()) return;
    // back() relies on the empty check above. This is also the first mutable access, so frames
    // without a snapshot leave the resource unmarked.
    inventory->inventory = std::move(snapshots.back().inventory);
}

void InventoryPlugin::build(engine::App& app) const {
    app.init_resource<LocalInventory>();
    app.add_systems(engine::Schedule::Startup, engine::systems(load_icons));
    app.add_systems(engine::Schedule::Update, engine::systems(receive_snapshots));
}

}  // namespace client::inventory
