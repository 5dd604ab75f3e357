/*
 * Works out how many goods a shop keeper will buy, what stock costs, and what a plan holds at a
 * given hour. The shop functions read the definition and ledger without changing them, so
 * recording a trade is left to the caller. The two day functions scan the plan and treat its hours
 * as a repeating day.
 */
#include "shared/townsfolk_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "shared/items.hpp"
#include "shared/saturate.hpp"

namespace shared::townsfolk {

namespace {

// Goods a keeper holds outside its stock lines, at most.
constexpr std::uint32_t kLooseGoodsCap = 200;

std::uint32_t sub_floor(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

std::uint32_t count_of(const std::vector<std::pair<std::string, std::uint32_t>>& list, const std::string& key) {
    for (const auto& [k, n] : list)
        if (k == key) return n;
    return 0;
}

// A key that orders floats totally: -NaN < -inf < ... < -0 < +0 < ... < +inf < NaN.
std::int32_t total_order_key(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    // For a negative float the mask is 0x7FFFFFFF, which flips all but the sign bit, so larger
    // magnitudes sort lower; -0 becomes -1, just under +0 at 0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Whether a spec stands for the item at `index`.
bool spec_covers(const items::ItemDb& items, std::string_view spec, std::uint16_t index) {
    for (std::uint16_t i : items.resolve(spec))
        if (i == index) return true;
    return false;
}

}  // namespace

std::uint32_t scaled_price(std::uint32_t value, const balance::TownBalance& town) {
    // At least 1, as keeper_buy_limit divides by this: value 3 at want_pay 0.1 rounds to 0 and
    // becomes 1.
    return std::max(1u, round_u32(static_cast<float>(value) * town.want_pay));
}

std::uint32_t keeper_buy_limit(const workers::ShopDef& shop, const ShopLedger& ledger, const items::ItemDb& items,
                               std::uint16_t item, std::uint32_t shown, const balance::TownBalance& town) {
    const items::ItemDef* def = items.def(item);
    if (!def) {
        std::fputs("item index out of range\n", stderr);
        std::abort();
    }
    const std::string& key = def->key;

    if (!shop.keeper) return 0;
    const auto& wants = shop.keeper->wants;
    auto want = std::find_if(wants.begin(), wants.end(),
                             [&](const ItemAmount& w) { return spec_covers(items, w.first, item); });
    if (want == wants.end()) return 0;
    // Purchases are counted under the want's spec, not the item's key, so items covered by one
    // spec share its amount: 10 wanted and 4 bought leave 6.
    const std::uint32_t wanted = sub_floor(want->second, count_of(ledger.bought, want->first));

    auto line = std::find_if(shop.stock.begin(), shop.stock.end(),
                             [&](const workers::StockDef& s) { return s.item == key; });
    const std::uint32_t room = line != shop.stock.end() ? sub_floor(line->max, shown)
                                                        : sub_floor(kLooseGoodsCap, count_of(ledger.stock, key));

    const std::uint32_t affordable = ledger.purse / scaled_price(def->value, town);
    return std::min(affordable, std::min(room, wanted));
}

std::uint32_t stock_price(const workers::ShopDef& shop, const workers::StockDef& line, std::uint32_t count,
                          float price_last) {
    // A max below 2 leaves no range to scale over: span would be 0 or wrap.
    if (!shop.keeper || line.max < 2) return line.price;
    const std::uint32_t span = line.max - 1;
    const std::uint32_t above_last = sub_floor(count, 1);
    const float full = static_cast<float>(std::min(span, above_last)) / static_cast<float>(span);
    // With max 11, price 100 and price_last 1.5, a count of 0 or 1 gives 150, 6 gives 125, and 11
    // or more gives 100.
    return round_u32(((price_last - 1.0f) * (1.0f - full) + 1.0f) * static_cast<float>(line.price));
}

Activity activity_at(std::span<const DayEntry> plan, float hour) {
    if (plan.empty()) return Activity::Sleep;
    // Before the first start the last entry still holds from the day before: with Work at 6 and
    // Sleep at 22, hour 3 is Sleep.
    const DayEntry* current = &plan.back();
    // The last written entry that has started wins, so the result depends on the plan's order.
    for (const DayEntry& entry : plan)
        if (entry.first <= hour) current = &entry;
    return current->second;
}

std::optional<float> next_shop_open(std::span<const DayEntry> plan, float hour) {
    std::optional<float> later, first;
    auto earlier = [](const std::optional<float>& best, float h) {
        return !best || total_order_key(h) < total_order_key(*best);
    };
    for (const auto& [start, activity] : plan) {
        if (activity != Activity::Shop) continue;
        if (earlier(first, start)) first = start;
        if (start > hour && earlier(later, start)) later = start;
    }
    // With Shop at 8 and 14, hour 10 gives 14 and hour 15 wraps round to 8; a plan without Shop
    // gives none.
    return later ? later : first;
}

}  // namespace shared::townsfolk
