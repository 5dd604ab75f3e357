// The game stand-in's answers for the stat sheet and perks.
#include "game_parts.hpp"

namespace standins::game {

void add_stats(engine::App&) {}

}  // namespace standins::game
