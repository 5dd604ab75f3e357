// The shop's numbers: quotes for selling and buying, the limits derived from the shop definition,
// its stock and the keeper's books, and the texts of the keeper's wants.
#include "client/crafting/shop_ui.hpp"

#include <algorithm>
#include <cmath>

#include "shared/saturate.hpp"

namespace client::shop_ui {

namespace {

using shared::clamp_u32;
using shared::mul_wide;
using shared::items::ItemDef;

// The wanted count within 1..most; 0 asks for 1.
std::uint32_t clamp_count(std::uint32_t wanted, std::uint32_t most) {
    // Raising most to at least 1 keeps the bounds in order, which std::clamp requires. Wanting 7
    // of at most 5 gives 5; a most of 0 gives 1.
    return wanted == 0 ? 1 : std::clamp(wanted, 1u, std::max(most, 1u));
}

// Two kinds of sale: an item the shop still takes goes at the limit's own price, unit by unit;
// anything else goes by value in batches.
std::optional<Quote> sell_quote(std::uint8_t slot, std::uint32_t wanted, const shared::items::Inventory& inventory,
                                const shared::items::ItemDb& db, const ShopLimits& limits) {
    if (slot >= inventory.bag.size() || !inventory.bag[slot] || limits.knock) return std::nullopt;
    const shared::items::ItemStack& stack = *inventory.bag[slot];
    const ItemDef* def = db.def(stack.item);
    if (!def || stack.count == 0) return std::nullopt;
    Quote q;
    q.item = stack.item;
    // With 6 still taken at 4 gold each and a stack of 10, wanting 20 gives a count of 6 and a
    // total of 24.
    if (const Limit* limit = limits.find(stack.item); limit && limit->buys > 0) {
        q.least = q.step = 1;
        q.most = std::min(limit->buys, stack.count);
        q.count = clamp_count(wanted, q.most);
        q.total = clamp_u32(mul_wide(q.count, limit->pays));
        q.ok = q.total != 0;
        return q;
    }
    // By value, at a third of it, in batches that pay at least 1 gold each.
    const std::uint32_t batch = def->sell_batch();
    // A stack smaller than the batch becomes its own batch. The result is at least 1, since empty
    // stacks were turned away above, so the remainder below cannot divide by zero.
    q.least = q.step = std::min(stack.count, std::max(batch, 1u));
    q.most = stack.count;
    // The whole stack may go even when it is no multiple of the batch. With a stack of 10 and a
    // batch of 3, wanting 10 gives 10, wanting 8 gives 6 and wanting 0 gives 3.
    if (wanted >= stack.count) {
        q.count = stack.count;
    } else {
        const std::uint32_t at_least = std::max(wanted, q.least);
        q.count = at_least - at_least % q.least;
    }
    const std::uint64_t worth = mul_wide(q.count, def->value);
    q.total = clamp_u32(worth / 3);
    // A worth of 3 is the least whose third, rounded down, still pays 1 gold.
    q.ok = worth > 2;
    return q;
}

std::optional<Quote> buy_quote(std::uint16_t item, std::uint32_t wanted, const shared::items::Inventory& inventory,
                               const shared::items::ItemDb& db, const ShopLimits& limits) {
    const ItemDef* def = db.def(item);
    if (!def) return std::nullopt;
    // An item without an entry in the limits sells at its plain price with no stock limit.
    std::uint32_t price = def->price();
    std::uint32_t left = kUnlimited;
    if (const Limit* limit = limits.find(item)) {
        price = limit->price;
        left = limit->left;
    }
    Quote q;
    q.item = item;
    // This is a bag with no slots at all, not one whose slots are free. The quote keeps its count
    // of 1, so the total is the price of one.
    if (inventory.bag.empty()) {
        q.total = price;
        q.blocked = price == 0 ? Blocked::NotForSale : Blocked::BagFull;
        return q;
    }
    const std::uint32_t stack_size = std::max(def->stack, 1u);
    // A price of 0 is a wanted item the keeper does not sell: nothing is affordable.
    const std::uint32_t affordable = price == 0 ? 0 : std::min(inventory.gold / price, stack_size);
    std::uint64_t room = 0;
    // With a stack size of 20, a free slot and a slot holding 15 of the item make room for 25. A
    // slot holding more than a full stack adds 0 instead of wrapping.
    for (const shared::items::Slot& slot : inventory.bag) {
        if (!slot) room += stack_size;
        else if (slot->item == item) room += stack_size > slot->count ? stack_size - slot->count : 0;
    }
    const std::uint32_t room32 = clamp_u32(room);
    // At least 1 even when nothing can be bought, so the window still has a price to show and the
    // checks below have a count to fail on. With 5 gold and a price of 12, the quote is 1 for 12,
    // blocked by NoGold.
    q.most = std::max(1u, std::min({left, room32, affordable}));
    q.count = clamp_count(wanted, q.most);
    q.total = clamp_u32(mul_wide(q.count, price));
    if (price == 0) q.blocked = Blocked::NotForSale;
    else if (left < q.count) q.blocked = Blocked::SoldOut;
    else if (room32 < q.count) q.blocked = Blocked::BagFull;
    else if (inventory.gold < mul_wide(q.count, price)) q.blocked = Blocked::NoGold;
    q.ok = q.blocked == Blocked::None;
    return q;
}

std::uint32_t listed(const std::vector<std::pair<std::string, std::uint32_t>>* list, std::string_view key) {
    return list ? shared::items::listed_count(*list, key) : 0;
}

}  // namespace

std::optional<Quote> quote(const ShopPick& pick, std::uint32_t wanted, const shared::items::Inventory& inventory,
                           const shared::items::ItemDb& db, const ShopLimits& limits) {
    if (const auto* sell = std::get_if<ShopPick::Sell>(&pick.picked))
        return sell_quote(sell->slot, wanted, inventory, db, limits);
    if (const auto* buy = std::get_if<ShopPick::Buy>(&pick.picked)) return buy_quote(buy->item, wanted, inventory, db, limits);
    return std::nullopt;
}

ShopLimits build_limits(std::string_view shop_key, bool knock, const shared::workers::ShopStock* stock,
                        const shared::townsfolk::ShopLedger* ledger, const shared::items::ItemDb& db,
                        const shared::balance::TownBalance& town) {
    ShopLimits out;
    auto found = db.shops.find(std::string(shop_key));
    // Returns before knock is copied, so an unknown shop yields plain defaults.
    if (found == db.shops.end()) return out;
    const shared::workers::ShopDef& shop = found->second;
    out.knock = knock;
    const auto* counts = stock ? &stock->stock : nullptr;
    auto night = [&](std::uint32_t price) { return shared::ceil_u32(static_cast<float>(price) * town.knock_markup); };

    // Left is read first because the price depends on it. For the buy-back, 3 left of 10 gives 6 <
    // 10, so the shop takes 7; with 5 left it takes none.
    for (const shared::workers::StockDef& line : shop.stock) {
        const auto item = db.index_of(line.item);
        if (!item) continue;
        Limit limit;
        limit.left = listed(counts, line.item);
        limit.price = shared::townsfolk::stock_price(shop, line, limit.left, town.price_last);
        if (knock) limit.price = night(limit.price);
        // A shop without a keeper buys its own stock back while it is under half full.
        if (!shop.keeper && mul_wide(limit.left, 2) < line.max) limit.buys = line.max - limit.left;
        limit.pays = db.items[*item].value;
        out.limits[*item] = limit;
    }
    // Goods sold without a stock line need an entry at night, or buy_quote would fall back to the
    // price without the markup. The keeper's wants are skipped, as sell_quote refuses sales to a
    // woken keeper.
    if (knock) {
        for (const std::string& key : shop.sells) {
            const auto item = db.index_of(key);
            if (!item) continue;
            out.limits[*item] = Limit{night(db.items[*item].price()), kUnlimited, 0, 0};
        }
        return out;
    }
    if (!shop.keeper || !ledger) return out;
    for (const shared::ItemAmount& want : shop.keeper->wants) {
        for (const std::uint16_t item : db.resolve(want.first)) {
            const ItemDef& def = db.items[item];
            // An item that already has a stock line keeps its price and count left; only buys and
            // pays are replaced below.
            auto [at, added] = out.limits.try_emplace(item);
            Limit& limit = at->second;
            // A wanted item the shop only sells keeps its plain price; one it does not sell at
            // all gets price 0 and none left, which quotes no purchase.
            if (added && std::ranges::find(shop.sells, def.key) != shop.sells.end()) limit = {def.price(), kUnlimited, 0, 0};
            // Must come after the assignment above, which sets both fields to 0. The figures
            // depend on the item and not on the want, so an item named by two wants gets the same
            // result twice.
            limit.buys = shared::townsfolk::keeper_buy_limit(shop, *ledger, db, item, listed(counts, def.key), town);
            limit.pays = shared::townsfolk::scaled_price(def.value, town);
        }
    }
    return out;
}

std::optional<std::string> spec_name(std::string_view spec, const shared::items::ItemDb& db,
                                     const shared::lang::Lang& lang) {
    const auto first = db.resolve_first(spec);
    if (!first) return std::nullopt;
    return std::string(lang.get(shared::items::name_key(db.items[*first].key)));
}

std::optional<std::string> want_line(const shared::ItemAmount& want, const ShopLimits& limits,
                                     const shared::items::ItemDb& db, const shared::lang::Lang& lang) {
    std::optional<std::string> name = spec_name(want.first, db, lang);
    if (!name) return std::nullopt;
    // For a group this is the largest limit of any one item, not the sum: limits of 4 and 7 show
    // 7.
    std::uint32_t most = 0;
    for (const std::uint16_t item : db.resolve(want.first))
        if (const Limit* limit = limits.find(item)) most = std::max(most, limit->buys);
    if (most == 0) return std::nullopt;
    // The name of the group's first item is wrapped in the "any" text, and the result then fills
    // the item place of the line below.
    if (want.first.find(':') != std::string::npos) name = lang.format("shop.want_any", {{"item", *name}});
    return lang.format("shop.want", {{"item", *name}, {"count", most}});
}

void pick_bag_slot(ShopPick& pick, std::uint8_t slot, const inventory::LocalInventory& inventory,
                   const shared::items::ItemDb& db) {
    const ShopPick sell{ShopPick::Sell{slot}, 0};
    // Quoted with empty limits, so neither wants nor a woken keeper count yet. A stack of 10 with
    // a batch of 3 is picked with a count of 3, and the shop's real limits clamp that when the
    // pick is quoted again.
    const std::optional<Quote> q = quote(sell, 0, inventory.inventory, db, ShopLimits{});
    if (!q) return;
    pick = ShopPick{ShopPick::Sell{slot}, q->least};
}

}  // namespace client::shop_ui
