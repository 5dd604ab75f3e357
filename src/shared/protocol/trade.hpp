// Player trade, the player market, territory banners and paid coach rides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "shared/protocol/items.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::trade {

struct TradeRequest {
    wire::Entity target;  // the player to trade with
    bool operator==(const TradeRequest&) const = default;
    friend constexpr auto wire_fields(const TradeRequest*) { return std::tuple{&TradeRequest::target}; }
};

// Which of the payload-free Accept and Cancel answers an invitation and which ends a trade is
// the server's to fix.
struct TradeEdit {
    struct Ready {
        // The wanted state, not a toggle. It has no initialiser, so `Ready r;` leaves it unset
        // while a default TradeEdit starts with false.
        bool ready;
        bool operator==(const Ready&) const = default;
        friend constexpr auto wire_fields(const Ready*) { return std::tuple{&Ready::ready}; }
    };
    struct Add {
        items::SlotRef slot;
        bool operator==(const Add&) const = default;
        friend constexpr auto wire_fields(const Add*) { return std::tuple{&Add::slot}; }
    };
    struct Remove {
        items::SlotRef slot;
        bool operator==(const Remove&) const = default;
        friend constexpr auto wire_fields(const Remove*) { return std::tuple{&Remove::slot}; }
    };
    struct Gold {
        std::uint32_t amount = 0;
        bool operator==(const Gold&) const = default;
        friend constexpr auto wire_fields(const Gold*) { return std::tuple{&Gold::amount}; }
    };
    struct Accept : wire::NoFields<Accept> {};
    struct Cancel : wire::NoFields<Cancel> {};
    // The index is the position here: Gold with 200 is 03 C8 01, Accept is the single byte 04 and
    // Cancel 05. Appending keeps the existing indices; inserting shifts the later ones.
    std::variant<Ready, Add, Remove, Gold, Accept, Cancel> value;
    bool operator==(const TradeEdit&) const = default;
    friend constexpr auto wire_fields(const TradeEdit*) { return std::tuple{&TradeEdit::value}; }
};

struct TradeInvite {
    // A text, not an entity, so the mapping functions leave it alone and the answer does not refer
    // back to it: Accept and Cancel carry nothing.
    std::string from;
    bool operator==(const TradeInvite&) const = default;
    friend constexpr auto wire_fields(const TradeInvite*) { return std::tuple{&TradeInvite::from}; }
};

// One offered item and the slot of the owner's inventory it comes from.
struct OfferItem {
    items::SlotRef slot;
    items::ItemStack stack;
    bool operator==(const OfferItem&) const = default;
    friend constexpr auto wire_fields(const OfferItem*) { return std::tuple{&OfferItem::slot, &OfferItem::stack}; }
};

// One side of a trade.
struct Offer {
    // An empty list is one 00 byte, so an offer of nothing is 00 00. The list itself does not keep
    // slots unique.
    std::vector<OfferItem> items;
    std::uint32_t gold = 0;
    bool operator==(const Offer&) const = default;
    friend constexpr auto wire_fields(const Offer*) { return std::tuple{&Offer::items, &Offer::gold}; }
};

// A full picture of the trade from one player's side rather than a change to it, so a receiver can
// replace what it held. Seen from the other player, mine and theirs are swapped.
struct TradeState {
    std::string partner;
    Offer mine;
    Offer theirs;
    bool mine_ready = false;
    bool theirs_ready = false;
    bool operator==(const TradeState&) const = default;
    // The two offers have the same type, as do the two flags. Swapping a pair here would still
    // compile and decode, but would silently exchange the two sides.
    friend constexpr auto wire_fields(const TradeState*) {
        return std::tuple{&TradeState::partner, &TradeState::mine, &TradeState::theirs, &TradeState::mine_ready,
                          &TradeState::theirs_ready};
    }
};

enum class TradeClosed : std::uint8_t { Completed, Cancelled, Declined, TooFar, BagFull, Busy, MallGuest, MallFailed };
// Has to match the list above: with 8, MallFailed (7) is the last index accepted, and a ninth
// reason would be refused until the count grows.
constexpr std::uint32_t wire_enum_size(const TradeClosed*) { return 8; }

}  // namespace shared::trade

