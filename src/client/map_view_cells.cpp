/*
 * Groups the world's props by square map cell and turns stored indices back into pointers. The
 * lists hold positions, so cell_props checks each against the world it is given.
 */
#include "client/map_view_cells.hpp"

#include "engine/log.hpp"

namespace client::map_view {

Cell cell_of(float x, float y) {
    // Floor, not truncation: (-10, 600) falls in cell (-1, 1), while truncation would put it in
    // column 0.
    return {shared::world::floor_i32(x / kCellSize), shared::world::floor_i32(y / kCellSize)};
}

void index_props(std::span<const shared::world::PropSpawn> props, PropsByCell& by_cell) {
    by_cell = {};  // releases the old lists too
    for (std::size_t j = 0; j < props.size(); ++j) by_cell[cell_of(props[j].pos.x, props[j].pos.y)].push_back(j);
}

std::vector<CellProp> cell_props(const shared::world::WorldMap& world, std::span<const std::uint64_t> indices) {
    std::vector<CellProp> out;
    out.reserve(indices.size());
    for (std::uint64_t j : indices) {
        if (j >= world.props.size()) {
            engine::log::warn("client::map_view", "prop {} is past the world's {} props; not drawn", j, world.props.size());
            continue;
        }
        out.push_back({j, &world.props[static_cast<std::size_t>(j)]});
    }
    return out;
}

}  // namespace client::map_view
