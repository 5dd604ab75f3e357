// The shop window's plugin and its input: the limits each frame, button presses (a double press
// or Shift buys at once), dropping a bag stack to sell it, the grid's hover and wheel, and the
// developer bot.
#include <algorithm>

#include "client/actors/player_input.hpp"
#include "client/crafting/shop_systems.hpp"
#include "shared/env.hpp"

namespace client::shop_ui {

namespace {

namespace ui = engine::ui;

using panel_io::play;
using panel_io::send;

// Up to five of an item at once, never more than a stack.
std::uint32_t quick_count(const shared::items::ItemDb& db, std::uint16_t item) {
    // An item the table does not know counts as a stack of 1, and so does a stack size of 0. A
    // stack of 20 gives 5, a stack of 3 gives 3.
    const shared::items::ItemDef* def = db.def(item);
    return std::min(std::max(def ? def->stack : 1u, 1u), 5u);
}

}  // namespace

// Builds the limits from nothing on each run, so with no shop open the result is an empty
// ShopLimits and the last shop's prices do not linger.
void track_limits(engine::Res<npc::OpenShop> shop, engine::Query<const shared::workers::ShopStock> stocks,
                  engine::Query<const shared::townsfolk::ShopLedger> ledgers, engine::Res<shared::items::ItemDb> db,
                  engine::Res<shared::balance::Balance> balance, engine::ResMut<ShopLimits> limits) {
    ShopLimits fresh;
    if (const auto& open = shop->shop) {
        const shared::workers::ShopStock* stock = nullptr;
        // The first entry with the shop's key wins. With no match the pointer stays null, which
        // build_limits reads as a stock count of 0 for each line.
        for (const auto& s : stocks)
            if (!stock && s.shop == open->shop) stock = &s;
        const shared::townsfolk::ShopLedger* ledger = nullptr;
        for (const auto& l : ledgers)
            if (!ledger && l.shop == open->shop) ledger = &l;
        fresh = build_limits(open->shop, open->knock, stock, ledger, *db, balance->townsfolk);
    }
    limits.set_if_neq(std::move(fresh));  // an unchanged shop rebuilds nothing
}

// The query yields buttons whose Interaction changed, so holding one down does not repeat it. Shop
// and pick are read again for each button, because an earlier one in the same loop may have closed
// the shop or moved the pick.
void press_buttons(engine::Local<LastClick> last, engine::Query<const ShopButton, const ui::Interaction, Pressed> buttons,
                   engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::Res<engine::Time> time, engine::Res<shared::items::ItemDb> db,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<ShopLimits> limits,
                   engine::ResMut<npc::OpenShop> shop, engine::ResMut<ShopPick> pick, ShopSenders senders,
                   engine::ResMut<ShopPending> wait, SfxWriter sfx) {
    using shared::items::ShopAction;
    // Every purchase, sale and repair waits for the answer to the one before.
    const float now = static_cast<float>(time->elapsed_secs());
    // Returns whether the request went out; the callers play ui.click only then.
    auto request = [&](ShopAction action) { return pending::send(wait, senders, std::move(action), time->elapsed_secs()); };
    const bool shift = keys && player::keys_free(focus ? &*focus : nullptr) &&
                       (keys->pressed(engine::KeyCode::ShiftLeft) || keys->pressed(engine::KeyCode::ShiftRight));
    for (auto [button, interaction] : buttons) {
        if (interaction != ui::Interaction::Pressed || !shop.read().shop) continue;
        const std::string key = shop.read().shop->shop;
        // The count buttons work from this clamped quote, not from the raw pick count: with 50
        // wanted and 12 possible, Fewer goes to 11, not 49.
        const std::optional<Quote> q = quote(pick.read(), pick.read().count, inventory->inventory, *db, *limits);
        const ShopButton::Slot* slot = std::get_if<ShopButton::Slot>(&button.action);
        if (slot) {
            // Items are compared, not grid slots. Each press restarts the clock, so presses at
            // 10.0, 10.3 and 10.6 s ask for two purchases, if the first has been answered by then.
            const bool twice = last->set && last->item == slot->item && now - last->at < kDoublePressSecs;
            *last = LastClick{true, slot->item, now};
            // Pressing the slot that is already picked keeps the count set with the count buttons;
            // any other slot starts again at 1.
            if (pick.read().picked != decltype(ShopPick::picked){ShopPick::Buy{slot->item, slot->index}})
                *pick = ShopPick{ShopPick::Buy{slot->item, slot->index}, 1};
            // The picked count plays no part here: Shift asks for quick_count on the first press,
            // a double press without Shift for 1. A single plain press stops at the && and sends
            // nothing.
            const bool bought = (twice || shift) &&
                                request(ShopAction{ShopAction::Buy{key, slot->item, shift ? quick_count(*db, slot->item) : 1u}});
            play(sfx, bought ? "ui.click" : "ui.press");  // not connected: only the pick happened
            continue;
        }
        // Slot has no branch below because it was handled above.
        std::visit(
            [&](const auto& b) {
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<B, ShopButton::Fewer>) {
                    if (!q) return;
                    // The comparison keeps the unsigned subtraction from wrapping. Selling a stack
                    // of 10 in batches of 4, Fewer takes 10 to 6, which the next quote rounds down
                    // to 4; at 4 it stays at 4.
                    pick->count = std::max(q->least, q->count > q->step ? q->count - q->step : 0u);
                    play(sfx, "ui.press");
                } else if constexpr (std::is_same_v<B, ShopButton::More>) {
                    if (!q) return;
                    // Added in 64 bits so that a count near the 32-bit limit cannot wrap before it
                    // is capped. In the same stack of 10, 8 plus 4 becomes 10.
                    pick->count = std::min<std::uint64_t>(q->most, std::uint64_t{q->count} + q->step);
                    play(sfx, "ui.press");
                } else if constexpr (std::is_same_v<B, ShopButton::Most>) {
                    if (!q) return;
                    pick->count = q->most;
                    play(sfx, "ui.press");
                } else if constexpr (std::is_same_v<B, ShopButton::Confirm>) {
                    // An impossible trade sends nothing and makes no sound. A sale names the bag
                    // slot, a purchase the item.
                    if (!q || !q->ok) return;
                    ShopAction action;
                    if (const auto* sell = std::get_if<ShopPick::Sell>(&pick.read().picked))
                        action = ShopAction{ShopAction::Sell{key, sell->slot, q->count}};
                    else action = ShopAction{ShopAction::Buy{key, q->item, q->count}};
                    if (request(std::move(action))) play(sfx, "ui.click");
                } else if constexpr (std::is_same_v<B, ShopButton::Repair>) {
                    // Needs no quote, so it works with nothing picked.
                    if (request(ShopAction{ShopAction::Repair{key}})) play(sfx, "ui.click");
                } else if constexpr (std::is_same_v<B, ShopButton::Close>) {
                    // Later buttons in this loop then fail the open-shop check, and the next
                    // track_limits run empties the limits.
                    shop->shop.reset();
                }
            },
            button.action);
    }
}

