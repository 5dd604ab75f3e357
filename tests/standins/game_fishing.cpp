// The game stand-in's answers for fishing.
#include "game_parts.hpp"

namespace standins::game {

void add_fishing(engine::App&) {}

}  // namespace standins::game