namespace shared::market {

struct MarketAction {
    struct Browse : wire::NoFields<Browse> {};
    struct List {
        std::uint8_t slot = 0;  // bag slot
        // The encoding allows up to 4294967295; kMaxPrice is not checked while decoding.
        std::uint32_t price = 0;
        bool operator==(const List&) const = default;
        friend constexpr auto wire_fields(const List*) { return std::tuple{&List::slot, &List::price}; }
    };
    struct Buy {
        // A signed 64-bit number is zig-zag mapped before the varint, so listing 5 travels as 0A
        // and 64 as 80 01. The purchase names no price, just the listing.
        std::int64_t listing = 0;
        bool operator==(const Buy&) const = default;
        friend constexpr auto wire_fields(const Buy*) { return std::tuple{&Buy::listing}; }
    };
    // Takes one's own listing back into the collection box.
    struct Cancel {
        std::int64_t listing = 0;
        bool operator==(const Cancel&) const = default;
        friend constexpr auto wire_fields(const Cancel*) { return std::tuple{&Cancel::listing}; }
    };
    struct Collect : wire::NoFields<Collect> {};
    std::variant<Browse, List, Buy, Cancel, Collect> value;
    bool operator==(const MarketAction&) const = default;
    friend constexpr auto wire_fields(const MarketAction*) { return std::tuple{&MarketAction::value}; }
};

// The mine flag depends on who receives it, so one encoded listing cannot serve both the seller
// and other players. The id is what Buy and Cancel send back.
struct Listing {
    std::int64_t id = 0;
    std::string seller;
    items::ItemStack item;
    std::uint32_t price = 0;
    bool mine = false;  // the receiving player's own listing
    bool operator==(const Listing&) const = default;
    friend constexpr auto wire_fields(const Listing*) {
        return std::tuple{&Listing::id, &Listing::seller, &Listing::item, &Listing::price, &Listing::mine};
    }
};

struct MarketState {
    std::vector<Listing> listings;
    std::uint32_t gold = 0;                // waiting in the collection box
    std::vector<items::ItemStack> items;   // waiting in the collection box
    bool operator==(const MarketState&) const = default;
    friend constexpr auto wire_fields(const MarketState*) {
        return std::tuple{&MarketState::listings, &MarketState::gold, &MarketState::items};
    }
};

// The texts' limits, which the server enforces and the client only shows.
inline constexpr std::uint32_t kMaxListings = 8;
inline constexpr std::uint32_t kMaxPrice = 100000;

struct MarketNotice {
    struct Listed : wire::NoFields<Listed> {};
    struct Bought : wire::NoFields<Bought> {};
    struct Sold {
        std::uint32_t gold = 0;
        bool operator==(const Sold&) const = default;
        friend constexpr auto wire_fields(const Sold*) { return std::tuple{&Sold::gold}; }
    };
    struct Cancelled : wire::NoFields<Cancelled> {};
    struct Collected {
        std::uint32_t gold = 0;
        // A count, not the items themselves, unlike MarketState::items. Collecting 300 gold and 2
        // items is 04 AC 02 02.
        std::uint32_t items = 0;
        bool operator==(const Collected&) const = default;
        friend constexpr auto wire_fields(const Collected*) { return std::tuple{&Collected::gold, &Collected::items}; }
    };
    struct TooMany : wire::NoFields<TooMany> {};
    struct BadPrice : wire::NoFields<BadPrice> {};
    struct NoGold : wire::NoFields<NoGold> {};
    struct Gone : wire::NoFields<Gone> {};
    struct TooFar : wire::NoFields<TooFar> {};
    struct BagFull : wire::NoFields<BagFull> {};
    struct Guest : wire::NoFields<Guest> {};
    // Alternatives without fields are told apart by index alone, from Listed at 0 to Guest at 11,
    // so a new one belongs at the end.
    std::variant<Listed, Bought, Sold, Cancelled, Collected, TooMany, BadPrice, NoGold, Gone, TooFar, BagFull, Guest>
        value;
    bool operator==(const MarketNotice&) const = default;
    friend constexpr auto wire_fields(const MarketNotice*) { return std::tuple{&MarketNotice::value}; }
};

}  // namespace shared::market

namespace shared::territory {

// A guild taking a banner, and how far it got (0..1).
struct Capture {
    std::string guild;
    // Decoding does not enforce the range; any float arrives, NaN included, and a capture holding
    // NaN compares unequal even to itself.
    float progress = 0.0f;
    bool operator==(const Capture&) const = default;
    friend constexpr auto wire_fields(const Capture*) { return std::tuple{&Capture::guild, &Capture::progress}; }
};

// The state of one war banner.
struct TerritoryState {
    std::uint32_t banner = 0;
    // Independent of capture: a held banner can be under capture and an unclaimed one idle. Banner
    // 3, unclaimed, idle and uncontested, is 03 00 00 00.
    std::optional<std::string> holder;  // the holding guild; none = unclaimed
    std::optional<Capture> capture;
    bool contested = false;
    bool operator==(const TerritoryState&) const = default;
    friend constexpr auto wire_fields(const TerritoryState*) {
        return std::tuple{&TerritoryState::banner, &TerritoryState::holder, &TerritoryState::capture,
                          &TerritoryState::contested};
    }
};

}  // namespace shared::territory

namespace shared::travel {

struct Ride {
    // A plain number, so an unknown destination still decodes and has to be caught by the code
    // that handles the ride.
    std::uint32_t destination = 0;
    bool operator==(const Ride&) const = default;
    friend constexpr auto wire_fields(const Ride*) { return std::tuple{&Ride::destination}; }
};

enum class RideResult : std::uint8_t { Departed, NoGold, TooFar };
constexpr std::uint32_t wire_enum_size(const RideResult*) { return 3; }

}  // namespace shared::travel
