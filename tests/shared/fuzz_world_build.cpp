// Any map file that reads, built into a world and walked on: a world or a load error, never a
// crash, hang or leak. Maps whose building work is large by design (huge areas, many scattered
// props) are left out so that each input stays quick.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "shared/movement.hpp"
#include "shared/path.hpp"
#include "shared/world.hpp"

namespace {

using namespace shared;
using namespace shared::world;

// Bounds the building work before the harness spends time on it: both sides of the map, the span
// of scatter and ground rectangles, the summed scatter count, and the width and points of ground
// shapes. The harness calls it on the parsed map and ends the input quietly when it returns false.
bool small(const MapFile& m) {
    auto tiles_ok = [](const TileRect& t) {
        // Widening to 64 bits before subtracting keeps far-apart corners from overflowing, and abs
        // lets a rectangle with swapped corners pass by its span.
        return std::abs(static_cast<std::int64_t>(t.x1) - t.x0) <= 128 && std::abs(static_cast<std::int64_t>(t.y1) - t.y0) <= 128;
    };
    if (m.size.first > 128 || m.size.second > 128) return false;
    std::uint64_t count = 0;
    for (const Scatter& s : m.scatter) {
        count += s.count;
        if (!tiles_ok(s.area)) return false;
    }
    if (count > 1000) return false;
    for (const GroundShape& s : m.shapes) {
        // The negated comparison also turns away a NaN width, since NaN <= 16 is false; `width >
        // 16` would let it through.
        if (!(std::fabs(s.width) <= 16) || s.points.size() > 32) return false;
        for (Vec2 p : s.points) {
            if (!(p.x >= -32 && p.x <= 160 && p.y >= -32 && p.y <= 160)) return false;
        }
    }
    for (const GroundArea& a : m.ground) {
        if (!tiles_ok(a.area)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The map is parsed here just to measure it; load_world reads the same text again under
    // maps/m.ron, placed twice by the world list.
    auto parsed = parse_map_file(text);
    if (!parsed.ok() || !small(*parsed)) return 0;
    auto files = std::make_shared<std::map<std::string, std::string>>();
    (*files)["maps/world.ron"] = R"(WorldFile(maps: [WorldEntry(map: "m", origin: (0, 0)), WorldEntry(map: "m", origin: (300, 5))]))";
    (*files)["maps/m.ron"] = text;
    (*files)["data/buildings.ron"] =
        R"({"manor": (outline: [(-120, 0), (120, 0), (120, 110), (60, 150), (-120, 110)], door: (-16, 16, 36))})";
    // The lambda holds the shared_ptr by value, so the in-memory files live as long as the source
    // that reads them.
    auto world = load_world(world_source([files](std::string_view path) -> base::Result<std::string> {
                                auto it = files->find(std::string(path));
                                if (it == files->end()) return base::error(std::string(path) + ": missing");
                                return it->second;
                            }),
                            {});
    if (!world.ok()) return 0;
    const World& w = *world;
    Position p{w.map.spawn.x, w.map.spawn.y};
    Facing facing = Facing::Down;
    path::Walker walker;
    const Vec2 target{p.x + 200, p.y + 150};
    for (int tick = 0; tick < 20; ++tick) {
        const auto in = walker.steer(w.collision, {p.x, p.y}, target);
        apply_move(p, facing, in.x, in.y, w.collision);
        // The sideways input runs -1, 0, 1 and repeats, so the walker is pushed off its route and
        // must steer again from a new place on the next tick.
        apply_move(p, facing, static_cast<std::int8_t>(tick % 3 - 1), 1, w.collision);
    }
    (void)w.map.ground_at(p.x, p.y);
    (void)w.map.region_bounds(p.x, p.y);
    return 0;
}
