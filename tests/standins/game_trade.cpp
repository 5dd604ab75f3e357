// The game stand-in's player trade. Asking the stand-in's own player makes it invite back (or
// decline, by the control line); once accepted it offers its first bag stack and gets ready when
// the player does. Asking another player within 96 units invites them; both see every change,
// and the exchange happens when both are ready. The protocol's Accept answers an invitation,
// Cancel declines one or ends a trade.
//
// Control lines: "trade decline on|off" (the stand-in's own player declines), "trade close ID
// REASON" (ends that client's trade with a reason: completed, cancelled, declined, too_far,
// bag_full, busy, mall_guest or mall_failed).
#include <algorithm>
#include <array>
#include <cmath>

#include "game_parts.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using shared::items::SlotRef;
using shared::trade::OfferItem;
using shared::trade::TradeClosed;
using shared::trade::TradeEdit;
using shared::trade::TradeState;

inline constexpr float kTradeRange = 96;

struct TradeControls {
    bool companion_declines = false;
};

// trade_line casts the position in this list to TradeClosed, so the order must follow the
// enumerator values: "too_far" at position 3 becomes the value 3.
constexpr std::array<std::string_view, 8> kReasons = {"completed", "cancelled", "declined",   "too_far",
                                                      "bag_full",  "busy",      "mall_guest", "mall_failed"};

Player* player_at(engine::World& w, engine::Entity e) {
    if (!e || !w.alive(e)) return nullptr;
    auto p = w.get_mut<Player>(e);
    return p ? &*p : nullptr;
}

Companion* companion_state(engine::World& w) {
    engine::Entity e = companion(w);
    if (!w.alive(e)) return nullptr;
    auto c = w.get_mut<Companion>(e);
    return c ? &*c : nullptr;
}

std::string name_of(engine::World& w, engine::Entity e) {
    if (!e) return std::string(kCompanionName);
    const auto* name = w.get<shared::PlayerName>(e);
    return name ? name->name : std::string();
}

// Sends each side of the trade `who` has open its own view.
void show(engine::World& w, engine::Entity who) {
    Player* p = player_at(w, who);
    if (!p || !p->trade) return;
    const OpenTrade& t = *p->trade;
    send(w, p->link, TradeState{name_of(w, t.partner), t.mine, t.theirs, t.mine_ready, t.theirs_ready});
    // The partner's view is built from its own record, not by turning this one round, so edit has
    // to bring both records up to date before it calls show.
    if (Player* q = player_at(w, t.partner); q && q->trade)
        send(w, q->link, TradeState{name_of(w, who), q->trade->mine, q->trade->theirs, q->trade->mine_ready,
                                    q->trade->theirs_ready});
}

// Ends the trade of `who` with `how`, and its partner's with `partner_how`.
void close(engine::World& w, engine::Entity who, TradeClosed how, TradeClosed partner_how) {
    Player* p = player_at(w, who);
    if (!p) return;
    // The partner is found through the trade, so its side ends before p->trade is reset below.
    // Without an open trade `who` still gets the message, which lets the control line send a
    // reason to a player who is not trading.
    if (p->trade)
        if (Player* q = player_at(w, p->trade->partner)) {
            q->trade.reset();
            send(w, q->link, partner_how);
        }
    p->trade.reset();
    send(w, p->link, how);
}

void request(Session& s, const shared::trade::TradeRequest& m) {
    Player* p = s.player_state();
    if (!p) return;
    if (p->trade) return s.reply(TradeClosed::Busy);
    const engine::Entity target = net::from_wire(m.target);
    if (target == companion(s.world) && companion_state(s.world)) {
        if (s.world.resource<TradeControls>().companion_declines) return s.reply(TradeClosed::Declined);
        p->invited_by = engine::Entity();
        return s.reply(shared::trade::TradeInvite{std::string(kCompanionName)});
    }
    Player* q = target == s.player ? nullptr : player_at(s.world, target);
    if (!q) return s.reply(TradeClosed::Declined);
    if (q->trade) return s.reply(TradeClosed::Busy);
    const auto* from = s.world.get<shared::Position>(s.player);
    const auto* to = s.world.get<shared::Position>(target);
    if (!from || !to || std::hypot(from->x - to->x, from->y - to->y) > kTradeRange) return s.reply(TradeClosed::TooFar);
    q->invited_by = s.player;
    send(s.world, q->link, shared::trade::TradeInvite{name_of(s.world, s.player)});
}

