// Item mall messages: gems buy products into the mall bag, from which the player uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "shared/protocol/items.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::mall {

inline constexpr std::size_t kMallBagSlots = 96;
inline constexpr std::uint32_t kMaxBagPages = 5;

struct MallAction {
    struct Open : wire::NoFields<Open> {};
    struct Buy {
        std::uint16_t product = 0;  // index in the mall list
        std::uint64_t request = 0;  // drawn afresh per purchase: next_request()
        bool operator==(const Buy&) const = default;
        friend constexpr auto wire_fields(const Buy*) { return std::tuple{&Buy::product, &Buy::request}; }
    };
    struct Use {
        std::uint8_t slot = 0;  // mall-bag slot
        bool operator==(const Use&) const = default;
        friend constexpr auto wire_fields(const Use*) { return std::tuple{&Use::slot}; }
    };
    struct Move {
        std::uint8_t from = 0;  // mall-bag slots
        std::uint8_t to = 0;
        bool operator==(const Move&) const = default;
        friend constexpr auto wire_fields(const Move*) { return std::tuple{&Move::from, &Move::to}; }
    };
    struct History : wire::NoFields<History> {};
    std::variant<Open, Buy, Use, Move, History> value;
    bool operator==(const MallAction&) const = default;
    friend constexpr auto wire_fields(const MallAction*) { return std::tuple{&MallAction::value}; }
};

// The default is what the client holds until the first one arrives.
struct MallBag {
    std::uint64_t cash = 0;  // the account's gems
    items::SlotList slots = items::SlotList(kMallBagSlots);
    bool locked = false;  // purchases stopped on this account
    bool operator==(const MallBag&) const = default;
    friend constexpr auto wire_fields(const MallBag*) { return std::tuple{&MallBag::cash, &MallBag::slots, &MallBag::locked}; }
};

struct MallNotice {
    struct Bought {
        std::uint16_t product;
        bool operator==(const Bought&) const = default;
        friend constexpr auto wire_fields(const Bought*) { return std::tuple{&Bought::product}; }
    };
    struct BagGrew {
        std::uint8_t pages = 0;  // the bag's new page count
        bool operator==(const BagGrew&) const = default;
        friend constexpr auto wire_fields(const BagGrew*) { return std::tuple{&BagGrew::pages}; }
    };
    struct NotEnough : wire::NoFields<NotEnough> {};
    struct OffSale : wire::NoFields<OffSale> {};
    struct Full : wire::NoFields<Full> {};
    struct AtLimit : wire::NoFields<AtLimit> {};
    struct Guest : wire::NoFields<Guest> {};
    struct Locked : wire::NoFields<Locked> {};
    struct Failed : wire::NoFields<Failed> {};
    std::variant<Bought, BagGrew, NotEnough, OffSale, Full, AtLimit, Guest, Locked, Failed> value;
    bool operator==(const MallNotice&) const = default;
    friend constexpr auto wire_fields(const MallNotice*) { return std::tuple{&MallNotice::value}; }
};

struct MallHistoryEntry {
    std::int64_t at = 0;    // Unix seconds
    std::int64_t gems = 0;  // change of the balance, negative for a spend
    std::string kind;       // suffix of the language key "mall.history.{}"
    std::optional<std::string> product;  // the mall product's key
    bool operator==(const MallHistoryEntry&) const = default;
    friend constexpr auto wire_fields(const MallHistoryEntry*) {
        return std::tuple{&MallHistoryEntry::at, &MallHistoryEntry::gems, &MallHistoryEntry::kind,
                          &MallHistoryEntry::product};
    }
};

struct MallHistory {
    std::vector<MallHistoryEntry> entries;
    bool operator==(const MallHistory&) const = default;
    friend constexpr auto wire_fields(const MallHistory*) { return std::tuple{&MallHistory::entries}; }
};

// The request number of a purchase: the time in nanoseconds since 1970 XOR the counter's old
// value rotated right by 16 bits, so two purchases in one nanosecond still differ.
constexpr std::uint64_t request_number(std::uint64_t unix_nanos, std::uint64_t counter) {
    return unix_nanos ^ (counter << 48 | counter >> 16);
}
// The same with the clock (0 when unreadable) and a process-wide counter.
std::uint64_t next_request();

}  // namespace shared::mall
