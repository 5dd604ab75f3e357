// Combat effects: the messages through which the combat display announces hits, heals, deaths
// and weapon swings to the effects, sounds and music.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/entity.hpp"
#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace client::effects {

enum class CombatEventKind : std::uint8_t { Hit, Heal, Death };

// One combat event from the server, copied by the combat display.
struct CombatFx {
    std::optional<engine::Entity> source;  // who dealt the hit or heal
    engine::Entity target;                 // who was hit, healed or killed
    float amount = 0.0f;
    CombatEventKind kind = CombatEventKind::Hit;
    std::optional<shared::combat::Weapon> weapon;  // absent for a hit without a weapon
    bool crit = false;
};

// One visible use of a weapon.
struct SwingFx {
    engine::Entity entity;
    shared::combat::Weapon weapon = shared::combat::Weapon::Sword;
    shared::Vec2 dir;    // unit direction, or zero
    float reach = 0.0f;  // world units
};

}  // namespace client::effects
