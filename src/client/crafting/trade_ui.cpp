// The trade's traffic with the server: what arrives (invitation, state, closing reason), T to ask
// the nearest player, the hint beside one, the buttons' edits and the developer trade bot.
#include "client/common/play_end.hpp"
#include "client/crafting/trade_ui.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "client/actors/player_input.hpp"
#include "client/crafting/trade_systems.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"

namespace client::trade_ui {

namespace {

namespace ui = engine::ui;
using shared::trade::TradeClosed;
using shared::trade::TradeEdit;

using panel_io::play;
using panel_io::send;

// Indexed by the numeric value of TradeClosed, so the order must follow that enum; receive falls
// back to entry 1 for a value past the end.
constexpr std::array<std::string_view, 8> kClosedKeys = {
    "trade.end.completed", "trade.end.cancelled", "trade.end.declined",
    "trade.end.too_far",   "trade.end.bag_full",  "trade.end.busy",
    "trade.end.mall_guest", "trade.end.mall_failed"};

// Copies the query into plain values, so nearest_partner needs no entity queries. A player without
// a name component gets an empty name.
std::vector<Partner> partners(Candidates& candidates) {
    std::vector<Partner> out;
    for (auto [e, pos, name] : candidates) out.push_back({e, pos, name ? name->name : std::string()});
    return out;
}

// Empty unless there is exactly one local player; ask, show_hint and the bot then do nothing.
std::optional<shared::Position> local_position(Locals& locals) {
    auto p = locals.single();
    if (!p) return std::nullopt;
    return *p;
}

}  // namespace

// Compares squared distances, which order the same way and need no root: offsets of 3 and 4 give
// 25. A player exactly at the range counts, and of two equally near the first in the list stays.
std::optional<Partner> nearest_partner(shared::Position origin, const std::vector<Partner>& candidates) {
    std::optional<Partner> best;
    double best_d2 = std::numeric_limits<double>::infinity();
    constexpr double kReach2 = double{kTradeRange} * kTradeRange;
    for (const Partner& p : candidates) {
        const double dx = double{p.position.x} - origin.x, dy = double{p.position.y} - origin.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= kReach2 && d2 < best_d2) {
            best = p;
            best_d2 = d2;
        }
    }
    return best;
}

// The sum is made in 64 bits so that it can't wrap, then held between 0 and the gold in the bag:
// 30 with a step of -50 gives 0, and 80 with a step of 50 and 100 in the bag gives 100.
std::uint32_t gold_after_step(std::uint32_t offered, std::int32_t step, std::uint32_t in_bag) {
    const std::int64_t sum = std::int64_t{offered} + step;
    if (sum < 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(sum, in_bag));
}

// Turns a button into the edit to send without changing the trade. Button kinds not named in the
// chain end in the last branch and cancel.
TradeEdit edit_for(const TradeButton& button, const Trade& trade, std::uint32_t gold_in_bag) {
    return std::visit(
        [&](const auto& b) -> TradeEdit {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, TradeButton::Accept>) return {TradeEdit::Accept{}};
            else if constexpr (std::is_same_v<B, TradeButton::Decline>) return {TradeEdit::Cancel{}};
            else if constexpr (std::is_same_v<B, TradeButton::Add>) return {TradeEdit::Add{b.slot}};
            else if constexpr (std::is_same_v<B, TradeButton::Remove>) return {TradeEdit::Remove{b.slot}};
            else if constexpr (std::is_same_v<B, TradeButton::Gold>) {
                // Steps start from the gold last asked for, if that is still unanswered, so quick
                // presses add up: with 0 on the table, two presses of 10 ask for 10 and then 20,
                // not 10 twice.
                const std::uint32_t offered = trade.asked_gold ? *trade.asked_gold : trade.state ? trade.state->mine.gold : 0;
                return {TradeEdit::Gold{gold_after_step(offered, b.step, gold_in_bag)}};
            } else if constexpr (std::is_same_v<B, TradeButton::Ready>) return {TradeEdit::Ready{true}};
            else return {TradeEdit::Cancel{}};
        },
        button.action);
}

