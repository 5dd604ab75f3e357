#include "client/inventory/inventory_plugin.hpp"

#include <mutex>
#include <unordered_set>

#include "engine/log.hpp"

namespace client::inventory {

namespace {

// Items already warned about: a server ahead of the client's data would otherwise fill the log
// every frame.
bool first_warning(std::uint32_t key) {
    static std::mutex mutex;
    static std::unordered_set<std::uint32_t> seen;
    std::lock_guard lock(mutex);
    return seen.insert(key).second;
}

}  // namespace

const shared::items::ItemDef* known_item(const shared::items::ItemDb& db, std::uint16_t item) {
    const shared::items::ItemDef* def = db.def(item);
    if (!def && first_warning(item))
        engine::log::warn("client::inventory", "item {} from the server is not in the item table ({} items); shown as empty",
                          item, db.items.size());
    return def;
}

std::optional<int> icon_cell(const shared::items::ItemDb& db, std::uint16_t item, const AtlasGrid& grid) {
    const shared::items::ItemDef* def = known_item(db, item);
    if (!def) return std::nullopt;
    if (def->icon >= static_cast<std::uint64_t>(grid.cells())) {
        if (first_warning(0x10000u + item))
            engine::log::warn("client::inventory", "item {} names icon cell {}, beyond the {} cells of {}", def->key,
                              def->icon, grid.cells(), kIconsPath);
        return std::nullopt;
    }
    return static_cast<int>(def->icon);
}

void load_icons(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                engine::Commands commands) {
    ItemIcons icons;
    // Kept on the CPU as well: the loot glow reads each icon's colours.
    if (server && images) icons.image = server->load_image(*images, kIconsPath, std::nullopt, true);
    commands.insert_resource(icons);
}

void receive_snapshots(
    engine::Query<net::MessageReceiver<shared::items::InventorySnapshot>, engine::With<net::ClientMarker>> receivers,
    engine::ResMut<LocalInventory> inventory) {
    auto receiver = receivers.single();
    if (!receiver) return;
    std::vector<shared::items::InventorySnapshot> snapshots = (*receiver)->take();
    if (snapshots.empty()) return;
    inventory->inventory = std::move(snapshots.back().inventory);
}

void InventoryPlugin::build(engine::App& app) const {
    app.init_resource<LocalInventory>();
    app.add_systems(engine::Schedule::Startup, engine::systems(load_icons));
    app.add_systems(engine::Schedule::Update, engine::systems(receive_snapshots));
}

}  // namespace client::inventory