// Each side's offered items leave its bag and go into the other's; false, with nothing changed,
// when a bag has no room or an offer no longer matches its slot.
bool exchange(shared::items::Inventory& a, const shared::trade::Offer& from_a, shared::items::Inventory& b,
              const shared::trade::Offer& from_b, const shared::items::ItemDb& db) {
    // The work is done on copies that are assigned back after the last step has succeeded, so a
    // failure part way leaves both real inventories as they were.
    shared::items::Inventory new_a = a, new_b = b;
    auto take = [](shared::items::Inventory& inv, const shared::trade::Offer& offer) {
        for (const OfferItem& item : offer.items) {
            const auto* bag = std::get_if<SlotRef::Bag>(&item.slot.value);
            // The offer holds the stack as it was when added, so a slot that has since been
            // emptied or changed no longer equals it and the exchange fails.
            if (!bag || bag->slot >= inv.bag.size() || inv.bag[bag->slot] != item.stack) return false;
            inv.bag[bag->slot].reset();
        }
        if (inv.gold < offer.gold) return false;
        inv.gold -= offer.gold;
        return true;
    };
    auto give = [&db](shared::items::Inventory& inv, const shared::trade::Offer& offer) {
        for (const OfferItem& item : offer.items)
            if (!add_to_bag(inv, item.stack, db)) return false;
        inv.gold += offer.gold;
        return true;
    };
    // Both sides give up their items before either receives, so the freed slots count as room: two
    // players with full bags can still swap one item each.
    if (!take(new_a, from_a) || !take(new_b, from_b) || !give(new_a, from_b) || !give(new_b, from_a)) return false;
    a = std::move(new_a);
    b = std::move(new_b);
    return true;
}

// Needs p.trade to be open. The other inventory is the partner's, or the companion's when the
// partner is the empty entity; a partner who has gone leaves neither, and the trade is cancelled.
void complete(Session& s, Player& p) {
    const auto& db = s.world.resource<shared::items::ItemDb>();
    OpenTrade& t = *p.trade;
    Player* q = player_at(s.world, t.partner);
    Companion* c = t.partner ? nullptr : companion_state(s.world);
    shared::items::Inventory* other = q ? &q->inventory : c ? &c->inventory : nullptr;
    if (!other) return close(s.world, s.player, TradeClosed::Cancelled, TradeClosed::Cancelled);
    if (!exchange(p.inventory, t.mine, *other, t.theirs, db))
        return close(s.world, s.player, TradeClosed::BagFull, TradeClosed::BagFull);
    s.reply(shared::items::InventorySnapshot{p.inventory});
    if (q) send(s.world, q->link, shared::items::InventorySnapshot{q->inventory});
    // close resets p.trade, which t refers to, so it comes last.
    close(s.world, s.player, TradeClosed::Completed, TradeClosed::Completed);
}

// Needs p.invited_by to hold a value, which edit checks before calling. The invitation is used up
// even when the trade then cannot open.
void open_trade(Session& s, Player& p) {
    const engine::Entity inviter = *p.invited_by;
    p.invited_by.reset();
    if (!inviter) {
        Companion* partner = companion_state(s.world);
        if (!partner) return s.reply(TradeClosed::Cancelled);
        OpenTrade trade;
        // The loop ends once one stack is offered: with slots 0 and 1 empty and slot 2 filled, it
        // takes slot 2 and stops.
        for (std::size_t i = 0; i < partner->inventory.bag.size() && trade.theirs.items.empty(); ++i)
            if (const auto& slot = partner->inventory.bag[i])
                trade.theirs.items.push_back({SlotRef{SlotRef::Bag{static_cast<std::uint8_t>(i)}}, *slot});
        p.trade = trade;
        return show(s.world, s.player);
    }
    Player* q = player_at(s.world, inviter);
    // The inviter may have left or begun another trade since asking.
    if (!q || q->trade) return s.reply(TradeClosed::Cancelled);
    p.trade = OpenTrade{inviter, {}, {}, false, false};
    q->trade = OpenTrade{s.player, {}, {}, false, false};
    show(s.world, s.player);
}

