// The combat display's state that the inventory and the quick bar read: the weapon in hand and
// the hotbar row's marker.
#pragma once

#include "shared/enums.hpp"

namespace client::combat_ui {

// Resource: the weapon kind in the local player's hand.
struct HeldWeapon {
    shared::combat::Weapon weapon = shared::combat::Weapon::Sword;
    bool operator==(const HeldWeapon&) const = default;
};

// Marker of the one node holding the HUD's hotbar slots in a row; the quick bar appends to it.
struct HotbarRow {};

}  // namespace client::combat_ui
