// The assembled world: the maps of maps/world.ron placed on one plane (`WorldMap`: what lies
// where) and where a body may stand (`CollisionMap`), with their queries and the loaders that
// build both from the map files. Same files, same world: placement is seeded and every step
// is 32-bit float arithmetic in a fixed order, so client and server agree rectangle for rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shared/colliders.hpp"
#include "shared/rect.hpp"
#include "shared/world_files.hpp"

namespace shared::world {

// ---- the world's records ------------------------------------------------------------------

struct MapSection {
    std::string name;
    Rect rect;
    float daylight = 1.0f;
    float fog = 0.5f;
    WallLook wall_look = WallLook::Plaster;
    GroundKind base_ground = GroundKind::Grass;
};

struct Warp {
    Rect area;
    Vec2 target;  // world position on the target map
    bool operator==(const Warp&) const = default;
};

struct PlotSite {
    std::string key;
    Rect rect;
    PlotSize size = PlotSize::Small;
};

// Side of a plot's square in world units: 192, 256 or 320.
float plot_side(PlotSize size);

bool is_blocking(GroundKind kind);

// Ground shapes of the world are in world units (a map file gives them in tiles).
// Positive inside: for a path, half its width less the distance to it; for a polygon, the
// distance to its outline, negative outside.
float signed_distance(const GroundShape& shape, float x, float y);
// The points' bounding box grown by margin + width / 2 (inverted when there are no points).
Rect bounds(const GroundShape& shape, float margin);
// The cells of 8 x 8 units inside the shape, as one rectangle per run of cells in each row.
std::vector<Rect> blocking_rects(const GroundShape& shape);

struct WorldMap {
    std::vector<MapSection> sections;
    std::vector<GroundArea> ground;  // tiles, origins added
    std::vector<GroundShape> shapes;
    // Per section, the index in `shapes` of its map's first shape (the shapes follow the
    // sections' order); may be empty in a world put together by hand.
    std::vector<std::size_t> shape_starts;
    std::vector<PropSpawn> props;
    std::vector<MobSpawn> mobs;  // areas in tiles, origins added
    std::vector<NpcSpawn> npcs;
    std::vector<WorkerSpawn> workers;  // areas in tiles, origins added
    std::vector<TownsfolkSpawn> townsfolk;
    std::vector<Warp> warps;
    std::vector<Rect> pvp_areas;
    std::vector<Rect> walls;
    std::vector<PlotSite> plots;  // a plot's index is its house's owner id
    Vec2 size;
    Vec2 spawn;

    // Later shapes beat earlier ones, any shape beats any area, any area beats the base ground
    // of the first section holding the point; Grass outside every section.
    GroundKind ground_at(float x, float y) const;
    const MapSection* section_at(float x, float y) const;
    // The joined rectangles of the sections connected (touching) to the one holding the point;
    // (0, 0) to `size` outside every section.
    Rect region_bounds(float x, float y) const;
    bool in_pvp_area(float x, float y) const;
    std::vector<Vec2> coach_positions() const;
    std::vector<Vec2> banner_positions() const;
    // The name of the map that listed shape `index`: from shape_starts, else the section holding
    // the shape's first point; empty when neither tells.
    std::string shape_map(std::size_t index) const;
};

// ---- collision -----------------------------------------------------------------------------

struct OwnerBlocker {
    std::uint16_t owner = 0;
    Rect rect;
    bool operator==(const OwnerBlocker&) const = default;
};

// The static blockers bucketed by 64 x 64 cells from the blockers' min corner.
struct BlockerGrid {
    static constexpr float kCell = 64.0f;
    // More cells than this are not indexed; blocked() then tests every blocker.
    static constexpr std::int64_t kMaxCells = std::int64_t{1} << 22;

    Vec2 origin;
    std::int32_t columns = 0, rows = 0;
    std::vector<std::uint32_t> starts;   // per cell, row by row, then one past the last
    std::vector<std::uint32_t> indices;  // blocker indices, cell after cell

    bool empty() const { return columns == 0; }
    std::span<const std::uint32_t> cell(std::int32_t column, std::int32_t row) const {
        auto i = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
        return {indices.data() + starts[i], indices.data() + starts[i + 1]};
    }
    // Whether a blocker listed in the row's cells from column c0 to c1 overlaps the box.
    bool row_hits(const std::vector<Rect>& blockers, std::int32_t row, std::int32_t c0, std::int32_t c1,
                  const Rect& box) const;

