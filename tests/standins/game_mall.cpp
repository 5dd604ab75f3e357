// The game stand-in's answers for the item mall.
#include "game_parts.hpp"

namespace standins::game {

void add_mall(engine::App&) {}

}  // namespace standins::game
