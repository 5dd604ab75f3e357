// The world's environment switches and its loading from the data source.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "os/env.hpp"
#include "shared/text.hpp"
#include "shared/world.hpp"

namespace shared::world {

// ---- environment -----------------------------------------------------------------------------

namespace {

// A decimal number: optional sign, digits with an optional point, an optional exponent.
std::optional<float> parse_decimal(std::string_view s) {
    std::size_t i = 0;
    // The sign is only stepped over here; its value reaches the result through from_chars, which
    // reads the text again below.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while ".", "-" and
    // an empty text stop here.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        // An exponent mark needs digits after it: "2e3" and "2e-3" pass, "2e" and "2e+" do not.
        if (exp_digits == 0) return std::nullopt;
    }
    // Anything left over refuses the whole text, so "12px" and "0x10" do not pass as 12 and 0.
    if (i != s.size()) return std::nullopt;
    // from_chars accepts a leading minus but not a plus. The digit count above has already shown
    // that s is not empty, so front() is valid.
    if (s.front() == '+') s.remove_prefix(1);
    float v = 0.0f;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The scan settles the form, this settles the range: "1e999" is well formed but does not fit a
    // float, and from_chars reports it through ec.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

WorldEnv world_env() { return {os::env::text("TOVEL_MAP"), os::env::text("TOVEL_SPAWN")}; }

// Reads "x,y", so "96,-32.5" gives {96, -32.5}. The split is at the first comma; in "1,2,3" the
// second part is "2,3", which parse_decimal refuses. One bad half refuses both.
std::optional<Vec2> parse_spawn(std::string_view text) {
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || !valid_utf8(text)) return std::nullopt;
    auto x = parse_decimal(trim(text.substr(0, comma)));
    auto y = parse_decimal(trim(text.substr(comma + 1)));
    if (!x || !y) return std::nullopt;
    return Vec2{*x, *y};
}

// ---- loading ---------------------------------------------------------------------------------

namespace {

// Map coordinates and origins beyond this many world units (4096 tiles) are refused: far enough
// for any world, near enough that 8-unit steps stay exact and the collision grid stays small.
constexpr float kMaxCoordinate = 131072.0f;

// Six significant digits at most, which prints the limit whole as 131072 but 1234567 as
// 1.23457e+06. The longest such text is well within the 32 bytes.
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// The limit itself is allowed. A NaN compares false and so counts as out of limits, without a test
// of its own.
bool in_limits(float v) { return std::fabs(v) <= kMaxCoordinate; }

// The first map coordinate beyond the limit, described, or none.
std::optional<std::string> out_of_limits(const MapFile& m) {
    std::optional<std::string> found;
    // Only the first failure is described; once found is set, later calls change nothing. The
    // order of the checks below therefore decides which one the user reads about.
    auto point = [&](const std::string& what, float x, float y) {
        if (!found && !(in_limits(x) && in_limits(y))) {
            found = what + " (" + number(x) + ", " + number(y) + ")";
        }
    };
    // Tile corners are scaled by 32 to world units: tile 4096 gives 131072 and passes, tile 4097
    // gives 131104 and is refused.
    auto tiles = [&](const std::string& what, const TileRect& t) {
        point(what, static_cast<float>(t.x0) * 32.0f, static_cast<float>(t.y0) * 32.0f);
        point(what, static_cast<float>(t.x1) * 32.0f, static_cast<float>(t.y1) * 32.0f);
    };
    auto nth = [](const char* what, std::size_t i) { return std::string(what) + " " + std::to_string(i + 1) + " at"; };
    point("the size reaches", static_cast<float>(m.size.first) * 32.0f, static_cast<float>(m.size.second) * 32.0f);
    // The spawn, props, npcs and warps are held in world units already and are compared unscaled;
    // the other kinds are in tiles.
    point("the spawn", m.spawn.x, m.spawn.y);
    for (std::size_t i = 0; i < m.ground.size(); ++i) tiles(nth("ground area", i), m.ground[i].area);
    for (std::size_t i = 0; i < m.shapes.size(); ++i) {
        for (Vec2 p : m.shapes[i].points) point(nth("shape", i), p.x * 32.0f, p.y * 32.0f);
        // A width is a single length, so it is passed as x with a y of 0 that cannot fail.
        point(nth("shape", i) + " width", m.shapes[i].width * 32.0f, 0.0f);
    }
    for (std::size_t i = 0; i < m.props.size(); ++i) point(nth("prop", i), m.props[i].pos.x, m.props[i].pos.y);
    for (std::size_t i = 0; i < m.scatter.size(); ++i) tiles(nth("scatter", i), m.scatter[i].area);
    for (std::size_t i = 0; i < m.npcs.size(); ++i) point(nth("npc", i), m.npcs[i].pos.x, m.npcs[i].pos.y);
    for (std::size_t i = 0; i < m.warps.size(); ++i) {
        const Corners& a = m.warps[i].area;
        point(nth("warp", i), a.x0, a.y0);
        point(nth("warp", i), a.x1, a.y1);
        point(nth("warp", i) + " leads to", m.warps[i].to.x, m.warps[i].to.y);
    }
    for (std::size_t i = 0; i < m.pvp_areas.size(); ++i) tiles(nth("pvp area", i), m.pvp_areas[i]);
    // Walls use the same Corners type as warps, but in tiles, hence the scaling here and not
    // there.
    for (std::size_t i = 0; i < m.walls.size(); ++i) {
        const Corners& c = m.walls[i];
        point(nth("wall", i), c.x0 * 32.0f, c.y0 * 32.0f);
        point(nth("wall", i), c.x1 * 32.0f, c.y1 * 32.0f);
    }
    for (std::size_t i = 0; i < m.plots.size(); ++i) {
        point(nth("plot", i), static_cast<float>(m.plots[i].at.first) * 32.0f,
              static_cast<float>(m.plots[i].at.second) * 32.0f);
    }
    return found;
}

// What a valid map file must keep within 32 bits: a scatter's weights and its attempt budget.
std::optional<std::string> scatter_overflow(const MapFile& m) {
    for (std::size_t i = 0; i < m.scatter.size(); ++i) {
        // Summed in 64 bits, so that a total past the 32-bit range is seen instead of wrapping to
        // a small one.
        std::uint64_t total = 0;
        for (const auto& [kind, weight] : m.scatter[i].kinds) total += weight;
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            return "scatter " + std::to_string(i + 1) + ": the weights add up to more than 4294967295";
        }
        // The attempt budget is 30 per item. A count of 143165576 gives 4294967280, which fits;
        // one more gives 4294967310 and is refused. The 64-bit 30 keeps the product itself from
        // wrapping.
        if (std::uint64_t{30} * m.scatter[i].count > std::numeric_limits<std::uint32_t>::max()) {
            return "scatter " + std::to_string(i + 1) + ": a count of " + std::to_string(m.scatter[i].count) +
                   " is more than 143165576";
        }
    }
    return std::nullopt;
}

// Buildings can be placed directly or come out of a scatter, so both are searched. A scatter
// counts as soon as it lists a building kind, whatever its weight.
bool has_buildings(const std::vector<PlacedMap>& maps) {
    for (const PlacedMap& p : maps) {
        for (const PropSpawn& prop : p.map.props) {
            if (is_building(prop.kind)) return true;
        }
        for (const Scatter& s : p.map.scatter) {
            for (const auto& [kind, weight] : s.kinds) {
                if (is_building(kind)) return true;
            }
        }
    }
    return false;
}

// Asks the source for building layouts only when some map can hold a building, so a world without
// them loads even if the layouts cannot. The empty table is static because the pointer may refer
// to it until the world is built.
base::Result<World> assemble(const std::vector<PlacedMap>& maps, const WorldSource& source) {
    static const BuildingTable kNoBuildings;
    const BuildingTable* buildings = &kNoBuildings;
    if (has_buildings(maps)) {
        const auto& table = source.buildings();
        if (!table.ok()) return base::error(table.error());
        buildings = &*table;
    }
    World world = build_world(maps, *buildings);
    if (!BlockerGrid::fits(world.collision.blockers)) {
        // The span is worked out for the error message alone, starting from the first blocker and
        // joined with each one.
        Rect span = world.collision.blockers[0];
        for (const Rect& b : world.collision.blockers) span = span.joined(b);
        return base::error("the world's blockers span " + number(span.max.x - span.min.x) + " x " +
                           number(span.max.y - span.min.y) + " units, more than the collision grid's " +
                           std::to_string(BlockerGrid::kMaxCells) + " cells of 64 x 64 units can index");
    }
    return world;
}

}  // namespace