// Invitations, then states, then closings: if a state and a closing are both waiting, the closing
// is applied last and the trade ends up empty.
void receive(Receivers<shared::trade::TradeInvite> invites, Receivers<shared::trade::TradeState> states,
             Receivers<shared::trade::TradeClosed> closes, engine::Res<shared::lang::Lang> lang, engine::ResMut<Trade> trade,
             engine::MessageWriter<loot::LogMessage> log, SfxWriter sfx) {
    if (auto r = invites.single())
        for (shared::trade::TradeInvite& m : (*r)->take()) {
            play(sfx, "ui.window_open");
            trade->invite = std::move(m.from);
        }
    if (auto r = states.single())
        for (shared::trade::TradeState& m : (*r)->take()) {
            // Read before the trade is replaced below, which would lose it. If 20 was asked for
            // and a state with 10 arrives, the 20 is kept until a state with 20 comes. The
            // replacement also clears the invitation.
            std::optional<std::uint32_t> asked = trade->asked_gold;
            if (asked && m.mine.gold == *asked) asked.reset();  // the last gold asked for is in
            *trade = Trade{std::nullopt, std::move(m), asked};
        }
    if (auto r = closes.single())
        for (const TradeClosed reason : (*r)->take()) {
            *trade = Trade{};  // the gold asked for goes with it
            const bool done = reason == TradeClosed::Completed;
            const auto index = static_cast<std::size_t>(reason);
            // The bounds check keeps an unexpected reason from reading past the table; it is then
            // reported as a cancelled trade.
            const std::string_view key = index < kClosedKeys.size() ? kClosedKeys[index] : kClosedKeys[1];
            engine::log::info("client::trade_ui", "{}", lang->get(key));
            log.write(loot::LogMessage{std::string(lang->get(key)),
                                       done ? engine::Srgba::rgb(1.0f, 0.85f, 0.35f) : engine::Srgba::rgb(1.0f, 0.5f, 0.4f)});
            play(sfx, done ? "item.coins" : "ui.error");
        }
}

void ask(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
         engine::Res<Trade> trade, Locals locals, Candidates candidates, Senders<shared::trade::TradeRequest> senders,
         SfxWriter sfx) {
    if (!keys || !keys->just_pressed(engine::KeyCode::KeyT) || !player::keys_free(focus ? &*focus : nullptr)) return;
    if (trade->state) return;
    const auto origin = local_position(locals);
    // Without a position or a sender the search for a partner would be wasted, so both are checked
    // first.
    if (!origin || !senders.single()) return;
    const auto partner = nearest_partner(*origin, partners(candidates));
    if (!partner) return;
    if (send(senders, shared::trade::TradeRequest{net::to_wire(partner->entity)})) play(sfx, "ui.click");
}

void show_hint(engine::Res<Trade> trade, engine::Res<shared::lang::Lang> lang, Locals locals, Candidates candidates,
               engine::OptResMut<ui_kit::ActionHints> hints) {
    if (!hints || trade->invite || trade->state) return;
    const auto origin = local_position(locals);
    if (!origin) return;
    // The same search as in ask, so the name in the hint is the player that T would ask.
    if (const auto partner = nearest_partner(*origin, partners(candidates)))
        hints->push(lang->format("trade.hint", {{"name", partner->name}}));
}

// The query yields only buttons whose interaction has changed, so holding one down sends a single
// edit, not one per frame.
void press_buttons(engine::Query<const TradeButton, const ui::Interaction, engine::Opt<ui::BackgroundColour>,
                                 engine::Changed<ui::Interaction>> buttons,
                   engine::ResMut<Trade> trade, engine::Res<inventory::LocalInventory> inventory,
                   Senders<shared::trade::TradeEdit> senders, engine::ResMut<TradePending> wait,
                   engine::ResMut<GoldPending> gold_wait, engine::Res<engine::Time> time, SfxWriter sfx) {
    // A gold edit the server never answered counts no longer.
    if (trade.read().asked_gold && !gold_wait.read().waiting()) trade->asked_gold.reset();
    const double now = time->elapsed_secs();
    for (auto [button, interaction, background] : buttons) {
        if (background)
            background->colour = interaction == ui::Interaction::Hovered ? ui::Colour::srgb(0.48f, 0.34f, 0.20f)
                                                                         : ui::Colour::srgb(0.36f, 0.25f, 0.16f);
        if (interaction != ui::Interaction::Pressed) continue;
        // Worked out inside the loop, so a second gold button handled in the same run already
        // starts from the amount the first one asked for.
        const TradeEdit edit = edit_for(button, trade.read(), inventory->inventory.gold);
        bool sent = false;
        // Only these two go through the pending marker. Cancelling and declining are sent directly
        // and so stay possible while an answer is awaited.
        if (std::holds_alternative<TradeButton::Ready>(button.action) || std::holds_alternative<TradeButton::Accept>(button.action)) {
            sent = pending::send(wait, senders, edit, now);  // one at a time, shown waiting
        } else if (const auto* gold = std::get_if<TradeEdit::Gold>(&edit.value)) {
            sent = send(senders, edit);
            // The amount is remembered only if it was really sent. The wait starts anew with each
            // edit, so an earlier edit's time can't give up on a later one.
            if (sent) {
                trade->asked_gold = gold->amount;
                *gold_wait = GoldPending{now, std::nullopt};
            }
        } else {
            sent = send(senders, edit);
        }
        // The click only when the edit is on its way.
        if (sent) play(sfx, "ui.click");
    }
}

