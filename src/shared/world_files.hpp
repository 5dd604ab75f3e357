// The records of the world's data files: one map file per map (maps/<name>.ron), the world list
// (maps/world.ron) and the building outlines (data/buildings.ron), with their file entries.
//
// Member initialisers are the values a field takes when the file leaves it out; fields without
// one are required. Units: tiles for sizes, TileRects and the f32 tile values noted below;
// world units (32 to a tile) for positions. Everything is measured from the map's own corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace shared::world {

// Two opposite corners (x0, y0, x1, y1), either first; written as a plain 4-tuple.
struct Corners {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    bool operator==(const Corners&) const = default;
};

// A doorway in a building outline's coordinates: open from `left` to `right` in x, and from the
// outline's lowest y up to `top`; written as a plain 3-tuple.
struct Door {
    float left = 0.0f, right = 0.0f, top = 0.0f;
    bool operator==(const Door&) const = default;
};

using TilePair = std::pair<std::int32_t, std::int32_t>;

// ---- ground and objects -----------------------------------------------------------------

struct GroundArea {
    GroundKind kind{};
    TileRect area;
};

// A closed polygon (width <= 0) or a band of `width` tiles along a path; points in tiles.
struct GroundShape {
    GroundKind kind{};
    std::vector<Vec2> points;
    float width = 0.0f;
};

struct PropSpawn {
    PropKind kind;
    Vec2 pos;
};

struct Scatter {
    std::vector<WeightedKind> kinds;
    TileRect area;
    std::vector<TileRect> exclude;
    float off_paths = 0.0f;  // tiles kept from Dirt shapes
    std::uint32_t count = 0;
    std::uint64_t seed = 0;
};

// ---- spawns --------------------------------------------------------------------------------

struct MobSpawn {
    combat::MobKind kind{};
    TileRect area;
    std::uint32_t count = 0;
    float respawn_secs = 0.0f;
    std::uint32_t level = 1;
};

struct NpcSpawn {
    NpcKind kind{};
    Vec2 pos;
    std::optional<std::string> shop;  // "land_office" marks the land-office keeper
};

struct WorkerSpawn {
    std::string profile;
    std::string shop;
    Vec2 home;
    Vec2 unload;
    TileRect area;
};

struct TownsfolkSpawn {
    std::string id;
    Vec2 home;
    Vec2 work;
    Facing work_facing = Facing::Down;
    Vec2 stall;
    std::optional<Vec2> meal;
    std::optional<Vec2> fire;
};

// Corners in world units; `to` in the target map's own world units.
struct WarpSpawn {
    Corners area;
    std::string to_map;
    Vec2 to;
};

struct PlotSpawn {
    std::string key;
    TilePair at;  // the corner with the smallest x and y
    PlotSize size{};
};

// ---- one map -------------------------------------------------------------------------------

struct MapFile {
    TilePair size;
    GroundKind base_ground{};
    Vec2 spawn;
    std::vector<GroundArea> ground;
    std::vector<GroundShape> shapes;
    std::vector<PropSpawn> props;
    std::vector<Scatter> scatter;
    std::vector<MobSpawn> mobs;
    std::vector<NpcSpawn> npcs;
    std::vector<WorkerSpawn> workers;
    std::vector<TownsfolkSpawn> townsfolk;
    float daylight = 1.0f;
    float fog = 0.5f;
    std::vector<WarpSpawn> warps;
    std::vector<TileRect> pvp_areas;
    std::vector<Corners> walls;  // in tiles
    WallLook wall_look = WallLook::Plaster;
    std::vector<PlotSpawn> plots;
};

// ---- the world list and the buildings --------------------------------------------------------

struct WorldEntry {
    std::string map;  // the file is maps/<map>.ron
    TilePair origin;  // the world tile of the map's tile (0, 0)
};

struct WorldFile {
    std::vector<WorldEntry> maps;
};

// Outline corners in world units relative to the building's position, closed.
struct BuildingLayout {
    std::vector<Vec2> outline;
    Door door;
};

using Buildings = std::unordered_map<std::string, BuildingLayout>;

// ---- file entries ----------------------------------------------------------------------------

ron::Parsed<MapFile> parse_map_file(std::string_view text);
ron::Parsed<WorldFile> parse_world_file(std::string_view text);
ron::Parsed<Buildings> parse_buildings_file(std::string_view text);

// ---- field tables --------------------------------------------------------------------------

const data::Record<GroundArea>& ron_record(const GroundArea*);
const data::Record<GroundShape>& ron_record(const GroundShape*);
const data::Record<PropSpawn>& ron_record(const PropSpawn*);
const data::Record<Scatter>& ron_record(const Scatter*);
const data::Record<MobSpawn>& ron_record(const MobSpawn*);
const data::Record<NpcSpawn>& ron_record(const NpcSpawn*);
const data::Record<WorkerSpawn>& ron_record(const WorkerSpawn*);
const data::Record<TownsfolkSpawn>& ron_record(const TownsfolkSpawn*);
const data::Record<WarpSpawn>& ron_record(const WarpSpawn*);
const data::Record<PlotSpawn>& ron_record(const PlotSpawn*);
const data::Record<MapFile>& ron_record(const MapFile*);
const data::Record<WorldEntry>& ron_record(const WorldEntry*);
const data::Record<WorldFile>& ron_record(const WorldFile*);
const data::Record<BuildingLayout>& ron_record(const BuildingLayout*);

}  // namespace shared::world

namespace shared::data {
template <>
struct Codec<world::Corners> {
    static void read(Reader& r, world::Corners& out);
};
template <>
struct Codec<world::Door> {
    static void read(Reader& r, world::Door& out);
};
}  // namespace shared::data
