// The fixed words the data files name kinds of things by. A value is its variant index, the
// position in its declaration from 0, which other parts store, compare and send: keep the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "shared/data.hpp"

namespace shared {

enum class Facing : std::uint8_t {
    Down, Left, Right, Up
};
const data::EnumInfo& ron_enum(const Facing*);

}  // namespace shared

namespace shared::combat {

enum class MobKind : std::uint8_t {
    Slime, Wolf, Goblin, Bat, CaveTroll, CrystalSlime, CaveSpider
};
const data::EnumInfo& ron_enum(const MobKind*);

}  // namespace shared::combat

namespace shared::combat {

enum class Weapon : std::uint8_t {
    Bow, Sword, Axe, Rod
};
const data::EnumInfo& ron_enum(const Weapon*);

}  // namespace shared::combat

namespace shared::world {

enum class GroundKind : std::uint8_t {
    Grass, ForestFloor, Dirt, Cobblestone, Water, CaveFloor, CaveWall, Stones, CaveFloorPurple,
    CaveWallPurple, Void, Planks, Flagstone, Carpet, Rug
};
const data::EnumInfo& ron_enum(const GroundKind*);

}  // namespace shared::world

namespace shared::world {

enum class NpcKind : std::uint8_t {
    Auctioneer, Coachman, Weaponsmith, Herbalist, Cook, Woodworker, Mayor, Guard
};
const data::EnumInfo& ron_enum(const NpcKind*);

}  // namespace shared::world

namespace shared::world {

enum class WallLook : std::uint8_t {
    Plaster, Logs
};
const data::EnumInfo& ron_enum(const WallLook*);

}  // namespace shared::world

namespace shared::world {

enum class PlotSize : std::uint8_t {
    Small, Medium, Large
};
const data::EnumInfo& ron_enum(const PlotSize*);

}  // namespace shared::world

namespace shared::world {

enum class Tree : std::uint8_t {
    YangNa, Takhian, Taku, YomHom, Sai, Krang, Sak, Pradu, Phayung, Chingchan, Makha, Daeng,
    Tabaek, Thongkwao, Maklua, Teng, Rang, Hiang, Phluang, MakhamPom, Kongkang, Samae, Lamphu,
    SonThale, Hukwang, Mamuang, Makham, Khanun, Maphrao, Tan, Durian, Mangkhut, Ngo, Lamyai,
    Krathon, Ratchaphruek, Inthanin, Nonsi, HangNokyung, Peep, Phikun, Leelawadee, Pho, Chamchuri,
    Kankrao, Sadao, Khilek, Yangphara
};
const data::EnumInfo& ron_enum(const Tree*);

}  // namespace shared::world

namespace shared::world {

enum class Herb : std::uint8_t {
    Khamin, Khing, Kha, Phlai, Krachai, Takhrai, Fathalai, Buabok, WanHangchorakhe, Toei, Kaphrao,
    Horapha, Maenglak, Chaphlu, SaletPhangphon, Boraphet, Rangchuet, Anchan, Krachiap, Makrut
};
const data::EnumInfo& ron_enum(const Herb*);

}  // namespace shared::world

namespace shared::world {

enum class Furniture : std::uint8_t {
    Throne, MayorDesk, Pillar, Fireplace, MeetingTable, WeaponRack, ArmorStand, Curtains,
    Bookshelf, WritingDesk, Bed, Wardrobe, Chest, Barrel, Crate, Plant, Chair, WallBanner,
    WallShield, WallTorch, WallSwords, WallMap, DiningTable, Counter, BreadOven, HearthPot,
    ChoppingTable, ProduceCrates, GrainSacks, LongTable, CarpenterBench, PlankStack, LogStack,
    Lathe, Post, HandleBarrel, WaterBarrel, Cot, FoodShelf, WallHams, WallGarlic, WallLantern,
    ToolWall, Shavings
};
const data::EnumInfo& ron_enum(const Furniture*);

}  // namespace shared::world

namespace shared::world {

// A kind of placed world object. Seven variants carry one payload byte (a look number or a
// species); for the others the payload is always 0, so comparing and hashing the pair is
// comparing the kinds.
struct PropKind {
    enum Variant : std::uint8_t {
        PineTree, OakTree, AutumnTree, Bush, Fern, RockSmall, Boulder, Crate, Barrel, Well,
        Campfire, FenceH, FencePost, Decor, Crop, MarketStall, Workbench, DeadTree, MossyLog,
        GlowMushrooms, CaveEntrance, Stalagmite, CrystalCluster, IronVein, CaveTorch, CaveExit,
        Bridge, Coach, Banner, Lodge, Dock, Rabbit, Deer, Picket, Branch, Tuft, Smithy, Apothecary,
        Cookhouse, WoodShed, Forge, Anvil, WeaponRack, Dummy, HerbRack, SmokeRack, LogPile,
        Sawhorse, HomeSmith, HomeHerbalist, HomeFisher, HomeFruit, FruitStall, FishStall, Tree,
        DeadFruit, Herb, Manor, Furniture, Minecart, MinecartTipped, Bones, Pickaxe, Planks,
        MineBeam, EggSac, Web, WebFloor, RailH, RailV, RailSW, RailSE, RailNW, RailNE, Rope, Skull,
        Pebbles, MithrilGold, MithrilBlue, CrystalBlue, CrystalGreen, CrystalPurple, CrystalYellow,
        WallTorch, Lantern, Scaffold, StoneCrate, TunnelMouth, MineDoor
    };

    Variant variant = PineTree;
    std::uint8_t payload = 0;

    constexpr PropKind() = default;
    constexpr PropKind(Variant v, std::uint8_t p = 0) : variant(v), payload(has_payload(v) ? p : 0) {}
    static constexpr PropKind tree(world::Tree t) { return {Tree, static_cast<std::uint8_t>(t)}; }
    static constexpr PropKind dead_fruit(world::Tree t) { return {DeadFruit, static_cast<std::uint8_t>(t)}; }
    static constexpr PropKind herb(world::Herb h) { return {Herb, static_cast<std::uint8_t>(h)}; }
    static constexpr PropKind furniture(world::Furniture f) { return {Furniture, static_cast<std::uint8_t>(f)}; }

    static constexpr bool has_payload(Variant v) {
        return v == Decor || v == Crop || v == Tree || v == DeadFruit || v == Herb || v == Furniture || v == Pebbles;
    }
    // Variant in the high byte, payload in the low one: a total order and a hash key.
    constexpr std::uint16_t key() const { return static_cast<std::uint16_t>(variant << 8 | payload); }
    constexpr bool operator==(const PropKind&) const = default;
    constexpr bool operator<(const PropKind& o) const { return key() < o.key(); }
};

inline constexpr std::size_t kPropKindCount = 89;
const data::EnumInfo& prop_kind_info();

// (kind, weight): one element of a scatter's `kinds`.
using WeightedKind = std::pair<PropKind, std::uint32_t>;

}  // namespace shared::world

template <>
struct std::hash<shared::world::PropKind> {
    std::size_t operator()(const shared::world::PropKind& k) const noexcept { return k.key(); }
};

namespace shared::data {
template <>
struct Codec<world::PropKind> {
    static void read(Reader& r, world::PropKind& out);
};
}  // namespace shared::data
