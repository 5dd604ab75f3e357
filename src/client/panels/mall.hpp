// The item mall's state that the bag windows share with the mall window: the mall bag as the
// server last sent it, the mall window's requests, and the HUD mall button's marker.
#pragma once

#include <cstdint>
#include <optional>

#include "shared/items_rules.hpp"
#include "shared/protocol/mall.hpp"

namespace client::mall {

// Resource: the mall bag's slots and the account's mall balance, as last sent.
struct LocalMallBag {
    shared::items::SlotList slots = shared::items::SlotList(shared::mall::kMallBagSlots);
    std::uint64_t balance = 0;
    bool operator==(const LocalMallBag&) const = default;
};

// An action the mall window asks the player to confirm.
struct PendingUse {
    std::uint8_t slot = 0;  // mall-bag slot
    bool operator==(const PendingUse&) const = default;
};

// Resource: the mall window's state as the bag windows touch it.
struct MallView {
    bool open = false;          // the mall window is shown
    bool open_bag = false;      // asks the bag windows to show the mall bag; taken by them
    bool open_request = false;  // asks the mall window to toggle; taken by the mall
    std::optional<PendingUse> confirm;
    bool operator==(const MallView&) const = default;
};

// Marker of the HUD mall button; the bag's button row places it.
struct MallButton {};

}  // namespace client::mall
