// The shared game data the protocol's peers load at start, in a fixed order: house styles,
// balance, item database, perks, then the world. The first failure is the one reported.
#pragma once

#include "base/result.hpp"
#include "shared/balance_rules.hpp"
#include "shared/data_pack.hpp"
#include "shared/housing.hpp"
#include "shared/items.hpp"
#include "shared/stats_rules.hpp"
#include "shared/world.hpp"

namespace shared::protocol {

struct GameData {
    housing::HouseDb houses;
    balance::Balance balance;
    items::ItemDb items;
    stats::PerkDb perks;
    world::WorldMap map;
    world::CollisionMap collision;
    std::vector<std::string> warnings;  // the world's, for the log
};

// Loads everything, or returns the fatal text of the first step that fails:
// "cannot load houses.ron: ...", "cannot load balance.ron: ...", "cannot load item data: ...",
// "cannot load perks.ron: ..." or "cannot load the world: ...".
base::Result<GameData> load_game_data(const DataSource& source = data_source(),
                                      const world::WorldEnv& env = world::world_env());

}  // namespace shared::protocol