// Takes at most one step per turn of the timer and then returns, so the next step is chosen from
// the trade as it stands by then.
void bot(engine::Local<BotState> state, engine::Res<engine::Time> time, engine::Res<Trade> trade,
         engine::Res<inventory::LocalInventory> inventory, engine::Res<mall::LocalMallBag> mall, Locals locals,
         Candidates candidates, Senders<shared::trade::TradeRequest> requests, Senders<shared::trade::TradeEdit> edits) {
    const auto script = shared::dev_env_var("TOVEL_BOT");
    if (script != "trade" && script != "trade:mall") return;
    state->timer += time->delta_secs();
    if (state->timer < kBotEverySecs) return;
    state->timer = 0;
    if (!requests.single() || !edits.single()) return;
    // An invitation goes before asking someone else; accepting it doesn't use up one of the
    // requests.
    if (trade->invite && !trade->state) {
        send(edits, TradeEdit{TradeEdit::Accept{}});
        return;
    }
    if (!trade->state) {
        if (state->requests >= kBotRequests) return;
        const auto origin = local_position(locals);
        if (!origin) return;
        const auto partner = nearest_partner(*origin, partners(candidates));
        if (!partner) return;
        const bool first = state->requests == 0;
        ++state->requests;
        // Converting a double too large for the integer type is undefined in C++, so the time is
        // capped before the cast below.
        const double secs = std::min(time->elapsed_secs(), double{std::numeric_limits<std::uint32_t>::max()});
        // The first try is sent at once, later ones only in an even second. A try at 13.4 seconds
        // sends nothing, yet it has already been counted.
        if (first || static_cast<std::uint32_t>(secs) % 2 == 0)
            send(requests, shared::trade::TradeRequest{net::to_wire(partner->entity)});
        return;
    }
    const shared::trade::TradeState& open = *trade->state;
    using shared::items::SlotRef;
    if (script == "trade:mall") {
        // The slot travels as one byte, so the search stops at 256 places; a larger index would
        // wrap to a wrong slot.
        for (std::size_t i = 0; i < mall->slots.size() && i < 256; ++i)
            if (mall->slots[i]) {
                if (open.mine.items.empty()) return void(send(edits, TradeEdit{TradeEdit::Add{SlotRef{SlotRef::MallBag{static_cast<std::uint8_t>(i)}}}}));
                break;
            }
    } else {
        const auto& bag = inventory->inventory.bag;
        for (std::size_t i = 0; i < bag.size() && i < 256; ++i)
            if (bag[i]) {
                // Only the first filled place is looked at. If the offer already holds something
                // the search ends there, and the turn goes on to the gold and then to readying.
                if (open.mine.items.empty()) return void(send(edits, TradeEdit{TradeEdit::Add{SlotRef{SlotRef::Bag{static_cast<std::uint8_t>(i)}}}}));
                break;
            }
        if (open.mine.gold == 0 && inventory->inventory.gold != 0) return void(send(edits, TradeEdit{TradeEdit::Gold{1}}));
    }
    if (!open.mine_ready) send(edits, TradeEdit{TradeEdit::Ready{true}});
}

void watch_bag_pointer(engine::Query<const TradeColumn, const ui::RelativeCursorPosition> columns,
                       engine::ResMut<BagPointer> pointer) {
    // Column 0 is the bag. The resource is written only when the answer differs, so a resting
    // cursor doesn't mark it as changed.
    bool over = false;
    for (auto [column, cursor] : columns) over = over || (column.index == 0 && cursor.over);
    pointer.set_if_neq(BagPointer{over});
}

void scroll_columns(engine::MessageReader<engine::MouseWheel> wheels,
                    engine::Query<const TradeColumn, ui::ScrollPosition, const ui::ComputedNode,
                                  const ui::RelativeCursorPosition> columns,
                    engine::ResMut<TradeScroll> scroll) {
    // Adds up the wheel events of this run, turning lines into pixels. The sign is reversed
    // because a positive wheel value means scrolling up, towards a smaller offset.
    float delta = 0;
    for (const engine::MouseWheel& w : wheels.read())
        delta -= w.unit == engine::ScrollUnit::Line ? w.y * kWheelLinePixels : w.y;
    if (delta == 0) return;
    for (auto [column, position, computed, cursor] : columns) {
        if (!cursor.over || column.index >= scroll.read().offsets.size()) continue;
        // From the offset in force (the layout keeps it within the rows), so a wheel turned
        // past the end comes straight back.
        const float offset = std::max(0.0f, computed.scroll + delta);
        // Written in two places: the position moves the column that exists now, and TradeScroll
        // keeps the offset apart from the column's entity.
        position->y = offset;
        scroll->offsets[column.index] = offset;
    }
}

void TradeUiPlugin::build(engine::App& app) const {
    app.init_resource<Trade>().init_resource<TradeScroll>().init_resource<BagPointer>();
    play_end::reset_on_end<Trade>(app);  // the server's trade went with the session
    // The ready or accept wait is registered with the two messages that answer it. The gold wait
    // has none, so receive compares the amounts itself.
    pending::add<TradeWait, shared::trade::TradeState, TradeClosed>(app);
    pending::add<GoldWait>(app);
    // The order matters: messages are taken in first so that the later systems see this frame's
    // trade, and the bag pointer is updated before the windows that read it are rebuilt.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(receive, ask, show_hint, watch_bag_pointer, rebuild_windows, press_buttons, bot, scroll_columns).chain());
}

}  // namespace client::trade_ui
