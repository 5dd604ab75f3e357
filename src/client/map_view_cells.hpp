// The world's props by cell of 512 world units: the index the map view's rebuild fills and the
// prop streaming reads to spawn only the cells near the camera. Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shared/world.hpp"

namespace client::map_view {

inline constexpr float kCellSize = 512;

struct Cell {
    std::int32_t x = 0, y = 0;
    bool operator==(const Cell&) const = default;
};
struct CellHash {
    std::size_t operator()(const Cell& c) const noexcept {
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.x)) << 32 |
                                          static_cast<std::uint32_t>(c.y));
    }
};

// (floor(x / 512), floor(y / 512)), saturating at the 32-bit ends; NaN gives 0.
[[nodiscard]] Cell cell_of(float x, float y);

// Prop indices (positions in the world's prop list) by cell, in list order within a cell.
using PropsByCell = std::unordered_map<Cell, std::vector<std::uint64_t>, CellHash>;

// Clears `by_cell` and files every prop of the list under its cell.
void index_props(std::span<const shared::world::PropSpawn> props, PropsByCell& by_cell);

// The streaming's state. The rebuild refills `by_cell` and empties `loaded`, so the streaming
// starts from scratch on its next run; it leaves any other field alone.
struct PropCells {
    PropsByCell by_cell;
    std::unordered_set<Cell, CellHash> loaded;  // cells whose props are spawned
};

struct CellProp {
    std::uint64_t index = 0;
    const shared::world::PropSpawn* prop = nullptr;
};
// The props behind `indices` in `world`; an index past the prop list (an index kept across a
// change of the world) is skipped with a warning. Pointers live as long as the world map.
[[nodiscard]] std::vector<CellProp> cell_props(const shared::world::WorldMap& world,
                                               std::span<const std::uint64_t> indices);

}  // namespace client::map_view
