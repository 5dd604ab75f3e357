// The village frame in a real window with the world's actors, beside the village alone.
#pragma once

namespace bench_actors {

enum class VillageScene { Alone, PlayersAndMonsters, VillageLife };

// Prints one line per scene; says so and does nothing without a display.
void village_frames();

}  // namespace bench_actors
