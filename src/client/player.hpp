// The local player.
#pragma once

namespace client::player {

// Marker of the locally controlled player entity.
struct LocalPlayer {};

}  // namespace client::player
