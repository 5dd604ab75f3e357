// The markers the map view puts on what it makes from the world map: every entity (grounds,
// cliffs, walls, streamed props) carries MapEntity, so a map rebuild can despawn all of them
// before it builds again; a streamed prop's picture also carries its index in the prop list.
#pragma once

#include <cstdint>

namespace client::map_view {

struct MapEntity {};

struct PropView {
    std::uint64_t index = 0;
};

}  // namespace client::map_view