void drop_to_sell(engine::Trigger<ui::DragDrop>, engine::Res<inventory_ui::Dragging> dragging,
                  engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                  engine::ResMut<ShopPick> pick, SfxWriter sfx) {
    const auto& drag = dragging->drag;
    if (!drag || !drag->moved || drag->source != inventory_ui::SlotSource::Bag) return;
    const ShopPick sell{ShopPick::Sell{drag->index}, 0};
    // Empty limits make this a plain sale by value, whose most is the whole stack. The shop's real
    // limits apply when the pick is quoted again: a dropped stack of 12 becomes 5 if the shop
    // takes only 5.
    const std::optional<Quote> q = quote(sell, 0, inventory->inventory, *db, ShopLimits{});
    if (!q) return;  // nothing there to sell: no pick, no sound
    *pick = ShopPick{ShopPick::Sell{drag->index}, q->most};
    play(sfx, "ui.drop_slot");
}

void hover_slots(engine::Query<const SlotFrame, const ui::Interaction, ui_kit::IconImage, ui::UiImage, Pressed> slots,
                 engine::Res<ShopPick> pick, engine::Res<ui_paint::UiArt> art, SfxWriter sfx) {
    const auto* bought = std::get_if<ShopPick::Buy>(&pick->picked);
    for (auto [frame, interaction, icon, image] : slots) {
        bool lit = interaction != ui::Interaction::None;
        if (interaction == ui::Interaction::Hovered) play(sfx, "ui.hover");
        // A picked slot stays lit after the pointer leaves it. The index must match too, or both
        // slots of an item that is sold and stocked would light up.
        if (!lit) lit = bought && bought->item == frame.item && bought->slot == frame.index;
        const auto wanted = art->at(lit ? 8 : 7);
        if (icon.read().image == wanted) continue;
        icon->image = wanted;
        image->texture = {};  // the UI kit binds the new picture before the frame is drawn
    }
}

