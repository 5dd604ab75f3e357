// The game stand-in's answers for crafting at the stations.
#include "game_parts.hpp"

namespace standins::game {

void add_crafting(engine::App&) {}

}  // namespace standins::game
