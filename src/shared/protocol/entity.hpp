// The one conversion between the engine's entity handle and the entity id that messages carry.
// The engine's null entity and the wire's default-constructed Entity map onto each other.
#pragma once

#include "engine/entity.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::wire {

constexpr Entity to_wire(engine::Entity e) { return Entity::from_index(e.index(), e.generation()); }
constexpr engine::Entity from_wire(Entity e) { return engine::Entity(e.index(), e.generation()); }

}  // namespace shared::wire