// Without an open trade, Accept and Cancel answer a pending invitation and other edits are
// dropped. With one, Cancel, Ready and Accept return early; the rest change the offer, after which
// both records are brought into step and shown.
void edit(Session& s, const TradeEdit& m) {
    constexpr const char* kKinds[] = {"TradeEdit.Ready", "TradeEdit.Add",    "TradeEdit.Remove",
                                      "TradeEdit.Gold",  "TradeEdit.Accept", "TradeEdit.Cancel"};
    count_asked(s.state, m.value, kKinds);
    Player* p = s.player_state();
    if (!p) return;
    if (!p->trade) {
        if (!p->invited_by) return;
        if (std::holds_alternative<TradeEdit::Accept>(m.value)) return open_trade(s, *p);
        if (std::holds_alternative<TradeEdit::Cancel>(m.value)) {
            if (Player* q = player_at(s.world, *p->invited_by)) send(s.world, q->link, TradeClosed::Declined);
            p->invited_by.reset();
            s.reply(TradeClosed::Cancelled);
        }
        return;
    }
    OpenTrade& t = *p->trade;
    Player* q = player_at(s.world, t.partner);
    if (std::holds_alternative<TradeEdit::Cancel>(m.value))
        return close(s.world, s.player, TradeClosed::Cancelled, TradeClosed::Cancelled);
    if (const auto* ready = std::get_if<TradeEdit::Ready>(&m.value)) {
        t.mine_ready = ready->ready;
        // Readiness is written to both records. If A readies first, B's theirs_ready turns true;
        // when B readies, B's own record has both flags set and the exchange runs from B's side.
        if (q) q->trade->theirs_ready = ready->ready;
        else t.theirs_ready = ready->ready;  // the stand-in's own player follows the player's lead
        if (t.mine_ready && t.theirs_ready) return complete(s, *p);
        return show(s.world, s.player);
    }
    if (std::holds_alternative<TradeEdit::Accept>(m.value)) return;  // nothing to accept in an open trade
    t.mine_ready = t.theirs_ready = false;  // a changed offer asks both to look again
    if (const auto* gold = std::get_if<TradeEdit::Gold>(&m.value)) {
        // Sets the amount rather than adding to it, capped at what the player holds: asking for
        // 500 while holding 120 offers 120.
        t.mine.gold = std::min(gold->amount, p->inventory.gold);
    } else if (const auto* add = std::get_if<TradeEdit::Add>(&m.value)) {
        const auto* bag = std::get_if<SlotRef::Bag>(&add->slot.value);
        // A slot may be offered once. A second entry would fail in exchange, which empties the
        // slot for the first and then finds no matching stack.
        const bool offered = std::ranges::any_of(t.mine.items, [&](const OfferItem& i) { return i.slot == add->slot; });
        if (bag && bag->slot < p->inventory.bag.size() && p->inventory.bag[bag->slot] && !offered)
            t.mine.items.push_back({add->slot, *p->inventory.bag[bag->slot]});
    } else if (const auto* remove = std::get_if<TradeEdit::Remove>(&m.value)) {
        std::erase_if(t.mine.items, [&](const OfferItem& i) { return i.slot == remove->slot; });
    }
    if (q) {
        // Copying the whole offer keeps the partner's record equal to this one whichever edit was
        // made.
        q->trade->theirs = t.mine;
        q->trade->mine_ready = q->trade->theirs_ready = false;
    }
    show(s.world, s.player);
}

base::Result<std::string> trade_line(engine::World& w, const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "decline" && (args[1] == "on" || args[1] == "off")) {
        w.resource_mut<TradeControls>().companion_declines = args[1] == "on";
        return "the stand-in's own player " + std::string(args[1] == "on" ? "declines" : "accepts") + " trades";
    }
    if (args.size() == 3 && args[0] == "close") {
        auto player = player_named(w, args[1]);
        if (!player) return base::error(player.error());
        auto reason = std::ranges::find(kReasons, args[2]);
        if (reason == kReasons.end()) return base::error("no trade closing reason " + args[2]);
        const auto how = static_cast<TradeClosed>(reason - kReasons.begin());
        // The named player gets the chosen reason; a partner is told Cancelled whatever that
        // reason is.
        close(w, *player, how, TradeClosed::Cancelled);
        return "closed with " + args[2];
    }
    return base::error("trade decline on|off, or trade close ID REASON");
}

}  // namespace

void add_trade(engine::App& app) {
    app.init_resource<TradeControls>();
    answer(app, request);
    answer(app, edit);
    control_line(app, "trade", trade_line);
}

}  // namespace standins::game