    // Whether the blockers' extent is finite and needs at most kMaxCells cells.
    static bool fits(const std::vector<Rect>& blockers);
    // The index of the blockers; empty when there are none or they do not fit.
    static BlockerGrid build(const std::vector<Rect>& blockers);
};

class CollisionMap {
public:
    std::vector<Rect> walkable;  // one per section
    std::vector<Rect> blockers;  // static: fixed once the map is in use
    std::vector<Warp> warps;
    std::vector<OwnerBlocker> owner_blockers;

    CollisionMap();
    CollisionMap(const CollisionMap& o);
    CollisionMap(CollisionMap&& o) noexcept;
    CollisionMap& operator=(const CollisionMap& o);
    CollisionMap& operator=(CollisionMap&& o) noexcept;
    ~CollisionMap();

    // Whether the box centred on (x, y) with half sizes hw, hh may not stand there: a corner off
    // every walkable rectangle, or a blocker overlapping it.
    bool blocked(float x, float y, float hw, float hh) const;
    // A copy reduced to the blockers overlapping the area, without warps.
    CollisionMap nearby(const Rect& area) const;
    // Replaces the owner's dynamic blockers.
    void set_blockers(std::uint16_t owner, std::vector<Rect> rects);
    // The index over `blockers`, built by the first caller.
    const BlockerGrid& grid() const;

private:
    struct Lazy;
    std::unique_ptr<Lazy> lazy_;
};

// ---- assembly --------------------------------------------------------------------------------

// The map-local result of building one map file (world units from the map's corner).
struct MapPiece {
    Vec2 size;  // W, H
    Vec2 spawn;
    float daylight = 1.0f;
    float fog = 0.5f;
    WallLook wall_look = WallLook::Plaster;
    GroundKind base_ground = GroundKind::Grass;
    std::vector<GroundArea> ground;    // tiles
    std::vector<GroundShape> shapes;   // world units
    std::vector<PropSpawn> props;      // listed, then scattered
    std::vector<MobSpawn> mobs;
    std::vector<NpcSpawn> npcs;
    std::vector<WorkerSpawn> workers;
    std::vector<TownsfolkSpawn> townsfolk;
    std::vector<Rect> pvp_areas;
    std::vector<Rect> walls;
    std::vector<PlotSite> plots;
    // Blocking ground, walls, listed props, scattered props, characters.
    std::vector<Rect> blockers;
};

struct PlacedMap {
    std::string name;
    TilePair origin;
    MapFile map;
};

struct World {
    WorldMap map;
    CollisionMap collision;
    std::vector<std::string> warnings;  // warps to maps that are not placed
};

// The scatter generator (SplitMix64).
struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1), 24 bits.
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
};

MapPiece build_map(const MapFile& map, const BuildingTable& buildings);
World build_world(const std::vector<PlacedMap>& maps, const BuildingTable& buildings);

// The environment choices of the world: TOVEL_MAP (one map at the origin) and TOVEL_SPAWN
// ("x, y" in world units), each only when valid UTF-8.
struct WorldEnv {
    std::optional<std::string> map;
    std::optional<std::string> spawn;
};
WorldEnv world_env();
// "x,y" with white space around either number; none unless both are finite decimals.
std::optional<Vec2> parse_spawn(std::string_view text);

// Where the loaders read: the data texts and the building table (loaded from the same reader
// when a map has a building).
struct WorldSource {
    ReadText read;
    std::function<const base::Result<BuildingTable>&()> buildings;
};
// The process's data and building table.
WorldSource process_world_source();
// A source over one reader, loading its own building table on demand.
WorldSource world_source(ReadText read);

base::Result<MapFile> load_map_file(const std::string& name, const WorldSource& source);
base::Result<World> load_single_map_world(const std::string& name, const WorldSource& source);
base::Result<World> load_world(const WorldSource& source, const WorldEnv& env);
// The process's world: process_world_source() and world_env(); warnings go to standard error.
base::Result<World> load_world();

}  // namespace shared::world
