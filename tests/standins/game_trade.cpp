// The game stand-in's player trade, with its own player as the partner: a request to it opens a
// trade at once with its first bag stack on offer; it gets ready when the player does, and the
// exchange happens on Accept once both are ready. A request to anyone else is declined.
#include <algorithm>

#include "game_parts.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using shared::items::SlotRef;
using shared::trade::OfferItem;
using shared::trade::TradeClosed;
using shared::trade::TradeEdit;
using shared::trade::TradeState;

TradeState state_of(const OpenTrade& t) {
    return {std::string(kCompanionName), t.mine, t.theirs, t.mine_ready, t.theirs_ready};
}

Companion* companion_state(engine::World& w) {
    engine::Entity e = companion(w);
    if (!w.alive(e)) return nullptr;
    auto c = w.get_mut<Companion>(e);
    return c ? &*c : nullptr;
}

void request(Session& s, const shared::trade::TradeRequest& m) {
    Player* p = s.player_state();
    if (!p) return;
    if (p->trade) return s.reply(TradeClosed::Busy);
    Companion* partner = net::from_wire(m.target) == companion(s.world) ? companion_state(s.world) : nullptr;
    if (!partner) return s.reply(TradeClosed::Declined);
    OpenTrade trade;
    for (std::size_t i = 0; i < partner->inventory.bag.size() && trade.theirs.items.empty(); ++i)
        if (const auto& slot = partner->inventory.bag[i])
            trade.theirs.items.push_back({SlotRef{SlotRef::Bag{static_cast<std::uint8_t>(i)}}, *slot});
    p->trade = trade;
    s.reply(state_of(trade));
}

// Each side's offered items leave its bag and go into the other's; false, with nothing changed,
// when a bag has no room or an offer no longer matches its slot.
bool exchange(shared::items::Inventory& a, const shared::trade::Offer& from_a, shared::items::Inventory& b,
              const shared::trade::Offer& from_b, const shared::items::ItemDb& db) {
    shared::items::Inventory new_a = a, new_b = b;
    auto take = [](shared::items::Inventory& inv, const shared::trade::Offer& offer) {
        for (const OfferItem& item : offer.items) {
            const auto* bag = std::get_if<SlotRef::Bag>(&item.slot.value);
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
    if (!take(new_a, from_a) || !take(new_b, from_b) || !give(new_a, from_b) || !give(new_b, from_a)) return false;
    a = std::move(new_a);
    b = std::move(new_b);
    return true;
}

void edit(Session& s, const TradeEdit& m) {
    Player* p = s.player_state();
    if (!p || !p->trade) return;
    OpenTrade& t = *p->trade;
    auto close = [&](TradeClosed how) {
        p->trade.reset();
        s.reply(how);
    };
    if (std::holds_alternative<TradeEdit::Cancel>(m.value)) return close(TradeClosed::Cancelled);
    if (std::holds_alternative<TradeEdit::Accept>(m.value)) {
        if (!t.mine_ready || !t.theirs_ready) return;
        Companion* partner = companion_state(s.world);
        if (!partner) return close(TradeClosed::Cancelled);
        if (!exchange(p->inventory, t.mine, partner->inventory, t.theirs, s.world.resource<shared::items::ItemDb>()))
            return close(TradeClosed::BagFull);
        s.reply(shared::items::InventorySnapshot{p->inventory});
        return close(TradeClosed::Completed);
    }
    if (const auto* ready = std::get_if<TradeEdit::Ready>(&m.value)) {
        t.mine_ready = t.theirs_ready = ready->ready;  // its partner follows the player's lead
    } else {
        t.mine_ready = t.theirs_ready = false;  // a changed offer asks both to look again
        if (const auto* gold = std::get_if<TradeEdit::Gold>(&m.value)) {
            t.mine.gold = std::min(gold->amount, p->inventory.gold);
        } else if (const auto* add = std::get_if<TradeEdit::Add>(&m.value)) {
            const auto* bag = std::get_if<SlotRef::Bag>(&add->slot.value);
            const bool offered = std::ranges::any_of(t.mine.items, [&](const OfferItem& i) { return i.slot == add->slot; });
            if (bag && bag->slot < p->inventory.bag.size() && p->inventory.bag[bag->slot] && !offered)
                t.mine.items.push_back({add->slot, *p->inventory.bag[bag->slot]});
        } else if (const auto* remove = std::get_if<TradeEdit::Remove>(&m.value)) {
            std::erase_if(t.mine.items, [&](const OfferItem& i) { return i.slot == remove->slot; });
        }
    }
    s.reply(state_of(t));
}

}  // namespace

void add_trade(engine::App& app) {
    answer(app, request);
    answer(app, edit);
}

}  // namespace standins::game
