// The quick bar's plugin: three slots after the HUD's hotbar, used with the keys 5, 6 and 7 or by a
// click; each holds an item key (not a bag position), kept per character and saved with the
// settings. A bag potion or food dropped on a slot fills it; a right click empties it.
//
// QuickbarPlugin builds the slots in PostStartup (the hotbar row exists by then) and runs
// dev_fill, use_slots and refresh_slots chained in Update; the drop and the clearing are
// observers on each slot button.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "client/actors/loot.hpp"
#include "client/actors/player.hpp"
#include "client/common/combat_hud.hpp"
#include "client/common/sfx.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "client/inventory/quickbar.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/app.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/pointer.hpp"
#include "engine/ui/ui.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/session.hpp"

namespace client::quickbar {

struct QuickSlot {  // on each slot button
    std::uint64_t slot = 0;
};
struct QuickIcon {
    std::uint64_t slot = 0;
};
struct QuickCount {
    std::uint64_t slot = 0;
};

// The slots TOVEL_QUICK asks for: up to three comma-separated keys, trimmed; an empty part is an
// empty slot, and anything after a third comma is ignored.
QuickSlotRow parse_quick(std::string_view value);

// The first bag slot holding a stack of the item, from slot 0 up.
std::optional<std::size_t> first_bag_slot(const shared::items::Inventory& inventory, std::uint16_t item);

using LocalNames = engine::Query<const shared::PlayerName, engine::With<player::LocalPlayer>>;

// PostStartup: the three slots under the one hotbar row (none without exactly one row).
void spawn_slots(engine::Query<engine::Entity, engine::With<combat_ui::HotbarRow>> rows, engine::Res<ui_paint::UiArt> art,
                 engine::Commands commands);

// Update, first: fills the local character's slots from TOVEL_QUICK once its name is known.
void dev_fill(engine::Local<bool> done, LocalNames names, engine::ResMut<QuickSlots> slots);

// Update: uses the slots pressed (buttons, keys 5 to 7 unless a text field has the keyboard, the
// developer quick-use script): the first bag stack of the slot's item is used, or the log says
// none is left.
void use_slots(engine::Local<bool> bot_done, engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
               engine::OptRes<engine::InterfaceFocus> focus,
               engine::Query<const QuickSlot, const engine::ui::Interaction, engine::Changed<engine::ui::Interaction>> buttons,
               LocalNames names, engine::Res<QuickSlots> slots, engine::Res<inventory::LocalInventory> inventory,
               engine::Res<shared::items::ItemDb> db, engine::Res<shared::lang::Lang> lang, engine::Res<engine::Time> time,
               engine::Query<net::MessageSender<shared::items::InventoryAction>, engine::With<net::ClientMarker>> senders,
               engine::MessageWriter<loot::LogMessage> log, engine::MessageWriter<audio::Sfx> sfx);

// Update, last: each slot's icon (dimmed when the bag holds none) and the bag's count of it.
struct Shown {
    std::optional<std::string> name;
    QuickSlotRow keys;
    bool operator==(const Shown&) const = default;
};
void refresh_slots(engine::Local<std::optional<Shown>> cache, LocalNames names, engine::Res<QuickSlots> slots,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                   engine::OptRes<inventory::ItemIcons> icons,
                   engine::Query<const QuickIcon, engine::ui::UiImage, ui_kit::IconImage, engine::ui::Visibility> icon_nodes,
                   engine::Query<const QuickCount, engine::ui::Text, engine::ui::TextColour> counts);

// Observers on each slot button.
void drop_on_slot(engine::Trigger<engine::ui::DragDrop> trigger, engine::Query<const QuickSlot> buttons,
                  engine::Res<inventory_ui::Dragging> dragging, LocalNames names, engine::ResMut<QuickSlots> slots,
                  engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                  engine::Res<shared::lang::Lang> lang, engine::MessageWriter<loot::LogMessage> log,
                  engine::MessageWriter<audio::Sfx> sfx);
void clear_slot(engine::Trigger<engine::ui::Click> trigger, engine::Query<const QuickSlot> buttons, LocalNames names,
                engine::ResMut<QuickSlots> slots, engine::MessageWriter<audio::Sfx> sfx);

struct QuickbarPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::quickbar
