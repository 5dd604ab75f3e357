// The game stand-in's answers for the player market.
#include "game_parts.hpp"

namespace standins::game {

void add_market(engine::App&) {}

}  // namespace standins::game
