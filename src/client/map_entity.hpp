// The marker of every entity the map view makes from the world map (grounds, cliffs, walls,
// streamed props): a map rebuild despawns all of them before it builds again.
#pragma once

namespace client::map_view {

struct MapEntity {};

}  // namespace client::map_view
