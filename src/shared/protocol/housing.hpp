// Housing plots and the land office, the server's balance notice, and the worker and townsfolk
// components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "shared/balance.hpp"
#include "shared/housing.hpp"
#include "shared/housing_rules.hpp"
#include "shared/protocol/wire.hpp"
#include "shared/townsfolk.hpp"
#include "shared/townsfolk_rules.hpp"

namespace shared::balance {

// Custom, the last enumerator, is 4, so the size is 5. Adding a difficulty means raising this
// number too.
constexpr std::uint32_t wire_enum_size(const Difficulty*) { return 5; }
// A free function in the namespace of Multipliers, because the struct is defined elsewhere and
// argument-dependent lookup searches that namespace for a const Multipliers pointer.
constexpr auto wire_fields(const Multipliers*) {
    using M = Multipliers;
    // These ten members are floats, so two of them swapped would still compile and quietly
    // exchange, for example, mob health and mob damage between peers that disagree on the order.
    return std::tuple{&M::mob_hp,    &M::mob_damage, &M::mob_attack_speed, &M::mob_aggro, &M::player_damage,
                      &M::player_hp, &M::xp,         &M::node_hp,          &M::loot,      &M::death_wear};
}

// The difficulty the server plays at; only Custom brings its own multipliers into force.
struct BalanceNotice {
    // The multipliers travel with every difficulty, not just Custom. A receiver has to look at
    // difficulty first: with Hard, the numbers sent alongside are not the ones to apply.
    Difficulty difficulty = Difficulty::Normal;
    Multipliers multipliers;
    // Although the client ignores it, the flag stays in the field list, since both peers must
    // agree on what the message contains.
    bool flag = false;  // the server's; the client ignores it
    bool operator==(const BalanceNotice&) const = default;
    friend constexpr auto wire_fields(const BalanceNotice*) {
        return std::tuple{&BalanceNotice::difficulty, &BalanceNotice::multipliers, &BalanceNotice::flag};
    }
};

}  // namespace shared::balance

