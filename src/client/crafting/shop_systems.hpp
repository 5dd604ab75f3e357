// The shop window's systems, in the order ShopUiPlugin chains them in Update, and the drop
// observer the window's panel carries.
#pragma once

#include "client/actors/npc.hpp"
#include "client/common/bag_drag.hpp"
#include "client/common/inventory.hpp"
#include "client/common/item_icons.hpp"
#include "client/common/panel_io.hpp"
#include "client/common/pending.hpp"
#include "client/common/sfx.hpp"
#include "client/crafting/shop_ui.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/window.hpp"
#include "engine/time.hpp"
#include "engine/ui/pointer.hpp"
#include "engine/ui/ui.hpp"
#include "net/link.hpp"
#include "shared/protocol/items.hpp"

namespace client::shop_ui {

using Pressed = engine::Changed<engine::ui::Interaction>;
using ShopSenders = panel_io::Senders<shared::items::ShopAction>;
using panel_io::SfxWriter;

// A buy, sell or repair on its way; any item notice answers it.
struct ShopWait {};
using ShopPending = pending::Pending<ShopWait>;

// The grid's row pitch (a 76-pixel slot and the 12-pixel gap); a wheel line scrolls half of it.
inline constexpr float kRowPitch = 88;
inline constexpr float kDoublePressSecs = 0.35f;
inline constexpr float kBotEverySecs = 1.5f;

// The open shop's limits, written only when they differ from the current ones.
void track_limits(engine::Res<npc::OpenShop> shop, engine::Query<const shared::workers::ShopStock> stocks,
                  engine::Query<const shared::townsfolk::ShopLedger> ledgers, engine::Res<shared::items::ItemDb> db,
                  engine::Res<shared::balance::Balance> balance, engine::ResMut<ShopLimits> limits);

struct WindowState {
    bool wide = false;
};
// Throws the window away and builds it again when the shop, the inventory, the pick, the limits,
// the item icons' arrival, the window's width class or the wait for an answer changed.
void rebuild_window(engine::Local<WindowState> state, engine::Res<npc::OpenShop> shop,
                    engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                    engine::Res<shared::lang::Lang> lang, engine::OptRes<inventory::ItemIcons> icons,
                    engine::Res<ui_paint::UiArt> art, engine::Res<engine::Assets<engine::Image>> images,
                    engine::OptResMut<engine::ui::FontFiles> font_files, engine::OptRes<engine::ui::UiFonts> fonts,
                    engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                    engine::OptRes<engine::ui::UiScale> scale, engine::Res<ShopLimits> limits,
                    engine::ResMut<ShopPick> pick, engine::ResMut<ShopScroll> scroll,
                    engine::Query<engine::Entity, engine::With<ShopWindow>> roots, engine::Res<ShopPending> wait,
                    engine::Commands commands, SfxWriter sfx);

struct LastClick {
    bool set = false;
    std::uint16_t item = 0;
    float at = 0;
};
void press_buttons(engine::Local<LastClick> last, engine::Query<const ShopButton, const engine::ui::Interaction, Pressed> buttons,
                   engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::Res<engine::Time> time, engine::Res<shared::items::ItemDb> db,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<ShopLimits> limits,
                   engine::ResMut<npc::OpenShop> shop, engine::ResMut<ShopPick> pick, ShopSenders senders,
                   engine::ResMut<ShopPending> wait, SfxWriter sfx);

// Observer on the window's panel: a bag stack dropped on it is picked for sale, whole.
void drop_to_sell(engine::Trigger<engine::ui::DragDrop> trigger, engine::Res<inventory_ui::Dragging> dragging,
                  engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                  engine::ResMut<ShopPick> pick, SfxWriter sfx);

void hover_slots(engine::Query<const SlotFrame, const engine::ui::Interaction, ui_kit::IconImage, engine::ui::UiImage, Pressed> slots,
                 engine::Res<ShopPick> pick, engine::Res<ui_paint::UiArt> art, SfxWriter sfx);

void scroll_grid(engine::MessageReader<engine::MouseWheel> wheels,
                 engine::Query<engine::ui::ScrollPosition, const engine::ui::RelativeCursorPosition, engine::With<ShopGrid>> grids,
                 engine::ResMut<ShopScroll> scroll);

struct BotState {
    std::uint8_t step = 0;
    float timer = 0;
};
// TOVEL_BOT=shop: with a shop open, sells one of bag slot 0, then buys one of the first item the
// shop sells, 1.5 s of open-shop time apart.
void bot_trade(engine::Local<BotState> state, engine::Res<npc::OpenShop> shop, engine::Res<engine::Time> time,
               engine::Res<shared::items::ItemDb> db, ShopSenders senders);

}  // namespace client::shop_ui
