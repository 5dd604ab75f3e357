// The player trade: the server's invitation, trade states and closing reasons kept in Trade, the
// invitation prompt or the three-column trading window built from it, T to ask the nearest
// player, and the developer trade bot.
//
// TradeUiPlugin runs its systems in Update as one chain (receive, ask, hint, window, buttons,
// bot, wheel), so a state that arrives is drawn and pressed in the same frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/app.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/trade.hpp"

namespace client::trade_ui {

inline constexpr float kTradeRange = 96;
inline constexpr float kBotEverySecs = 1.0f;
inline constexpr std::uint32_t kBotRequests = 3;

// Resource: the last invitation and the last trade state the server sent; both empty when no
// trade is under way.
struct Trade {
    std::optional<std::string> invite;  // who invited this player
    std::optional<shared::trade::TradeState> state;
    // The gold this player last asked to offer, while that edit has no answer: the gold buttons
    // count from it, so two quick presses of +10 offer 20.
    std::optional<std::uint32_t> asked_gold;
    bool operator==(const Trade&) const = default;
};

// What a button of either window does.
struct TradeButton {
    struct Accept {
        bool operator==(const Accept&) const = default;
    };
    struct Decline {
        bool operator==(const Decline&) const = default;
    };
    struct Add {
        shared::items::SlotRef slot;
        bool operator==(const Add&) const = default;
    };
    struct Remove {
        shared::items::SlotRef slot;
        bool operator==(const Remove&) const = default;
    };
    struct Gold {
        std::int32_t step = 0;
        bool operator==(const Gold&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Cancel {
        bool operator==(const Cancel&) const = default;
    };
    std::variant<Accept, Decline, Add, Remove, Gold, Ready, Cancel> action;
};

// Marker of the one root of whichever window is shown.
struct TradeWindow {};

// The trading window's three columns (bag, this player's offer, the partner's) are this tall
// and scroll once their rows pass it, so a full bag keeps the window and its buttons on screen
// and nothing in the window moves as items go from one column to another.
inline constexpr float kColumnMaxHeight = 480;
inline constexpr float kWheelLinePixels = 36;  // one row

// Marker of a column of the trading window: 0 the bag, 1 this player's offer, 2 the partner's.
struct TradeColumn {
    std::uint8_t index = 0;
};

// Resource: the columns' scroll offsets in logical pixels, kept across rebuilds while the trade
// is open; back to 0 when it ends.
struct TradeScroll {
    std::array<float, 3> offsets{};
    bool operator==(const TradeScroll&) const = default;
};

// Resource: whether the pointer is over the bag column. While it is, a row whose stack went into
// the offer keeps its place, empty, so the next Add lands on the row it was aimed at; the rows
// close up once the pointer leaves the column.
struct BagPointer {
    bool over = false;
    bool operator==(const BagPointer&) const = default;
};

// Another player within reach, as the candidate query sees it.
struct Partner {
    engine::Entity entity;
    shared::Position position;
    std::string name;
};

// The candidate nearest to `origin` within 96 units (inclusive); among equals the first met.
[[nodiscard]] std::optional<Partner> nearest_partner(shared::Position origin, const std::vector<Partner>& candidates);

// The gold a step asks for: the offer plus the step, in 64 bits, never below 0 nor above the
// gold in the bag.
[[nodiscard]] std::uint32_t gold_after_step(std::uint32_t offered, std::int32_t step, std::uint32_t in_bag);

// The edit a button sends. The invitation is answered with the protocol's payload-free Accept,
// and declined, like a trade, with Cancel; Ready marks this side ready. A gold step counts from
// the gold asked for, else from the offer.
[[nodiscard]] shared::trade::TradeEdit edit_for(const TradeButton& button, const Trade& trade, std::uint32_t gold_in_bag);

struct TradeUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::trade_ui
