// Talking to characters: the shop window that talking to a keeper opened.
#pragma once

#include <optional>
#include <string>

namespace client::npc {

// A shop window opened by talking to its keeper.
struct ShopVisit {
    std::string shop;    // key of the shop definitions
    std::string keeper;  // language key of the keeper's name
    bool knock = false;  // the keeper was woken by knocking at night
    bool operator==(const ShopVisit&) const = default;
};

// Resource: the open shop window, or none; the shop window's close sets it to none.
struct OpenShop {
    std::optional<ShopVisit> visit;
    bool operator==(const OpenShop&) const = default;
};

}  // namespace client::npc
