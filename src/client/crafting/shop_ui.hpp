// The shop window of keepers and stalls: what is picked, the open shop's prices and limits as the
// client derives them from the replicated stock and keeper books, and the quote that turns a pick
// and a wanted count into what the window shows and the buttons send.
//
// ShopUiPlugin runs its systems in Update as one chain (limits, window, presses, hover, wheel,
// bot), so the window and the presses of a frame see the limits of that same frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/common/inventory.hpp"
#include "engine/app.hpp"
#include "shared/balance.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/townsfolk_rules.hpp"

namespace client::shop_ui {

inline constexpr std::uint32_t kUnlimited = 0xFFFFFFFFu;

// Resource: what the player is looking at, and the count wanted (the quote clamps it).
struct ShopPick {
    struct Buy {
        std::uint16_t item = 0;
        // Which of the grid's slots was chosen: an item both sold and stocked has two slots.
        std::uint16_t slot = 0;
        bool operator==(const Buy&) const = default;
    };
    struct Sell {
        std::uint8_t slot = 0;  // bag slot
        bool operator==(const Sell&) const = default;
    };
    std::variant<std::monostate, Buy, Sell> picked;
    std::uint32_t count = 0;
    bool operator==(const ShopPick&) const = default;
};

// One item's price and limits in the open shop.
struct Limit {
    std::uint32_t price = 0;  // one unit bought
    std::uint32_t left = 0;   // kUnlimited: no stock line
    std::uint32_t buys = 0;   // units the shop still takes from the player
    std::uint32_t pays = 0;   // per unit taken
    bool operator==(const Limit&) const = default;
};

// Resource: the open shop's limits by item index; `knock`: the keeper was woken at night.
struct ShopLimits {
    std::map<std::uint16_t, Limit> limits;
    bool knock = false;
    bool operator==(const ShopLimits&) const = default;
    const Limit* find(std::uint16_t item) const {
        auto it = limits.find(item);
        return it == limits.end() ? nullptr : &it->second;
    }
};

// Resource: the buy grid's scroll offset in logical pixels, kept across rebuilds.
struct ShopScroll {
    float offset = 0;
};

// Window components.
struct ShopWindow {};
struct ShopGrid {};
struct SlotFrame {
    std::uint16_t item = 0;
    std::uint16_t index = 0;  // the slot's place in the grid
};
struct ShopButton {
    struct Slot {
        std::uint16_t item = 0;
        std::uint16_t index = 0;  // the slot's place in the grid
        bool operator==(const Slot&) const = default;
    };
    struct Fewer {
        bool operator==(const Fewer&) const = default;
    };
    struct More {
        bool operator==(const More&) const = default;
    };
    struct Most {
        bool operator==(const Most&) const = default;
    };
    struct Confirm {
        bool operator==(const Confirm&) const = default;
    };
    struct Repair {
        bool operator==(const Repair&) const = default;
    };
    struct Close {
        bool operator==(const Close&) const = default;
    };
    std::variant<Slot, Fewer, More, Most, Confirm, Repair, Close> action;
};

// Why a purchase cannot be made, the first that holds.
enum class Blocked : std::uint8_t { None, NotForSale, SoldOut, BagFull, NoGold };

struct Quote {
    std::uint32_t least = 1;  // the smallest tradable count; a sale by value's batch
    std::uint32_t step = 1;   // what − and + move by (always `least`)
    std::uint32_t most = 1;
    std::uint32_t count = 1;  // the wanted count, clamped
    std::uint32_t total = 0;  // gold paid (buying) or received (selling), saturated
    std::uint16_t item = 0;
    bool ok = false;
    Blocked blocked = Blocked::None;  // buying only: why not `ok`
    bool operator==(const Quote&) const = default;
};

// The quote of a pick and a wanted count (0: no preference). None for nothing picked, an empty or
// missing bag slot, an item beyond the item table, or a sale to a woken keeper. A price of 0 (a
// wanted item the keeper does not sell) quotes a purchase that is not possible.
[[nodiscard]] std::optional<Quote> quote(const ShopPick& pick, std::uint32_t wanted,
                                         const shared::items::Inventory& inventory, const shared::items::ItemDb& db,
                                         const ShopLimits& limits);

// The open shop's limits from its definition, the replicated stock counts (null: all 0) and the
// keeper's books (null: no wants). Empty for a shop key the item table does not know.
[[nodiscard]] ShopLimits build_limits(std::string_view shop, bool knock, const shared::workers::ShopStock* stock,
                                      const shared::townsfolk::ShopLedger* ledger, const shared::items::ItemDb& db,
                                      const shared::balance::TownBalance& town);

// The text of one keeper want for the wants line, or none when nothing it names is still bought.
[[nodiscard]] std::optional<std::string> want_line(const shared::ItemAmount& want, const ShopLimits& limits,
                                                   const shared::items::ItemDb& db, const shared::lang::Lang& lang);

// The name of the first item a key or group spec names; none when it names nothing.
[[nodiscard]] std::optional<std::string> spec_name(std::string_view spec, const shared::items::ItemDb& db,
                                                   const shared::lang::Lang& lang);

// The bag's click on a slot while a shop is open: picks the slot for sale with the least count of
// a plain sale by value; leaves the pick as it was when the slot has nothing to sell.
void pick_bag_slot(ShopPick& pick, std::uint8_t slot, const inventory::LocalInventory& inventory,
                   const shared::items::ItemDb& db);

struct ShopUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::shop_ui
