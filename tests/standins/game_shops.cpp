// The game stand-in's answers for shops: buying, selling and repairing with the shared keeper
// rules, the shop's replicated stock and its keeper's books kept up to date, and a notice and
// the new inventory for every answer. A keeper woken in its bed (a knock at night) charges the
// night markup and buys nothing.
#include <algorithm>

#include "game_parts.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/items.hpp"
#include "shared/saturate.hpp"
#include "shared/townsfolk_rules.hpp"

namespace standins::game {
namespace {

using shared::items::ItemNotice;
using shared::items::ShopAction;
using shared::townsfolk::ShopLedger;
using shared::workers::ShopDef;
using shared::workers::ShopStock;

// The replicated stock and books of a shop, when the scene has them.
struct ShopState {
    // Either handle stays empty when no entity matches the shop, so callers test it before they
    // read or write through it.
    engine::Mut<ShopStock> stock;
    engine::Mut<ShopLedger> books;
};

// Scans every stock and every ledger for the key without stopping at a match, so if two carried
// the same key the last one found would win.
ShopState state_of(engine::World& w, const std::string& key) {
    ShopState s;
    for (auto stock : w.query<ShopStock>())
        if (stock.read().shop == key) s.stock = stock;
    for (auto books : w.query<ShopLedger>())
        if (books.read().shop == key) s.books = books;
    return s;
}

// Returns a reference to the count for the key, adding an entry of zero first if there is none.
// The reference points into the vector, so use it at once: a later insertion can move the
// elements.
std::uint32_t& count_in(std::vector<std::pair<std::string, std::uint32_t>>& list, const std::string& key) {
    for (auto& [k, n] : list)
        if (k == key) return n;
    return list.emplace_back(key, 0).second;
}

// Whether the townsfolk who keeps this shop is asleep, so that a visit is a knock at its door.
bool keeper_asleep(engine::World& w, const std::string& shop) {
    const auto& spawns = w.resource<shared::world::WorldMap>().townsfolk;
    const auto& defs = w.resource<shared::items::ItemDb>().townsfolk;
    for (const shared::townsfolk::Townsfolk& folk : w.query<const shared::townsfolk::Townsfolk>()) {
        // The index comes from the replicated component and is checked against the map's spawn
        // list before it is used there.
        if (folk.index >= spawns.size()) continue;
        auto def = defs.find(spawns[folk.index].id);
        // The first townsfolk found whose definition names this shop settles the answer.
        if (def != defs.end() && def->second.shop == shop) return folk.activity == shared::townsfolk::Activity::Sleep;
    }
    // A shop that no townsfolk in the world keeps counts as awake, so it trades at day prices.
    return false;
}

// Call this after the inventory has changed, since the snapshot is taken from it here. Refusals
// send their notice alone.
void answer_with(Session& s, Player& p, ItemNotice notice) {
    s.reply(std::move(notice));
    s.reply(shared::items::InventorySnapshot{p.inventory});
}

// Every check comes before the first change, so a refused purchase leaves the gold, bag, stock and
// purse as they were.
void buy(Session& s, Player& p, const ShopDef& def, const ShopAction::Buy& m) {
    const auto& db = s.world.resource<shared::items::ItemDb>();
    const shared::items::ItemDef* item = db.def(m.item);
    const bool listed = item && (std::ranges::find(def.sells, item->key) != def.sells.end() || def.stock_line(item->key));
    if (!listed || m.count == 0) return s.reply(ItemNotice{ItemNotice::SoldOut{}});
    ShopState shop = state_of(s.world, m.shop);
    std::uint32_t price = item->price();
    const auto& town = s.world.resource<shared::balance::Balance>().townsfolk;
    const bool knock = keeper_asleep(s.world, m.shop);
    const bool sold_freely = knock && std::ranges::find(def.sells, item->key) != def.sells.end();
    // A null line means the stock neither limits the sale, sets its price nor shrinks. That holds
    // for goods without a stock line and, during a knock, for anything in the sells list. Goods
    // with only a stock line stay limited at night too.
    const shared::workers::StockDef* line = sold_freely ? nullptr : def.stock_line(item->key);
    if (line) {
        // A stock line whose replicated stock is absent counts as zero left, which ends in
        // SoldOut.
        const std::uint32_t left = shop.stock ? shared::items::listed_count(shop.stock.read().stock, item->key) : 0;
        if (left < m.count) return s.reply(left == 0 ? ItemNotice{ItemNotice::SoldOut{}} : ItemNotice{ItemNotice::StockLimit{left}});
        // The price follows what is left before this purchase, and that one unit price covers the
        // whole count.
        price = shared::townsfolk::stock_price(def, *line, left, town.price_last);
    }
    // At night what it sells is not held back by its stock, but costs more.
    if (knock) price = shared::ceil_u32(static_cast<float>(price) * town.knock_markup);
    // The product needs 64 bits: 100000 items at 50000 make 5000000000, beyond a 32-bit count.
    // Once the gold check has passed, the total is no larger than the gold held, so the narrowing
    // casts below lose nothing.
    const std::uint64_t total = shared::mul_wide(m.count, price);
    if (p.inventory.gold < total) return s.reply(ItemNotice{ItemNotice::NoGold{}});
    // The goods go into a copy, so a full bag drops the copy and the player's own inventory is
    // untouched.
    shared::items::Inventory after = p.inventory;
    const shared::items::ItemStack stack{m.item, m.count, 0, 0, 0};
    if (!add_to_bag(after, stack, db)) return s.reply(ItemNotice{ItemNotice::BagFull{}});
    after.gold -= static_cast<std::uint32_t>(total);
    p.inventory = std::move(after);
    if (line && shop.stock) count_in(shop.stock->stock, item->key) -= m.count;
    if (def.keeper && shop.books) shop.books->purse = shared::clamp_u32(shop.books.read().purse + total);
    answer_with(s, p, ItemNotice{ItemNotice::Bought{stack, static_cast<std::uint32_t>(total)}});
}

// Settles the payment first and takes the items last. A bad slot, a zero count or more than the
// stack holds gets no answer at all.
void sell(Session& s, Player& p, const ShopDef& def, const ShopAction::Sell& m) {
    const auto& db = s.world.resource<shared::items::ItemDb>();
    const auto& town = s.world.resource<shared::balance::Balance>().townsfolk;
    if (m.slot >= p.inventory.bag.size() || !p.inventory.bag[m.slot] || m.count == 0) return;
    shared::items::ItemStack& held = *p.inventory.bag[m.slot];
    const shared::items::ItemDef* item = db.def(held.item);
    if (!item || m.count > held.count) return;
    if (keeper_asleep(s.world, m.shop)) return s.reply(ItemNotice{ItemNotice::ShopClosed{}});
    ShopState shop = state_of(s.world, m.shop);
    const shared::workers::StockDef* line = def.stock_line(item->key);
    const std::uint32_t shown = line && shop.stock ? shared::items::listed_count(shop.stock.read().stock, item->key) : 0;
    std::uint64_t paid = 0;
    if (def.keeper) {
        // Without books the keeper takes nothing, so a limit above zero also means shop.books can
        // be used below. At zero the sale still goes through, at the fallback price further down.
        const std::uint32_t takes =
            shop.books ? shared::townsfolk::keeper_buy_limit(def, shop.books.read(), db, held.item, shown, town) : 0;
        if (takes > 0) {
            if (m.count > takes) return s.reply(ItemNotice{ItemNotice::StockLimit{takes}});
            paid = shared::mul_wide(m.count, shared::townsfolk::scaled_price(item->value, town));
            // The purse stops at zero: a payment of 30 against a purse of 20 takes out 20.
            shop.books->purse -= static_cast<std::uint32_t>(std::min<std::uint64_t>(paid, shop.books.read().purse));
            for (const auto& want : def.keeper->wants)
                if (std::ranges::count(db.resolve(want.first), held.item) > 0) {
                    // Only the first want that covers the item is credited, so one sale is never
                    // counted under two wants.
                    count_in(shop.books->bought, want.first) += m.count;
                    break;
                }
            // Goods with a stock line go back on the shelf for buyers; others are recorded in the
            // keeper's books.
            if (line && shop.stock) count_in(shop.stock->stock, item->key) += m.count;
            else count_in(shop.books->stock, item->key) += m.count;
        }
    } else if (line && shop.stock && shared::mul_wide(shown, 2) < line->max) {
        // A plain shop buys its own line back at full value while under half full.
        if (m.count > line->max - shown) return s.reply(ItemNotice{ItemNotice::StockLimit{line->max - shown}});
        paid = shared::mul_wide(m.count, item->value);
        count_in(shop.stock->stock, item->key) += m.count;
    }
    // Zero marks that no branch above set a price. The division comes after the multiplication, so
    // two items worth 5 bring 10 / 3 = 3, not 1 each.
    if (paid == 0) paid = shared::mul_wide(m.count, item->value) / 3;  // anything else: a third of its value
    // Copied before the stack shrinks, because held refers to the bag slot that may be cleared
    // next.
    const shared::items::ItemStack sold{held.item, m.count, held.level, held.wear, held.uid};
    held.count -= m.count;
    if (held.count == 0) p.inventory.bag[m.slot].reset();
    p.inventory.gold = shared::clamp_u32(p.inventory.gold + paid);
    answer_with(s, p, ItemNotice{ItemNotice::Sold{sold, static_cast<std::uint32_t>(paid)}});
}

// One price covers worn equipment and bag alike, and it is paid in full or nothing is mended.
// Neither the keeper's sleep nor the shop's stock plays a part.
void repair(Session& s, Player& p) {
    const std::uint32_t cost = p.inventory.repair_cost(s.world.resource<shared::items::ItemDb>());
    if (p.inventory.gold < cost) return s.reply(ItemNotice{ItemNotice::NoGold{}});
    p.inventory.gold -= cost;
    for (auto& slot : p.inventory.equipment)
        if (slot) slot->wear = 0;
    for (auto& slot : p.inventory.bag)
        if (slot) slot->wear = 0;
    answer_with(s, p, ItemNotice{ItemNotice::Repaired{cost}});
}

void act(Session& s, const ShopAction& m) {
    constexpr const char* kKinds[] = {"ShopAction.Repair", "ShopAction.Buy", "ShopAction.Sell"};
    // Runs before the player and shop are looked up, so requests that are then dropped or refused
    // pass through it too.
    count_asked(s.state, m.value, kKinds);
    Player* p = s.player_state();
    if (!p) return;
    const auto& shops = s.world.resource<shared::items::ItemDb>().shops;
    // Each kind of action must have a shop field for this visit to compile. The explicit return
    // type hands back a reference into the message instead of a copy.
    const std::string& key = std::visit([](const auto& a) -> const std::string& { return a.shop; }, m.value);
    auto def = shops.find(key);
    if (def == shops.end()) return s.reply(ItemNotice{ItemNotice::ShopClosed{}});
    if (const auto* b = std::get_if<ShopAction::Buy>(&m.value)) buy(s, *p, def->second, *b);
    else if (const auto* sl = std::get_if<ShopAction::Sell>(&m.value)) sell(s, *p, def->second, *sl);
    else repair(s, *p);
}

}  // namespace

void add_shops(engine::App& app) { answer(app, act); }

}  // namespace standins::game
