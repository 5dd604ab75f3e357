// The rectangles with which each kind of prop blocks movement, placed at the prop's foot
// (offsets in world units from its position), and the building outlines some of them come from.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shared/data_pack.hpp"
#include "shared/enums.hpp"
#include "shared/rect.hpp"
#include "shared/world_files.hpp"

namespace shared::world {

// Reads a data file by relative path as text; a failure is one text naming the file.
using ReadText = std::function<base::Result<std::string>(std::string_view path)>;
// The process's data (the pack or the assets folder).
ReadText process_reader();
// Text files of one data source, which must outlive the reader.
ReadText source_reader(const DataSource& source);

// data/buildings.ron with the collision strips of the three buildings worked out once.
class BuildingTable {
public:
    BuildingTable() = default;
    explicit BuildingTable(const Buildings& layouts);

    // The layout a building kind (Cookhouse, WoodShed, Manor) looks up, or null.
    const BuildingLayout* layout(PropKind kind) const;
    // building_colliders of that layout; empty for a missing layout or another kind.
    std::span<const Rect> colliders(PropKind kind) const;

private:
    std::array<std::optional<BuildingLayout>, 3> by_kind_;
    std::array<std::vector<Rect>, 3> colliders_;
};

// Reads and parses data/buildings.ron; every error names the file.
base::Result<Buildings> load_buildings(const ReadText& read);
// The process's building table, loaded on first use and kept; a failed load keeps its error.
const base::Result<BuildingTable>& process_buildings();

// Whether the kind's colliders come from a building outline.
bool is_building(PropKind kind);

// The kind's colliders relative to its position (0 to 3 rectangles, or the strips of a building).
std::span<const Rect> prop_colliders(PropKind kind, const BuildingTable& buildings);
// The same with the process's building table; building kinds give none when it cannot be loaded.
std::span<const Rect> prop_colliders(PropKind kind);

// Trunk sizes of trees: half sizes (12, 6), (7, 4) and (9, 5); they also space scattered trees.
enum class TrunkClass : std::uint8_t { Large, Small, Medium };
TrunkClass trunk_class(Tree t);

// Width and height of the furniture's footprint, or none for pieces that hang on a wall.
std::optional<Vec2> furniture_footprint(Furniture f);
// The rectangle (-w/2, 0) to (w/2, h).
Rect footprint_rect(float w, float h);

// The joined colliders of a placed prop, or the 8 x 8 box around it when it has none.
Rect prop_bounds(const PropSpawn& prop, const BuildingTable& buildings);
Rect prop_bounds(const PropSpawn& prop);

// The layout of a building kind from the process's table, or null.
const BuildingLayout* building_layout(PropKind kind);
// Covers the outline in strips 4 units high, leaving the doorway open.
std::vector<Rect> building_colliders(const BuildingLayout& layout);

}  // namespace shared::world
