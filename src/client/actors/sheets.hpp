// Atlas layouts of the actors' sprite sheets, one per grid: actors that come and go share the
// layout of their sheet instead of adding a new one each time.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "engine/scene/asset.hpp"
#include "engine/scene/sprite.hpp"

namespace client::sheets {

struct Grid {
    std::uint32_t cell_w = 0, cell_h = 0, columns = 0, rows = 0;
    auto operator<=>(const Grid&) const = default;
};

// Resource: the layout of each grid made so far.
struct SheetLayouts {
    std::map<Grid, engine::Handle<engine::TextureAtlasLayout>> by_grid;

    // The grid's layout, added to `layouts` the first time (or again when it was removed).
    engine::Handle<engine::TextureAtlasLayout> get(engine::Assets<engine::TextureAtlasLayout>& layouts, Grid grid) {
        auto it = by_grid.find(grid);
        if (it != by_grid.end() && layouts.contains(it->second)) return it->second;
        auto h = layouts.add(engine::TextureAtlasLayout::from_grid(
            {static_cast<float>(grid.cell_w), static_cast<float>(grid.cell_h)}, grid.columns, grid.rows));
        by_grid[grid] = h;
        return h;
    }
};

}  // namespace client::sheets
