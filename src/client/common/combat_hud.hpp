// The combat display's state that other modules read: the weapon in hand and the fight bot's
// target (the player's body and input), the hotbar row's marker and the health display's markers
// (the inventory and the quick bar). The display itself is in hud/combat_ui.hpp.
#pragma once

#include <optional>

#include "engine/entity.hpp"
#include "shared/enums.hpp"

namespace client::combat_ui {

// Resource: the weapon kind in the local player's hand.
struct HeldWeapon {
    shared::combat::Weapon weapon = shared::combat::Weapon::Sword;
    bool operator==(const HeldWeapon&) const = default;
};

// Resource: the target the fight bot chose; the player's scripted input walks to it and its bar
// shows.
struct CurrentTarget {
    std::optional<engine::Entity> entity;
};

// Marker of the one node holding the HUD's hotbar slots in a row; the quick bar appends to it.
struct HotbarRow {};

// Markers of the health panel and of the small button it folds into; the HUD's button row
// stands to the right of whichever shows.
struct HpPanel {};
struct HpCompact {};

}  // namespace client::combat_ui
