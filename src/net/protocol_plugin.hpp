// shared::ProtocolPlugin: the game's protocol registered with the networking layer, and the
// shared game data put into the app. It lives beside the layer, not in dm_shared, because it
// needs both. Add it after the layer's client (or server) plugins and before any plugin that
// reads the game data.
//
// Its build registers, in the fixed order of shared/protocol/registry.hpp, the control channel,
// the 55 messages, the 21 components and the movement input (whose plugin adds the layer's input
// channel and message at that point); declares Position predicted and interpolated and Facing
// predicted; then loads the game data and inserts HouseDb, Balance, ItemDb, PerkDb, WorldMap and
// CollisionMap in that order. A data failure stops the program with the loader's text.
#pragma once

#include "engine/app.hpp"

namespace shared::protocol {
struct GameData;
}

namespace shared {

struct ProtocolPlugin {
    void build(engine::App& app) const;
};

// The registrations alone, without the game data (servers and tests that bring their own).
void register_protocol(engine::App& app);

// Inserts loaded game data as resources, in the plugin's order; the warnings are logged.
void insert_game_data(engine::App& app, protocol::GameData&& data);

}  // namespace shared