void scroll_grid(engine::MessageReader<engine::MouseWheel> wheels,
                 engine::Query<ui::ScrollPosition, const ui::RelativeCursorPosition, engine::With<ShopGrid>> grids,
                 engine::ResMut<ShopScroll> scroll) {
    float delta = 0;
    // Wheel movement is negated, so a positive y lowers the offset: one line up is 44 pixels less.
    // Pixel units are used unscaled.
    for (const engine::MouseWheel& w : wheels.read())
        delta -= w.unit == engine::ScrollUnit::Line ? w.y * kRowPitch * 0.5f : w.y;
    auto grid = grids.single();
    if (!grid || delta == 0) return;
    auto& [position, cursor] = *grid;
    if (!cursor.over) return;
    // Stops at the top: an offset of 30 less 44 gives 0, not -14.
    const float offset = std::max(0.0f, position.read().y + delta);
    // The node is lost when the window is rebuilt, so the offset goes into the resource as well.
    position->y = offset;
    scroll->offset = offset;
}

void bot_trade(engine::Local<BotState> state, engine::Res<npc::OpenShop> shop, engine::Res<engine::Time> time,
               engine::Res<shared::items::ItemDb> db, ShopSenders senders) {
    using shared::items::ShopAction;
    if (shared::dev_env_var("TOVEL_BOT") != "shop") return;
    if (!shop->shop || !senders.single()) return;
    // Time counts only while a shop is open and a sender exists; closing the shop pauses the timer
    // without resetting it.
    state->timer += time->delta_secs();
    if (state->timer < kBotEverySecs) return;
    state->timer = 0;
    const std::string& key = shop->shop->shop;
    if (state->step == 0) {
        // The step advances only when the send succeeds, so a failed one is tried again 1.5 s
        // later. At step 2 no branch matches and the bot is done.
        if (send(senders, ShopAction{ShopAction::Sell{key, 0, 1}})) ++state->step;
    } else if (state->step == 1) {
        auto def = db->shops.find(key);
        if (def == db->shops.end() || def->second.sells.empty()) return;
        const auto item = db->index_of(def->second.sells.front());
        if (item && send(senders, ShopAction{ShopAction::Buy{key, *item, 1}})) ++state->step;
    }
}

void ShopUiPlugin::build(engine::App& app) const {
    app.init_resource<ShopScroll>().init_resource<ShopPick>().init_resource<ShopLimits>();
    pending::add<ShopWait, shared::items::ItemNotice>(app);
    // The order matters: hover_slots runs after press_buttons and so sees a pick made in the same
    // frame, while rebuild_window has already run and sees it in the next one.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(track_limits, rebuild_window, press_buttons, hover_slots, scroll_grid, bot_trade).chain());
}

}  // namespace client::shop_ui