WorldSource process_world_source() {
    // The lambda spells out its reference return type; without it the type would be deduced as a
    // value and the whole table copied.
    return {process_reader(), []() -> const base::Result<BuildingTable>& { return process_buildings(); }};
}

WorldSource world_source(ReadText read) {
    struct Cell {
        std::once_flag once;
        std::optional<base::Result<BuildingTable>> table;
    };
    // The lambda shares ownership of the cell, so its copies use one flag and one table, and the
    // returned reference lasts while any copy lives.
    auto cell = std::make_shared<Cell>();
    return {read, [cell, read]() -> const base::Result<BuildingTable>& {
                // Nothing is loaded until the first request, and simultaneous first requests wait
                // for one load. A failure is stored like a table, so later calls get the same
                // error without reading again.
                std::call_once(cell->once, [&] {
                    auto layouts = load_buildings(read);
                    if (layouts.ok()) {
                        cell->table.emplace(BuildingTable(*layouts));
                    } else {
                        cell->table.emplace(std::move(layouts).take_error());
                    }
                });
                return *cell->table;
            }};
}

base::Result<MapFile> load_map_file(const std::string& name, const WorldSource& source) {
    // Map names come from the world list and TOVEL_MAP; neither may reach outside maps/.
    if (name.empty() || !plain_file_name(name))
        return base::error("map name '" + name + "' must be a plain name, without '/', '\\' or '..'");
    const std::string path = "maps/" + name + ".ron";
    // A read error is passed on as it is; the later errors get the path put in front.
    auto text = source.read(path);
    if (!text.ok()) return std::move(text).take_error();
    auto parsed = parse_map_file(*text);
    if (!parsed.ok()) return base::error(path + ": " + parsed.error().text());
    // Coordinates are checked as the file gives them, before any origin applies; load_world checks
    // the origins separately.
    if (auto beyond = out_of_limits(*parsed)) {
        return base::error(path + ": " + *beyond + " lies beyond " + number(kMaxCoordinate) + " units");
    }
    if (auto overflow = scatter_overflow(*parsed)) return base::error(path + ": " + *overflow);
    return std::move(*parsed);
}

