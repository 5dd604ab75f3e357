// The local player: the replicated player entity this client controls. For now only its marking;
// the input path, the camera that follows it and the bodies come with the world actors.
// The observer runs when the networking layer marks that entity, so every module finds it the
// frame it arrives.
#pragma once

#include "engine/app.hpp"

namespace client::player {

// Marker of the locally controlled player entity; at most one, while the player is in the world.
struct LocalPlayer {};

struct PlayerPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::player
