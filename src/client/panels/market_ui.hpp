// The auctioneer's market: other players' listings with a search, the player's own listings with
// Take back, the bag's items with a price field and List, and the mailbox with Collect.
// browse_on_open and receive run in Update, chained (an opening fetches before the answers are
// read); draw runs in the immediate-mode pass.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.hpp"
#include "shared/items.hpp"
#include "shared/items_rules.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/trade.hpp"

namespace client::market_ui {

// A typed price and the item it was typed for: a price typed for one item never applies to
// another that the bag moved into its slot.
struct PriceField {
    std::string text;
    std::optional<shared::items::ItemStack> item;
    bool operator==(const PriceField&) const = default;
};

// Resource: the window's state for the whole run.
struct MarketView {
    shared::market::MarketState state;               // the last one received, whole
    std::string search;                              // the search field
    std::map<std::uint8_t, PriceField> prices;       // by bag slot
    bool operator==(const MarketView&) const = default;
};

inline constexpr std::uint32_t kFeePercent = 5;

// The listings of other players whose label holds the search (lower-cased, not trimmed) as a
// substring, in list order; all of them for an empty search.
[[nodiscard]] std::vector<const shared::market::Listing*> for_sale(const shared::market::MarketState& state,
                                                                  std::string_view search,
                                                                  const shared::lang::Lang& lang,
                                                                  const shared::items::ItemDb& db);

// The typed price of a sell row: trimmed, an optional '+' and digits within 32 bits, at least 1.
[[nodiscard]] std::optional<std::uint32_t> list_price(std::string_view text);

// The price field of a bag slot that now holds `item`, emptied when the slot's item changed
// since the price was typed.
PriceField& price_field(MarketView& view, std::uint8_t slot, const shared::items::ItemStack& item);

// A notice's log line: its text, whether it is good news, and its sound.
struct NoticeLine {
    std::string text;
    bool good = false;
    std::string_view sound;
    bool operator==(const NoticeLine&) const = default;
};
[[nodiscard]] NoticeLine notice_line(const shared::market::MarketNotice& notice, const shared::lang::Lang& lang);

struct MarketUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::market_ui
