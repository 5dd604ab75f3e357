// Townsfolk keepers and their day: the keeper's books as the server replicates them, and the
// rules the client and the server share for what a keeper pays and still buys, how its sale
// price moves with its stock, and what a townsfolk does at an hour of the day.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shared/balance.hpp"
#include "shared/townsfolk.hpp"
#include "shared/workers.hpp"

namespace shared::items {
struct ItemDb;
}

namespace shared::townsfolk {

// A keeper's books. `day` is the server's.
struct ShopLedger {
    std::string shop;
    std::vector<std::pair<std::string, std::uint32_t>> stock;   // (item key, count) outside the shop's lines
    std::uint32_t purse = 0;
    std::int64_t day = 0;
    std::vector<std::pair<std::string, std::uint32_t>> bought;  // (want spec, count)
    bool operator==(const ShopLedger&) const = default;
};

// What a keeper pays for one unit of an item of this value; at least 1.
std::uint32_t scaled_price(std::uint32_t value, const balance::TownBalance& town);

// How many units of one item a keeper still takes: what its first want covering the item
// still lacks, what fits its shelf (the stock line's max less `shown`, the count the shop now
// shows; or 200 goods held outside its lines) and what its purse pays for. `item` must be an
// index of the item database.
std::uint32_t keeper_buy_limit(const workers::ShopDef& shop, const ShopLedger& ledger, const items::ItemDb& items,
                               std::uint16_t item, std::uint32_t shown, const balance::TownBalance& town);

// A keeper's sale price for one of its stock lines with `count` on the shelf: the line's price
// when full, rising to price_last times it with one unit or none left. Shops without a keeper,
// and lines of at most one unit, sell at the line's price.
std::uint32_t stock_price(const workers::ShopDef& shop, const workers::StockDef& line, std::uint32_t count,
                          float price_last);

// What the day plan has the townsfolk do at an hour: the last entry started by then, else the
// plan's last entry (it goes on from yesterday); Sleep for an empty plan. The plan is taken in
// its written order.
Activity activity_at(std::span<const DayEntry> plan, float hour);

// When the shop opens next after the hour: the earliest Shop entry starting later that day,
// else the day's first Shop entry; none when the plan never shops.
std::optional<float> next_shop_open(std::span<const DayEntry> plan, float hour);

}  // namespace shared::townsfolk
