// The game stand-in's answers for shops: buying and selling.
#include "game_parts.hpp"

namespace standins::game {

void add_shops(engine::App&) {}

}  // namespace standins::game
