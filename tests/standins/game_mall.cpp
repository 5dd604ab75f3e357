// The game stand-in's item mall: each player's gems, mall bag and history (kept by name); Refresh,
// Buy (a request number seen before is answered without charging again), Use of a bag page,
// Move between mall-bag slots, and History.
#include <map>
#include <set>

#include "game_parts.hpp"
#include "shared/env.hpp"
#include "shared/protocol/mall.hpp"

namespace standins::game {

namespace {

using shared::mall::MallAction;
using shared::mall::MallNotice;

// The first history entry in `account` repeats this amount, so change the two together or the
// history will no longer add up to the balance.
constexpr std::uint64_t kStartingGems = 1000;

struct MallAccount {
    shared::mall::MallBag bag{kStartingGems, shared::items::SlotList(shared::mall::kMallBagSlots), false};
    std::vector<shared::mall::MallHistoryEntry> history;
    std::set<std::uint64_t> requests;  // purchases already charged
};

struct MallAccounts {
    std::map<std::string, MallAccount> by_name;
};

// Creates the account on the first mall action under a name, with one top-up entry to explain the
// starting gems. Map references survive later insertions, so the result stays usable for the whole
// action.
MallAccount& account(Session& s) {
    const auto* name = s.world.get<shared::PlayerName>(s.player);
    auto& accounts = s.world.resource_mut<MallAccounts>().by_name;
    auto [it, fresh] = accounts.try_emplace(name ? name->name : std::string());
    if (fresh) it->second.history.push_back({static_cast<std::int64_t>(shared::unix_time()), 1000, "topup", std::nullopt});
    return it->second;
}

void buy(Session& s, MallAccount& a, const MallAction::Buy& m) {
    // Inserting fails for a number already in the set. Nothing is charged or noted, but `act`
    // still sends the bag, so the client sees the current balance.
    if (!a.requests.insert(m.request).second) return;  // a repeat of a purchase already made
    const auto& db = s.world.resource<shared::items::ItemDb>();
    if (m.product >= db.mall.size() || !db.mall[m.product].on_sale) return s.reply(MallNotice{MallNotice::OffSale{}});
    const auto& product = db.mall[m.product];
    const auto item = db.index_of(product.item);
    if (!item) return s.reply(MallNotice{MallNotice::OffSale{}});
    if (a.bag.cash < product.price) return s.reply(MallNotice{MallNotice::NotEnough{}});
    auto free = std::ranges::find_if(a.bag.slots, [](const auto& slot) { return !slot.has_value(); });
    if (free == a.bag.slots.end()) return s.reply(MallNotice{MallNotice::Full{}});
    // Price and free slot have both been checked by now, so gems are taken only when the item can
    // be placed.
    a.bag.cash -= product.price;
    *free = shared::items::ItemStack{*item, product.count, 0, 0, 0};
    // The price is made signed before it is negated, so a purchase of 300 is recorded as -300
    // rather than a huge unsigned number.
    a.history.push_back({static_cast<std::int64_t>(shared::unix_time()), -static_cast<std::int64_t>(product.price),
                         "mall_buy", product.key});
    s.reply(MallNotice{MallNotice::Bought{m.product}});
}

void use(Session& s, MallAccount& a, Player& p, std::uint8_t slot) {
    const auto& db = s.world.resource<shared::items::ItemDb>();
    if (slot >= a.bag.slots.size() || !a.bag.slots[slot]) return s.reply(MallNotice{MallNotice::Failed{}});
    const auto* def = db.def(a.bag.slots[slot]->item);
    if (!def || !std::holds_alternative<shared::items::BagPage>(def->kind)) return s.reply(MallNotice{MallNotice::Failed{}});
    // Rounds up to whole pages of 24 slots: 24 slots count as 1 page and 30 as 2, which then grow
    // to 48 and 72. The limit is tested before the page item is used up.
    const std::size_t pages = (p.inventory.bag.size() + 23) / 24;
    if (pages >= shared::mall::kMaxBagPages) return s.reply(MallNotice{MallNotice::AtLimit{}});
    if (--a.bag.slots[slot]->count == 0) a.bag.slots[slot].reset();
    p.inventory.bag.resize((pages + 1) * 24);
    s.reply(MallNotice{MallNotice::BagGrew{static_cast<std::uint8_t>(pages + 1)}});
    s.reply(shared::items::InventorySnapshot{p.inventory});
}

void act(Session& s, const MallAction& action) {
    Player* p = s.player_state();
    if (!p) return;
    MallAccount& a = account(s);
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, MallAction::Buy>) buy(s, a, m);
            else if constexpr (std::is_same_v<M, MallAction::Use>) use(s, a, *p, m.slot);
            else if constexpr (std::is_same_v<M, MallAction::Move>) {
                // Either slot may be empty, so this also moves an item. Equal stacks are swapped,
                // not merged. Numbers out of range change nothing.
                if (m.from < a.bag.slots.size() && m.to < a.bag.slots.size()) std::swap(a.bag.slots[m.from], a.bag.slots[m.to]);
            }
        },
        action.value);
    // Every action but History ends with the full bag, even after a refusal, which puts the
    // client's copy right. That reply is also the whole answer to a refresh. History goes out
    // newest first.
    if (std::holds_alternative<MallAction::History>(action.value))
        s.reply(shared::mall::MallHistory{{a.history.rbegin(), a.history.rend()}});
    else
        s.reply(a.bag);
}

}  // namespace

void add_mall(engine::App& app) {
    // `account` fetches this resource on every action, so it must exist before the handler runs.
    app.world().init_resource<MallAccounts>();
    answer(app, act);
}

}  // namespace standins::game
