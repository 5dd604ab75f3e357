// The game stand-in's answers for gathering at the world's nodes.
#include "game_parts.hpp"

namespace standins::game {

void add_gathering(engine::App&) {}

}  // namespace standins::game
