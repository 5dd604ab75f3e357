#include "client/crafting/forge_ui.hpp"

#include "client/inventory/inventory_plugin.hpp"

#include <algorithm>
#include <variant>

namespace client::forge_ui {

bool lay_item(Forge& forge, LaidSource source, std::uint8_t slot, const inventory::LocalInventory& inventory,
              const shared::items::ItemDb& db) {
    const shared::items::Inventory& inv = inventory.inventory;
    const shared::items::Slot* held = nullptr;
    if (source == LaidSource::Bag && slot < inv.bag.size()) held = &inv.bag[slot];
    if (source == LaidSource::Equipment && slot < inv.equipment.size()) held = &inv.equipment[slot];
    if (!held || !*held) return false;
    const std::uint16_t item = (*held)->item;
    const shared::items::ItemDef* def = inventory::known_item(db, item);
    if (!def) return false;

    const bool piece = std::holds_alternative<shared::items::Tool>(def->kind) ||
                       std::holds_alternative<shared::items::Armor>(def->kind);
    const bool only_materials = std::ranges::all_of(forge.laid, [](const LaidItem& l) { return l.source == LaidSource::Material; });
    const bool already = std::ranges::any_of(forge.laid, [&](const LaidItem& l) {
        return l.source == LaidSource::Material && l.item == item;
    });
    // Decided before anything is touched: a lay that fails leaves the player's choices alone.
    if (!piece && only_materials && !already && forge.laid.size() >= kMaxMaterials) return false;

    forge.choice = 0;
    forge.amount = 1;
    forge.catalysts = 0;
    forge.confirm = false;
    forge.job = 1;
    if (piece) {
        forge.laid = {LaidItem{source, slot, item}};
    } else if (!only_materials) {
        forge.laid = {LaidItem{LaidSource::Material, 0, item}};
    } else if (!already) {
        forge.laid.push_back(LaidItem{LaidSource::Material, 0, item});
    }
    return true;
}

std::vector<std::string> item_names(const shared::lang::Lang& lang, const shared::items::ItemDb& db,
                                    const std::vector<std::uint16_t>& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const std::uint16_t item : items) {
        const shared::items::ItemDef* def = inventory::known_item(db, item);
        names.emplace_back(lang.get(def ? shared::items::name_key(def->key) : std::string("item.unknown.name")));
    }
    return names;
}

}  // namespace client::forge_ui
