/*
 * Supplies the rectangles that block movement around props, relative to each prop's position, and
 * the bounds of a placed prop. Plain kinds, trees and furniture read tables built on first use,
 * the last two by payload; the three buildings get theirs by slicing an outline from the buildings
 * file into strips. Calls without a BuildingTable share one table for the process, loaded when a
 * building is first asked for. Returned spans and pointers refer into these tables and own
 * nothing; the prop's position is added only when bounds are computed.
 */
#include "shared/colliders.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "shared/text.hpp"


namespace shared::world {

namespace {

using K = PropKind;

struct Entry {
    // Only the first count rectangles are in use; the rest are zero filler that must not be read
    // as colliders.
    std::array<Rect, 3> rects{};
    std::uint8_t count = 0;
};

constexpr Rect r(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The box r(-8, 0, 8, 10) is 16 wide, centred on the prop in x, and runs from its position to y =
// 10.
Entry one(Rect a) { return {{a}, 1}; }

// The fixed colliders by variant; the payload kinds and the buildings are looked up elsewhere.
const std::array<Entry, kPropKindCount>& fixed_table() {
    // Built once on the first call and kept until the program ends, so spans into it stay valid. A
    // kind that is not listed below keeps count 0 and blocks nothing.
    static const std::array<Entry, kPropKindCount> table = [] {
        std::array<Entry, kPropKindCount> t{};
        auto set = [&t](std::initializer_list<K::Variant> kinds, Entry e) {
            for (K::Variant k : kinds) t[k] = e;
        };
        set({K::PineTree, K::AutumnTree, K::Barrel}, one(r(-8, 0, 8, 10)));
        set({K::OakTree}, one(r(-12, 0, 12, 12)));
        set({K::Bush, K::CrystalBlue, K::CrystalGreen, K::CrystalPurple, K::CrystalYellow}, one(r(-10, 0, 10, 8)));
        set({K::RockSmall}, one(r(-6, 0, 6, 6)));
        set({K::Boulder}, one(r(-16, 0, 16, 14)));
        set({K::Crate}, one(r(-11, 0, 11, 12)));
        set({K::Well}, one(r(-18, 0, 18, 18)));
        set({K::Campfire, K::Stalagmite}, one(r(-10, 0, 10, 10)));
        set({K::FenceH}, one(r(-31, 0, 31, 6)));
        set({K::FencePost}, one(r(-3, 0, 3, 6)));
        set({K::MarketStall}, one(r(-30, 0, 30, 14)));
        set({K::Workbench}, one(r(-22, 0, 22, 12)));
        set({K::DeadTree}, one(r(-6, 0, 6, 8)));
        set({K::MossyLog}, one(r(-28, 0, 28, 10)));
        set({K::CaveEntrance}, {{r(-100, 0, -20, 90), r(20, 0, 100, 90), r(-20, 40, 20, 90)}, 3});
        set({K::CrystalCluster, K::IronVein}, one(r(-11, 0, 11, 10)));
        set({K::CaveTorch, K::Lantern}, one(r(-4, 0, 4, 6)));
        set({K::Bridge}, {{r(-108, 52, 108, 64), r(-108, 94, 108, 104)}, 2});
        set({K::Coach}, one(r(-46, 0, 46, 14)));
        set({K::Banner, K::Dummy}, one(r(-5, 0, 5, 6)));
        set({K::Lodge}, one(r(-92, 8, 92, 70)));
        set({K::Deer}, one(r(-13, 0, 13, 8)));
        set({K::Picket}, one(r(-30, 0, 30, 6)));
        set({K::Smithy}, one(r(-80, 12, 80, 68)));
        set({K::Apothecary}, one(r(-70, 10, 70, 62)));
        set({K::Forge}, one(r(-20, 0, 20, 16)));
        set({K::Anvil}, one(r(-11, 0, 11, 8)));
        set({K::WeaponRack, K::HerbRack, K::SmokeRack, K::Sawhorse}, one(r(-20, 0, 20, 8)));
        set({K::LogPile}, one(r(-24, 0, 24, 14)));
        set({K::HomeSmith, K::HomeHerbalist, K::HomeFisher, K::HomeFruit}, one(r(-64, 12, 64, 58)));
        set({K::FruitStall, K::FishStall}, one(r(-30, 2, 30, 16)));
        set({K::Minecart}, one(r(-17, 0, 17, 10)));
        set({K::MinecartTipped}, one(r(-15, 0, 15, 12)));
        set({K::Planks}, one(r(-15, 0, 15, 10)));
        set({K::MineBeam}, {{r(-21, 0, -7, 8), r(8, 12, 22, 20)}, 2});
        set({K::EggSac}, one(r(-9, 0, 9, 8)));
        set({K::Pebbles}, one(r(-7, 0, 7, 6)));
        set({K::MithrilGold, K::MithrilBlue}, one(r(-13, 0, 13, 10)));
        set({K::WallTorch}, one(r(-4, 0, 4, 4)));
        set({K::Scaffold}, one(r(-35, 0, 35, 14)));
        set({K::StoneCrate}, one(r(-13, 0, 13, 12)));
        set({K::TunnelMouth}, one(r(-35, 0, 35, 10)));
        set({K::MineDoor}, {{r(-36, 0, -18, 12), r(18, 0, 36, 12)}, 2});
        return t;
    }();
    return table;
}

// These counts bound the payloads prop_colliders accepts, 0 to 47 and 0 to 43. An enumerator
// beyond them has no collider until its count is raised.
constexpr std::size_t kTreeCount = 48;
constexpr std::size_t kFurnitureCount = 44;

const std::array<Rect, kTreeCount>& trunks() {
    static const std::array<Rect, kTreeCount> table = [] {
        // Half widths and half heights indexed by the TrunkClass value, so their order must follow
        // the order of its enumerators.
        constexpr float hw[] = {12, 7, 9}, hh[] = {6, 4, 5};
        std::array<Rect, kTreeCount> t{};
        for (std::size_t i = 0; i < kTreeCount; ++i) {
            auto c = static_cast<std::size_t>(trunk_class(static_cast<world::Tree>(i)));
            // Centring at the half height puts the lower edge at y = 0: halves of 12 and 6 give x
            // from -12 to 12 and y from 0 to 12.
            t[i] = Rect::centred({0.0f, hh[c]}, hw[c], hh[c]);
        }
        return t;
    }();
    return table;
}

const std::array<Entry, kFurnitureCount>& furniture_table() {
    static const std::array<Entry, kFurnitureCount> table = [] {
        std::array<Entry, kFurnitureCount> t{};
        for (std::size_t i = 0; i < kFurnitureCount; ++i) {
            // Furniture without a footprint keeps its empty entry and can be walked through.
            if (auto wh = furniture_footprint(static_cast<Furniture>(i))) t[i] = one(footprint_rect(wh->x, wh->y));
        }
        return t;
    }();
    return table;
}

// The span points into the entry, so pass one that lives in a table; a temporary would leave it
// dangling.
std::span<const Rect> span_of(const Entry& e) { return {e.rects.data(), e.count}; }

// The slot indexes kBuildingNames, by_kind_ and colliders_ alike, so a new building needs the same
// place in each, and the sizes and the loop bound of 3 must grow with it. Other kinds give -1,
// which callers test before indexing.
int building_slot(PropKind kind) {
    switch (kind.variant) {
        case K::Cookhouse: return 0;
        case K::WoodShed: return 1;
        case K::Manor: return 2;
        default: return -1;
    }
}

// Keys looked up in the buildings file, in slot order: the cookhouse is stored there as
// restaurant.
constexpr const char* kBuildingNames[3] = {"restaurant", "woodshop", "manor"};
constexpr const char* kBuildingsPath = "data/buildings.ron";

// Outline points may not lie where the strip loop cannot step in 4-unit strips.
constexpr float kMaxOutline = 131072.0f;

std::string describe(float v) {
    char buf[32];
    // %g keeps six significant digits, just enough to print the limit as 131072.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Stands in where the kind is no building or the file failed to load, so the functions that take a
// table can still be called.
const BuildingTable& no_buildings() {
    static const BuildingTable table;
    return table;
}

}  // namespace

// The class sets the trunk's collider size. A tree not named here is Medium, so a new one needs a
// line only if its trunk is larger or smaller.
TrunkClass trunk_class(Tree t) {
    using T = Tree;
    switch (t) {
        case T::YangNa: case T::Takhian: case T::Sai: case T::Krang: case T::Sak: case T::Pradu: case T::Makha:
        case T::SonThale: case T::Maphrao: case T::Tan: case T::Durian: case T::Peep: case T::Pho: case T::Chamchuri:
            return TrunkClass::Large;
        case T::MakhamPom: case T::Samae: case T::Mangkhut: case T::Ngo: case T::Lamyai: case T::Krathon:
        case T::Leelawadee: case T::Kankrao: case T::Khilek:
            return TrunkClass::Small;
        default:
            return TrunkClass::Medium;
    }
}

ReadText process_reader() { return [](std::string_view path) { return read_data_text(path); }; }

ReadText source_reader(const DataSource& source) {
    // Holds the source by reference, so the source must outlive the returned reader.
    return [&source](std::string_view path) -> base::Result<std::string> {
        auto bytes = source.read(path);
        if (!bytes.ok()) return base::error(std::string(path) + ": " + bytes.error().message);
        if (!valid_utf8(*bytes)) return base::error(std::string(path) + ": stream did not contain valid UTF-8");
        return std::move(*bytes);
    };
}

BuildingTable::BuildingTable(const Buildings& layouts) {
    for (int i = 0; i < 3; ++i) {
        auto it = layouts.find(kBuildingNames[i]);
        // A building absent from the file is no error: its slot stays without a layout and without
        // colliders.
        if (it == layouts.end()) continue;
        by_kind_[i] = it->second;
        // Sliced once here, so later lookups just hand out the stored rectangles.
        colliders_[i] = building_colliders(it->second);
    }
}

const BuildingLayout* BuildingTable::layout(PropKind kind) const {
    int slot = building_slot(kind);
    // Null covers both a kind that is no building and a building the file does not describe. The
    // pointer lasts as long as this table.
    return slot < 0 || !by_kind_[slot] ? nullptr : &*by_kind_[slot];
}

std::span<const Rect> BuildingTable::colliders(PropKind kind) const {
    int slot = building_slot(kind);
    if (slot < 0) return {};
    return colliders_[slot];
}

base::Result<Buildings> load_buildings(const ReadText& read) {
    auto text = read(kBuildingsPath);
    if (!text.ok()) return std::move(text).take_error();
    auto parsed = parse_buildings_file(*text);
    if (!parsed.ok()) return base::error(std::string(kBuildingsPath) + ": " + parsed.error().text());
    for (const auto& [name, layout] : *parsed) {
        for (Vec2 p : layout.outline) {
            // Written as a negated <= so that NaN, which fails every comparison, is refused too.
            // One bad point fails the whole file.
            if (!(std::fabs(p.x) <= kMaxOutline && std::fabs(p.y) <= kMaxOutline)) {
                return base::error(std::string(kBuildingsPath) + ": building '" + name + "' has the outline point (" +
                                   describe(p.x) + ", " + describe(p.y) + ") beyond " + describe(kMaxOutline) +
                                   " units");
            }
        }
    }
    return std::move(*parsed);
}

const base::Result<BuildingTable>& process_buildings() {
    // Success or failure is kept from the first call on; a file corrected later is not read again
    // while the program runs.
    static const base::Result<BuildingTable> table = []() -> base::Result<BuildingTable> {
        auto layouts = load_buildings(process_reader());
        if (!layouts.ok()) return std::move(layouts).take_error();
        return BuildingTable(*layouts);
    }();
    return table;
}

bool is_building(PropKind kind) { return building_slot(kind) >= 0; }

std::span<const Rect> prop_colliders(PropKind kind, const BuildingTable& buildings) {
    switch (kind.variant) {
        // The payload is the tree's number for both kinds, so a DeadFruit has the same trunk box
        // as the tree it names.
        case K::Tree:
        case K::DeadFruit:
            if (kind.payload >= kTreeCount) return {};
            return {&trunks()[kind.payload], 1};
        case K::Furniture:
            if (kind.payload >= kFurnitureCount) return {};
            return span_of(furniture_table()[kind.payload]);
        case K::Cookhouse:
        case K::WoodShed:
        case K::Manor:
            return buildings.colliders(kind);
        default:
            if (kind.variant >= kPropKindCount) return {};
            return span_of(fixed_table()[kind.variant]);
    }
}

std::span<const Rect> prop_colliders(PropKind kind) {
    // Asking this first means that props other than buildings do not cause the buildings file to
    // be read.
    if (!is_building(kind)) return prop_colliders(kind, no_buildings());
    const auto& table = process_buildings();
    // After a failed load a building has no colliders; the error itself is reported only through
    // process_buildings.
    return table.ok() ? table->colliders(kind) : std::span<const Rect>{};
}

// Size along x and along y of the part that blocks; none means the piece has no collider.
std::optional<Vec2> furniture_footprint(Furniture f) {
    using F = Furniture;
    switch (f) {
        case F::Throne: return Vec2{48, 20};
        case F::MayorDesk: return Vec2{48, 16};
        case F::Pillar: return Vec2{26, 14};
        case F::Fireplace: return Vec2{46, 14};
        case F::MeetingTable: return Vec2{72, 60};
        case F::WeaponRack: return Vec2{34, 10};
        case F::ArmorStand: return Vec2{18, 10};
        case F::Curtains: return Vec2{80, 6};
        case F::Bookshelf: return Vec2{40, 12};
        case F::WritingDesk: return Vec2{40, 16};
        case F::Bed: return Vec2{48, 40};
        case F::Wardrobe: return Vec2{36, 14};
        case F::Chest: return Vec2{30, 14};
        case F::Barrel: return Vec2{18, 10};
        case F::Crate: return Vec2{22, 12};
        case F::Plant: return Vec2{16, 8};
        case F::Chair: return Vec2{16, 8};
        case F::DiningTable: return Vec2{52, 26};
        case F::Counter: return Vec2{38, 16};
        case F::BreadOven: return Vec2{42, 20};
        case F::HearthPot: return Vec2{40, 18};
        case F::ChoppingTable: return Vec2{44, 16};
        case F::ProduceCrates: return Vec2{70, 18};
        case F::GrainSacks: return Vec2{30, 14};
        case F::LongTable: return Vec2{50, 64};
        case F::CarpenterBench: return Vec2{64, 22};
        case F::PlankStack: return Vec2{44, 20};
        case F::LogStack: return Vec2{46, 24};
        case F::Lathe: return Vec2{36, 16};
        case F::Post: return Vec2{14, 10};
        case F::HandleBarrel: return Vec2{18, 10};
        case F::WaterBarrel: return Vec2{18, 12};
        case F::Cot: return Vec2{38, 40};
        default: return std::nullopt;  // wall pieces and shavings
    }
}

// The box starts at the prop's position and extends towards positive y: a Bed of 48 by 40 covers x
// from -24 to 24 and y from 0 to 40.
Rect footprint_rect(float w, float h) { return Rect::centred({0.0f, h / 2.0f}, w / 2.0f, h / 2.0f); }

Rect prop_bounds(const PropSpawn& prop, const BuildingTable& buildings) {
    auto rects = prop_colliders(prop.kind, buildings);
    // A prop that blocks nothing still gets bounds, a box of 8 by 8 around its position.
    if (rects.empty()) return Rect::centred(prop.pos, 4.0f, 4.0f);
    // Starts from the first collider, not from an empty box, so the origin is not drawn in by
    // mistake. The two MineBeam boxes join to x from -21 to 22 and y from 0 to 20.
    Rect out = rects[0].shifted(prop.pos);
    for (const Rect& c : rects.subspan(1)) out = out.joined(c.shifted(prop.pos));
    return out;
}

Rect prop_bounds(const PropSpawn& prop) {
    if (!is_building(prop.kind)) return prop_bounds(prop, no_buildings());
    const auto& table = process_buildings();
    // If the file could not be loaded, the empty table makes a building fall back to the 8 by 8
    // box.
    return prop_bounds(prop, table.ok() ? *table : no_buildings());
}

const BuildingLayout* building_layout(PropKind kind) {
    if (!is_building(kind)) return nullptr;
    const auto& table = process_buildings();
    return table.ok() ? table->layout(kind) : nullptr;
}

// Sweeps the outline from its lowest y to its highest in strips of 4 units and makes one rectangle
// per strip, from the leftmost to the rightmost point found there. Notches in the side are
// therefore filled in between those two points, and slanted walls become steps that lean outwards.
// The door splits the strips it reaches.
std::vector<Rect> building_colliders(const BuildingLayout& layout) {
    const std::vector<Vec2>& p = layout.outline;
    std::vector<Rect> out;
    if (p.empty()) return out;
    float lo = p[0].y, hi = p[0].y;
    for (Vec2 v : p) {
        lo = std::min(lo, v.y);
        hi = std::max(hi, v.y);
    }
    // A flat outline encloses nothing; so does one whose points share a single y.
    if (hi <= lo) return out;
    const std::size_t n = p.size();

    // The x interval where the line y = c meets the outline, if it does.
    auto crossings = [&](float c, float& left, float& right) {
        bool any = false;
        auto take = [&](float x) {
            left = any ? std::min(left, x) : x;
            right = any ? std::max(right, x) : x;
            any = true;
        };
        for (std::size_t k = 1; k <= n; ++k) {
            // The modulo joins the last point back to the first, so the file need not repeat the
            // first point.
            Vec2 a = p[k - 1], b = p[k % n];
            // A positive product means both ends lie on the same side of the line. Zero means an
            // end touches it, which counts as a meeting.
            if ((b.y - c) * (a.y - c) > 0.0f) continue;
            // A level edge that gets here lies on the line itself; taking both ends also avoids
            // dividing by zero below.
            if (a.y == b.y) {
                take(a.x);
                take(b.x);
            } else {
                // Interpolates along the edge: from (0, 0) to (10, 20) the line y = 4 is met at x
                // = 4 / 20 * 10 = 2.
                take(a.x + (c - a.y) / (b.y - a.y) * (b.x - a.x));
            }
        }
        return any;
    };

    const Door& door = layout.door;
    float lower = lo;
    for (;;) {
        // The last strip is cut short at the top: heights 0 to 10 give 0 to 4, 4 to 8 and 8 to 10.
        float upper = std::min(lower + 4.0f, hi);
        float l0 = 0, r0 = 0, l1 = 0, r1 = 0;
        bool at_lower = crossings(lower, l0, r0);
        bool at_upper = crossings(upper, l1, r1);
        if (at_lower || at_upper) {
            float left = at_lower ? l0 : l1, right = at_lower ? r0 : r1;
            if (at_lower && at_upper) {
                left = std::min(left, l1);
                right = std::max(right, r1);
            }
            for (Vec2 v : p) {
                // A corner inside the strip can stick out further than the outline does at either
                // edge. Corners on an edge were already counted by crossings.
                if (lower < v.y && v.y < upper) {
                    left = std::min(left, v.x);
                    right = std::max(right, v.x);
                }
            }
            // A door exists only if it has width. Whole strips are opened, so with strips starting
            // at 0 a door.top of 10 clears the wall up to 12.
            if (door.right > door.left && door.top > lower) {
                // The wall left of the door, ended at right in case the outline stops before the
                // door begins.
                if (door.left > left) out.push_back(Rect::from_corners({left, lower}, {std::min(door.left, right), upper}));
                // What remains starts at the door's right side: a strip from -50 to 50 with a door
                // from -10 to 10 leaves -50 to -10 and 10 to 50. If nothing remains, the test
                // below adds no rectangle.
                left = std::max(left, door.right);
            }
            if (right > left) out.push_back(Rect::from_corners({left, lower}, {right, upper}));
        }
        // The second test stops an outline so far out that 4 units no longer move the strip.
        if (hi > upper && upper > lower) {
            lower = upper;
        } else {
            break;
        }
    }
    return out;
}

}  // namespace shared::world
