// The trade's systems, in the order TradeUiPlugin chains them in Update.
#pragma once

#include "client/actors/loot.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/item_icons.hpp"
#include "client/common/mall_state.hpp"
#include "client/common/panel_io.hpp"
#include "client/common/pending.hpp"
#include "client/common/sfx.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/scene/input.hpp"
#include "engine/time.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/pointer.hpp"
#include "net/entity_map.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/session.hpp"

namespace client::trade_ui {

template <class M>
using Receivers = engine::Query<net::MessageReceiver<M>, engine::With<net::ClientMarker>>;
template <class M>
using Senders = panel_io::Senders<M>;
using panel_io::SfxWriter;

// Ready or the invitation's Accept on its way; the next trade state or the trade's end answers.
struct TradeWait {};
using TradePending = pending::Pending<TradeWait>;
// A gold edit on its way: only its give-up time matters (a state with the gold asked ends it).
struct GoldWait {};
using GoldPending = pending::Pending<GoldWait>;
using Candidates = engine::Query<engine::Entity, const shared::Position, engine::Opt<const shared::PlayerName>,
                                 engine::With<shared::PlayerId>, engine::With<net::Interpolated>,
                                 engine::Without<player::LocalPlayer>>;
using Locals = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;

void receive(Receivers<shared::trade::TradeInvite> invites, Receivers<shared::trade::TradeState> states,
             Receivers<shared::trade::TradeClosed> closes, engine::Res<shared::lang::Lang> lang,
             engine::ResMut<Trade> trade, engine::MessageWriter<loot::LogMessage> log, SfxWriter sfx);

void ask(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
         engine::Res<Trade> trade, Locals locals, Candidates candidates, Senders<shared::trade::TradeRequest> senders,
         SfxWriter sfx);

void show_hint(engine::Res<Trade> trade, engine::Res<shared::lang::Lang> lang, Locals locals, Candidates candidates,
               engine::OptResMut<ui_kit::ActionHints> hints);

// Keeps BagPointer up to date from the bag column's cursor.
void watch_bag_pointer(engine::Query<const TradeColumn, const engine::ui::RelativeCursorPosition> columns,
                       engine::ResMut<BagPointer> pointer);

// The bag column's rows as last built, the kept empty places among them.
struct BagShown {
    std::vector<shared::items::SlotRef> rows;
    bool gaps = false;
};
void rebuild_windows(engine::Local<BagShown> shown, engine::Res<BagPointer> pointer, engine::Res<Trade> trade, engine::Res<inventory::LocalInventory> inventory,
                     engine::Res<mall::LocalMallBag> mall, engine::Res<shared::items::ItemDb> db,
                     engine::Res<shared::lang::Lang> lang, engine::OptRes<inventory::ItemIcons> icons,
                     engine::Res<ui_paint::UiArt> art, engine::ResMut<TradeScroll> scroll,
                     engine::Query<engine::Entity, engine::With<TradeWindow>> roots, engine::Res<TradePending> wait,
                     engine::Commands commands);

void press_buttons(engine::Query<const TradeButton, const engine::ui::Interaction, engine::Opt<engine::ui::BackgroundColour>,
                                 engine::Changed<engine::ui::Interaction>> buttons,
                   engine::ResMut<Trade> trade, engine::Res<inventory::LocalInventory> inventory,
                   Senders<shared::trade::TradeEdit> senders, engine::ResMut<TradePending> wait,
                   engine::ResMut<GoldPending> gold_wait, engine::Res<engine::Time> time, SfxWriter sfx);

// The wheel over a column of the trading window scrolls it, a row per line.
void scroll_columns(engine::MessageReader<engine::MouseWheel> wheels,
                    engine::Query<const TradeColumn, engine::ui::ScrollPosition, const engine::ui::ComputedNode,
                                  const engine::ui::RelativeCursorPosition> columns,
                    engine::ResMut<TradeScroll> scroll);

struct BotState {
    float timer = 0;
    std::uint32_t requests = 0;
};
// TOVEL_BOT=trade or trade:mall: asks the nearest player (three tries at most), accepts any
// invitation, offers its first bag item (or mall-bag item) and a gold piece, then readies.
void bot(engine::Local<BotState> state, engine::Res<engine::Time> time, engine::Res<Trade> trade,
         engine::Res<inventory::LocalInventory> inventory, engine::Res<mall::LocalMallBag> mall, Locals locals,
         Candidates candidates, Senders<shared::trade::TradeRequest> requests, Senders<shared::trade::TradeEdit> edits);

}  // namespace client::trade_ui