namespace shared::housing {

// The plot records are the housing rules' own; this gives their wire order.
constexpr std::uint32_t wire_enum_size(const HouseStyle*) { return 3; }
// Selected by the pointer's type, like the other overloads of this name. The number has to follow
// the enumerators of Helpers, which is defined with the housing rules.
constexpr std::uint32_t wire_enum_size(const Helpers*) { return 4; }
// Plot has a PlotListing among its members, so a change to this order alters the layout of Plot as
// well.
constexpr auto wire_fields(const PlotListing*) {
    return std::tuple{&PlotListing::price, &PlotListing::buyer, &PlotListing::held, &PlotListing::stamp};
}
// This order is a contract between the peers. A member added to Plot does not travel until it is
// listed here, and both sides must then be built with the same list.
constexpr auto wire_fields(const Plot*) {
    return std::tuple{&Plot::index,     &Plot::owner,   &Plot::style,   &Plot::stage,      &Plot::work,
                      &Plot::delivered, &Plot::listing, &Plot::helpers, &Plot::paid_until, &Plot::auto_tax};
}

// A request about land, with one alternative for each thing a player can ask. Apart from
// OpenOffice, they name the plot they act on, so no earlier message has to select one.
struct HousingAction {
    struct OpenOffice : wire::NoFields<OpenOffice> {};
    struct Buy {
        std::uint16_t plot = 0;
        // Sending the shown price lets a stale offer be noticed: if the client showed 500 and the
        // plot now costs 800, the numbers differ, and PriceChanged exists as the answer.
        std::uint32_t price = 0;  // the price the client showed
        bool operator==(const Buy&) const = default;
        friend constexpr auto wire_fields(const Buy*) { return std::tuple{&Buy::plot, &Buy::price}; }
    };
    struct List {
        std::uint16_t plot = 0;
        std::uint32_t price = 0;
        // An absent buyer and an empty name are different values: the first opens the sale to
        // anyone, the second is still a named buyer. Leave the optional unset for an open sale.
        std::optional<std::string> buyer;  // none = anyone
        bool operator==(const List&) const = default;
        friend constexpr auto wire_fields(const List*) { return std::tuple{&List::plot, &List::price, &List::buyer}; }
    };
    struct CancelSale {
        std::uint16_t plot = 0;
        bool operator==(const CancelSale&) const = default;
        friend constexpr auto wire_fields(const CancelSale*) { return std::tuple{&CancelSale::plot}; }
    };
    // The count is a single byte, so one request covers at most 255 months. The default 0 can be
    // sent as well and has to be handled by the receiver.
    struct PayTax {
        std::uint16_t plot = 0;
        std::uint8_t months = 0;
        bool operator==(const PayTax&) const = default;
        friend constexpr auto wire_fields(const PayTax*) { return std::tuple{&PayTax::plot, &PayTax::months}; }
    };
    // Carries the wanted setting rather than a toggle, so the same message arriving twice asks for
    // the same state.
    struct SetAutoTax {
        std::uint16_t plot = 0;
        bool on = false;
        bool operator==(const SetAutoTax&) const = default;
        friend constexpr auto wire_fields(const SetAutoTax*) { return std::tuple{&SetAutoTax::plot, &SetAutoTax::on}; }
    };
    struct ChooseStyle {
        std::uint16_t plot = 0;
        HouseStyle style = HouseStyle::Cottage;
        bool operator==(const ChooseStyle&) const = default;
        friend constexpr auto wire_fields(const ChooseStyle*) { return std::tuple{&ChooseStyle::plot, &ChooseStyle::style}; }
    };
    // Names the plot but not the materials, so the receiver decides what is put in. Deposited
    // reports the resulting number of items.
    struct Deposit {
        std::uint16_t plot = 0;
        bool operator==(const Deposit&) const = default;
        friend constexpr auto wire_fields(const Deposit*) { return std::tuple{&Deposit::plot}; }
    };
    struct Work {
        std::uint16_t plot = 0;
        bool operator==(const Work&) const = default;
        friend constexpr auto wire_fields(const Work*) { return std::tuple{&Work::plot}; }
    };
    struct SetHelpers {
        std::uint16_t plot = 0;
        Helpers helpers = Helpers::Owner;
        bool operator==(const SetHelpers&) const = default;
        friend constexpr auto wire_fields(const SetHelpers*) { return std::tuple{&SetHelpers::plot, &SetHelpers::helpers}; }
    };
    // The first alternative is the one a default HousingAction holds, here OpenOffice, which needs
    // no plot. The indexes run from 0 to 9 in this order.
    std::variant<OpenOffice, Buy, List, CancelSale, PayTax, SetAutoTax, ChooseStyle, Deposit, Work, SetHelpers> value;
    bool operator==(const HousingAction&) const = default;
    friend constexpr auto wire_fields(const HousingAction*) { return std::tuple{&HousingAction::value}; }
};

// The upper price limit the "bad price" text names; the server enforces it.
inline constexpr std::uint32_t kMaxPlotPrice = 1000000;

// Outcomes, refusals and unasked news share this one type. Only alternatives whose text needs a
// number carry data; the others are told apart by type alone.
struct HousingNotice {
    struct Bought : wire::NoFields<Bought> {};
    struct Sold {
        std::uint32_t gold = 0;
        bool operator==(const Sold&) const = default;
        friend constexpr auto wire_fields(const Sold*) { return std::tuple{&Sold::gold}; }
    };
    struct Listed : wire::NoFields<Listed> {};
    struct Cancelled : wire::NoFields<Cancelled> {};
    // Months uses the same one-byte range as PayTax, so any count that can be requested can be
    // confirmed, together with the gold it cost.
    struct Paid {
        std::uint8_t months = 0;
        std::uint32_t gold = 0;
        bool operator==(const Paid&) const = default;
        friend constexpr auto wire_fields(const Paid*) { return std::tuple{&Paid::months, &Paid::gold}; }
    };
    struct Deposited {
        std::uint32_t items = 0;
        bool operator==(const Deposited&) const = default;
        friend constexpr auto wire_fields(const Deposited*) { return std::tuple{&Deposited::items}; }
    };
    struct StageDone {
        std::uint8_t stage = 0;
        bool operator==(const StageDone&) const = default;
        friend constexpr auto wire_fields(const StageDone*) { return std::tuple{&StageDone::stage}; }
    };
    struct HouseDone : wire::NoFields<HouseDone> {};
    struct Stopped : wire::NoFields<Stopped> {};
    struct TooFar : wire::NoFields<TooFar> {};
    struct NoGold : wire::NoFields<NoGold> {};
    // LowLevel and LowCrafting have the same field but speak of different skills, so handle them
    // as separate alternatives and do not merge them by their number.
    struct LowLevel {
        std::uint32_t level = 0;
        bool operator==(const LowLevel&) const = default;
        friend constexpr auto wire_fields(const LowLevel*) { return std::tuple{&LowLevel::level}; }
    };
    struct LowCrafting {
        std::uint32_t level = 0;
        bool operator==(const LowCrafting&) const = default;
        friend constexpr auto wire_fields(const LowCrafting*) { return std::tuple{&LowCrafting::level}; }
    };
    struct PriceChanged : wire::NoFields<PriceChanged> {};
    struct NotYours : wire::NoFields<NotYours> {};
    struct NotForYou : wire::NoFields<NotForYou> {};
    struct Taken : wire::NoFields<Taken> {};
    struct BadPrice : wire::NoFields<BadPrice> {};
    struct Overdue : wire::NoFields<Overdue> {};
    struct WrongSize : wire::NoFields<WrongSize> {};
    struct Nothing : wire::NoFields<Nothing> {};
    struct NeedMaterials : wire::NoFields<NeedMaterials> {};
    struct NeedHammer : wire::NoFields<NeedHammer> {};
    struct Locked : wire::NoFields<Locked> {};
    struct TooFarAhead : wire::NoFields<TooFarAhead> {};
    struct Guest : wire::NoFields<Guest> {};
    // Months is a signed 64-bit number here but one byte in PayTax. A value above 255 must be
    // limited before it is used as a payment count, or the conversion wraps: 256 would become 0.
    struct TaxDue {
        std::uint16_t plot = 0;
        std::int64_t months = 0;
        bool operator==(const TaxDue&) const = default;
        friend constexpr auto wire_fields(const TaxDue*) { return std::tuple{&TaxDue::plot, &TaxDue::months}; }
    };
    struct Seized {
        std::uint16_t plot = 0;
        bool operator==(const Seized&) const = default;
        friend constexpr auto wire_fields(const Seized*) { return std::tuple{&Seized::plot}; }
    };
    // The 28 alternatives have the indexes 0 to 27. A default HousingNotice holds Bought, which
    // reads as a successful purchase, so set the value before passing a notice on. Inserting an
    // alternative in the middle shifts the index of those after it.
    std::variant<Bought, Sold, Listed, Cancelled, Paid, Deposited, StageDone, HouseDone, Stopped, TooFar, NoGold,
                 LowLevel, LowCrafting, PriceChanged, NotYours, NotForYou, Taken, BadPrice, Overdue, WrongSize, Nothing,
                 NeedMaterials, NeedHammer, Locked, TooFarAhead, Guest, TaxDue, Seized>
        value;
    bool operator==(const HousingNotice&) const = default;
    friend constexpr auto wire_fields(const HousingNotice*) { return std::tuple{&HousingNotice::value}; }
};

// The reason is put into the language key, so "x" looks up "house.reason.x"; it is not text to
// show as it stands.
struct TreasuryEntry {
    std::int64_t gold = 0;
    std::string reason;  // suffix of the language key "house.reason.{}"
    std::string who;     // the payer
    std::int64_t stamp = 0;
    bool operator==(const TreasuryEntry&) const = default;
    friend constexpr auto wire_fields(const TreasuryEntry*) {
        return std::tuple{&TreasuryEntry::gold, &TreasuryEntry::reason, &TreasuryEntry::who, &TreasuryEntry::stamp};
    }
};

// The town treasury the land office shows.
struct TreasuryState {
    // Kept apart from the amounts, so an empty treasury with no entries can still be told from one
    // that is not open.
    bool open = false;
    std::int64_t gold = 0;
    std::vector<TreasuryEntry> entries;  // the latest money in
    bool operator==(const TreasuryState&) const = default;
    friend constexpr auto wire_fields(const TreasuryState*) {
        return std::tuple{&TreasuryState::open, &TreasuryState::gold, &TreasuryState::entries};
    }
};

// Identifies the plot and whether the hit finished something, but not what was finished; StageDone
// and HouseDone are the notices that make that distinction.
struct BuildHit {
    std::uint16_t plot = 0;
    bool finished = false;
    bool operator==(const BuildHit&) const = default;
    friend constexpr auto wire_fields(const BuildHit*) { return std::tuple{&BuildHit::plot, &BuildHit::finished}; }
};

}  // namespace shared::housing