base::Result<World> load_single_map_world(const std::string& name, const WorldSource& source) {
    auto map = load_map_file(name, source);
    if (!map.ok()) return std::move(map).take_error();
    std::vector<PlacedMap> maps;
    // A map loaded alone sits at the origin.
    maps.push_back({name, {0, 0}, std::move(*map)});
    return assemble(maps, source);
}

base::Result<World> load_world(const WorldSource& source, const WorldEnv& env) {
    // A map named in the environment replaces the whole world list, and env.spawn is not consulted
    // on this path.
    if (env.map) return load_single_map_world(*env.map, source);
    constexpr const char* kPath = "maps/world.ron";
    auto text = source.read(kPath);
    if (!text.ok()) return std::move(text).take_error();
    auto list = parse_world_file(*text);
    if (!list.ok()) return base::error(std::string(kPath) + ": " + list.error().text());
    std::vector<PlacedMap> maps;
    for (const WorldEntry& e : list->maps) {
        float ox = static_cast<float>(e.origin.first) * 32.0f, oy = static_cast<float>(e.origin.second) * 32.0f;
        // Origins are in tiles. The check comes before the map is read, so a bad origin is
        // reported first.
        if (!in_limits(ox) || !in_limits(oy)) {
            return base::error(std::string(kPath) + ": the origin (" + std::to_string(e.origin.first) + ", " +
                               std::to_string(e.origin.second) + ") of map '" + e.map + "' lies beyond " +
                               number(kMaxCoordinate) + " units");
        }
        auto map = load_map_file(e.map, source);
        // One map that fails to load fails the whole world.
        if (!map.ok()) return std::move(map).take_error();
        maps.push_back({e.map, e.origin, std::move(*map)});
    }
    auto world = assemble(maps, source);
    if (!world.ok()) return world;
    if (env.spawn) {
        // Text that parse_spawn refuses is ignored, and the world keeps the spawn it was built
        // with.
        if (auto spawn = parse_spawn(*env.spawn)) world->map.spawn = *spawn;
    }
    return world;
}

base::Result<World> load_world() {
    auto world = load_world(process_world_source(), world_env());
    // Warnings are printed only by this overload; callers of the other one find them in the
    // returned world.
    if (world.ok()) {
        for (const std::string& w : world->warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    }
    return world;
}

}  // namespace shared::world
