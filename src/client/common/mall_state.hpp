// The mall's state that folders below the mall read: the mall bag as last sent (the trade
// window) and the account session the login hands the mall's top-up link. The mall's window and
// systems are in panels/mall.hpp, the top-up link in panels/mall_topup.hpp.
#pragma once

#include <cstdint>
#include <string>

#include "shared/items_rules.hpp"
#include "shared/protocol/mall.hpp"

namespace client::mall {

// Resource: the mall bag's slots, the account's gems and whether purchases are stopped, as last
// sent.
struct LocalMallBag {
    shared::items::SlotList slots = shared::items::SlotList(shared::mall::kMallBagSlots);
    std::uint64_t gems = 0;
    bool locked = false;
    bool operator==(const LocalMallBag&) const = default;
};

// Resource: the session text of the logged-in account; absent before a login.
struct AuthSession {
    std::string session;
};

}  // namespace client::mall