namespace shared::workers {

// The server's animation state of a worker. The client draws the first two alike (walking or
// standing), the working one by its flag (which of two work rows) and the carrying one loaded;
// the first two names are placeholders.
struct WorkerState {
    struct First : wire::NoFields<First> {};
    struct Second : wire::NoFields<Second> {};
    // The flag belongs to this alternative, so it can be read only after checking that the worker
    // is in this state; std::get on another state throws.
    struct Working {
        bool alternate = false;
        bool operator==(const Working&) const = default;
        friend constexpr auto wire_fields(const Working*) { return std::tuple{&Working::alternate}; }
    };
    struct Carrying : wire::NoFields<Carrying> {};
    // A default WorkerState holds First. First and Second are still separate values and compare
    // unequal, even though they are drawn alike.
    std::variant<First, Second, Working, Carrying> value;
    bool operator==(const WorkerState&) const = default;
    friend constexpr auto wire_fields(const WorkerState*) { return std::tuple{&WorkerState::value}; }
};

// Component.
struct Worker {
    // An index stands in for the spawn's data, so both peers need the same spawns in the same
    // order. One byte reaches positions 0 to 255.
    std::uint8_t index = 0;  // position in the world's worker spawns
    WorkerState state;
    std::uint8_t extra = 0;  // the server's
    bool operator==(const Worker&) const = default;
    friend constexpr auto wire_fields(const Worker*) { return std::tuple{&Worker::index, &Worker::state, &Worker::extra}; }
};

// Component: what a worker's or keeper's shop shows, as (item key, count).
struct ShopStock {
    std::string shop;
    // A vector instead of a map keeps the stock in the order given, and a key may occur twice, so
    // a lookup has to search the list.
    std::vector<std::pair<std::string, std::uint32_t>> stock;
    bool operator==(const ShopStock&) const = default;
    friend constexpr auto wire_fields(const ShopStock*) { return std::tuple{&ShopStock::shop, &ShopStock::stock}; }
};

}  // namespace shared::workers

namespace shared::townsfolk {

// Deliver, the last activity, is 5, hence 6.
constexpr std::uint32_t wire_enum_size(const Activity*) { return 6; }

// Component.
struct Townsfolk {
    std::uint8_t index = 0;  // position in the world's townsfolk spawns
    Activity activity = Activity::Sleep;
    // Read this together with activity: Sleep with arrived false is someone on the way to bed, and
    // Sleep with arrived true is someone lying in it.
    bool arrived = false;  // at the place of its activity: in bed, at the stall, at work
    bool carrying = false;
    bool operator==(const Townsfolk&) const = default;
    friend constexpr auto wire_fields(const Townsfolk*) {
        return std::tuple{&Townsfolk::index, &Townsfolk::activity, &Townsfolk::arrived, &Townsfolk::carrying};
    }
};

// ShopLedger is defined by the townsfolk rules, so its wire order is given here from outside. The
// function must stay in this namespace to be found by argument-dependent lookup.
constexpr auto wire_fields(const ShopLedger*) {
    return std::tuple{&ShopLedger::shop, &ShopLedger::stock, &ShopLedger::purse, &ShopLedger::day, &ShopLedger::bought};
}

}  // namespace shared::townsfolk
