// The game stand-in's answers for housing plots and the land office.
#include "game_parts.hpp"

namespace standins::game {

void add_housing(engine::App&) {}

}  // namespace standins::game
