// The combat display's state that the inventory and the quick bar read: the weapon in hand, the
// hotbar row's marker and the health display's markers.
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

// Markers of the health panel and of the small button it folds into; the HUD's button row
// stands to the right of whichever shows.
struct HpPanel {};
struct HpCompact {};

}  // namespace client::combat_ui
