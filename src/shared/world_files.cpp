/*
 * Describes how the text of the map, world and building files turns into structs. Each record type
 * has a table that ties the field names used in the files to struct members, with `req` for fields
 * that must be present and `opt` for those that may be left out. Corners, doors and shape points
 * are written as bare tuples and get their own readers. The parse functions at the end take file
 * text, not a path, and name the type to read.
 */
#include "shared/world_files.hpp"

namespace shared::data {

// The order of the arguments is the order in the file: (1, 2, 5, 6) gives x0 = 1, y0 = 2, x1 = 5,
// y1 = 6. The corners are stored as written, not sorted.
void Codec<world::Corners>::read(Reader& r, world::Corners& out) {
    detail::read_plain_tuple(r, out.x0, out.y0, out.x1, out.y1);
}

// The first two numbers are both x values and only the third is a y, unlike the pairs in
// `Corners`.
void Codec<world::Door>::read(Reader& r, world::Door& out) {
    detail::read_plain_tuple(r, out.left, out.right, out.top);
}

}  // namespace shared::data

namespace shared::world {

namespace {
// Shape points are plain (x, y) pairs in tiles; a Vec2 name in front of one is not accepted.
void read_points(data::Reader& r, std::vector<Vec2>& out) {
    auto pairs = data::read_value<std::vector<std::pair<float, float>>>(r);
    // Clearing first makes the points read replace whatever `out` held.
    out.clear();
    out.reserve(pairs.size());
    for (auto [x, y] : pairs) out.push_back({x, y});
}
}  // namespace

using data::opt;
using data::req;

// The pointer is unnamed and unused; its type alone picks the overload, so null will do. The table
// is built once, on the first call, and the reference stays good afterwards. The quoted names are
// part of the file format, so changing one breaks existing files. The tables below work the same
// way.
const data::Record<GroundArea>& ron_record(const GroundArea*) {
    static const data::Record<GroundArea> r{
        "GroundArea", {req<&GroundArea::kind>("kind"), req<&GroundArea::area>("area")}};
    return r;
}

// `points` goes through `read_points` for its bare pairs. Without `width` the shape keeps 0 and is
// a closed polygon.
const data::Record<GroundShape>& ron_record(const GroundShape*) {
    static const data::Record<GroundShape> r{
        "GroundShape",
        {req<&GroundShape::kind>("kind"), data::with<&GroundShape::points, read_points>("points", true),
         opt<&GroundShape::width>("width")}};
    return r;
}

const data::Record<PropSpawn>& ron_record(const PropSpawn*) {
    static const data::Record<PropSpawn> r{
        "PropSpawn", {req<&PropSpawn::kind>("kind"), req<&PropSpawn::pos>("pos")}};
    return r;
}

// `seed` and `count` must be written out even though the struct gives them initial values; only
// `exclude` and `off_paths` may be missing, which leaves no excluded areas and a distance of 0.
const data::Record<Scatter>& ron_record(const Scatter*) {
    static const data::Record<Scatter> r{
        "Scatter",
        {req<&Scatter::kinds>("kinds"), req<&Scatter::area>("area"), opt<&Scatter::exclude>("exclude"),
         opt<&Scatter::off_paths>("off_paths"), req<&Scatter::count>("count"), req<&Scatter::seed>("seed")}};
    return r;
}

// A spawn without `level` gets level 1.
const data::Record<MobSpawn>& ron_record(const MobSpawn*) {
    static const data::Record<MobSpawn> r{
        "MobSpawn",
        {req<&MobSpawn::kind>("kind"), req<&MobSpawn::area>("area"), req<&MobSpawn::count>("count"),
         req<&MobSpawn::respawn_secs>("respawn_secs"), opt<&MobSpawn::level>("level")}};
    return r;
}

const data::Record<NpcSpawn>& ron_record(const NpcSpawn*) {
    static const data::Record<NpcSpawn> r{
        "NpcSpawn", {req<&NpcSpawn::kind>("kind"), req<&NpcSpawn::pos>("pos"), opt<&NpcSpawn::shop>("shop")}};
    return r;
}

const data::Record<WorkerSpawn>& ron_record(const WorkerSpawn*) {
    static const data::Record<WorkerSpawn> r{
        "WorkerSpawn",
        {req<&WorkerSpawn::profile>("profile"), req<&WorkerSpawn::shop>("shop"), req<&WorkerSpawn::home>("home"),
         req<&WorkerSpawn::unload>("unload"), req<&WorkerSpawn::area>("area")}};
    return r;
}

// `meal` and `fire` stay empty optionals when left out, so code using them must check;
// `work_facing` falls back to Down.
const data::Record<TownsfolkSpawn>& ron_record(const TownsfolkSpawn*) {
    static const data::Record<TownsfolkSpawn> r{
        "TownsfolkSpawn",
        {req<&TownsfolkSpawn::id>("id"), req<&TownsfolkSpawn::home>("home"), req<&TownsfolkSpawn::work>("work"),
         opt<&TownsfolkSpawn::work_facing>("work_facing"), req<&TownsfolkSpawn::stall>("stall"),
         opt<&TownsfolkSpawn::meal>("meal"), opt<&TownsfolkSpawn::fire>("fire")}};
    return r;
}

// `area` is a `Corners`, so it is written as a bare 4-tuple rather than as a TileRect.
const data::Record<WarpSpawn>& ron_record(const WarpSpawn*) {
    static const data::Record<WarpSpawn> r{
        "WarpSpawn", {req<&WarpSpawn::area>("area"), req<&WarpSpawn::to_map>("to_map"), req<&WarpSpawn::to>("to")}};
    return r;
}

const data::Record<PlotSpawn>& ron_record(const PlotSpawn*) {
    static const data::Record<PlotSpawn> r{
        "PlotSpawn", {req<&PlotSpawn::key>("key"), req<&PlotSpawn::at>("at"), req<&PlotSpawn::size>("size")}};
    return r;
}

// The smallest map needs only `size`, `base_ground` and `spawn`. Missing lists stay empty,
// `daylight` stays 1.0, `fog` 0.5 and `wall_look` Plaster. A new field should be `opt` if existing
// map files are to keep loading.
const data::Record<MapFile>& ron_record(const MapFile*) {
    static const data::Record<MapFile> r{
        "MapFile",
        {req<&MapFile::size>("size"), req<&MapFile::base_ground>("base_ground"), req<&MapFile::spawn>("spawn"),
         opt<&MapFile::ground>("ground"), opt<&MapFile::shapes>("shapes"), opt<&MapFile::props>("props"),
         opt<&MapFile::scatter>("scatter"), opt<&MapFile::mobs>("mobs"), opt<&MapFile::npcs>("npcs"),
         opt<&MapFile::workers>("workers"), opt<&MapFile::townsfolk>("townsfolk"),
         opt<&MapFile::daylight>("daylight"), opt<&MapFile::fog>("fog"), opt<&MapFile::warps>("warps"),
         opt<&MapFile::pvp_areas>("pvp_areas"), opt<&MapFile::walls>("walls"),
         opt<&MapFile::wall_look>("wall_look"), opt<&MapFile::plots>("plots")}};
    return r;
}

// With an origin of (10, 20), the map's tile (3, 4) is world tile (13, 24).
const data::Record<WorldEntry>& ron_record(const WorldEntry*) {
    static const data::Record<WorldEntry> r{
        "WorldEntry", {req<&WorldEntry::map>("map"), req<&WorldEntry::origin>("origin")}};
    return r;
}

const data::Record<WorldFile>& ron_record(const WorldFile*) {
    static const data::Record<WorldFile> r{"WorldFile", {req<&WorldFile::maps>("maps")}};
    return r;
}

// `outline` uses the ordinary Vec2 reading, not the bare pairs of `GroundShape`, while `door` is a
// bare 3-tuple.
const data::Record<BuildingLayout>& ron_record(const BuildingLayout*) {
    static const data::Record<BuildingLayout> r{
        "BuildingLayout", {req<&BuildingLayout::outline>("outline"), req<&BuildingLayout::door>("door")}};
    return r;
}

ron::Parsed<MapFile> parse_map_file(std::string_view text) { return data::parse<MapFile>(text); }
ron::Parsed<WorldFile> parse_world_file(std::string_view text) { return data::parse<WorldFile>(text); }
// The top level here is a map from name to layout, not a record, so `Buildings` has no table of
// its own. It is unordered: don't rely on the order of the file when looping over it.
ron::Parsed<Buildings> parse_buildings_file(std::string_view text) { return data::parse<Buildings>(text); }

}  // namespace shared::world
