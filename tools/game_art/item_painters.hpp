// The item pictures: the icon atlas's cells and the tool sheet's cells, each 32 x 32 pixels.
#pragma once

#include "paint.hpp"

namespace tools::art {

// Cell `cell` of game/items/icons.png (4 x 38 cells): the picture of the item whose `icon` it is
// (0 the gold coin, 126 the mall currency); cells no item uses stay empty.
void paint_item_icon(Canvas& c, int cell);
// Cell `cell` of game/items/tools.png (4 x 2 cells): bow, sword, axe, arrow; the second row
// repeats them.
void paint_tool(Canvas& c, int cell);

}  // namespace tools::art
