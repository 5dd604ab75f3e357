// The marker of the player this client controls, by which every module that follows the player
// finds it; actors/player.hpp puts it on the entity.
#pragma once

namespace client::player {

// Marker of the locally controlled player entity; at most one entity carries it, and only while
// the player is in the world (it goes with the entity).
struct LocalPlayer {};

}  // namespace client::player
