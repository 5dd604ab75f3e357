// The checked item look-ups, each unknown item warned about once.
#include "client/common/item_icons.hpp"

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

}  // namespace client::inventory
