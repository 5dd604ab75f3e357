/*
 * Supplies the name tables that tie words in the data files to enum values, and the reader that
 * turns a prop's text into a PropKind. A name's position in its table is the variant's value, so
 * each table must keep the order of its enum in the header. The prop reader finds the variant by
 * name first and then, for kinds that carry one, reads a payload, which may itself be a tree, herb
 * or furniture word.
 */
#include "shared/enums.hpp"

#include <array>

namespace shared {

// The parameter is unnamed and never read: its pointer type alone selects the overload, so a null
// pointer will do. The table is static, so the returned reference stays valid between calls.
const data::EnumInfo& ron_enum(const Facing*) {
    // Too many names for the written size fail to compile, but too few leave empty names at the
    // end, so change size and list together.
    static constexpr std::array<std::string_view, 4> names = {
        "Down", "Left", "Right", "Up"
    };
    static const data::EnumInfo info{"Facing", names};
    return info;
}

}  // namespace shared

namespace shared::combat {

// Add a new mob at the end, here and in MobKind: one inserted before CaveSpider would shift its
// index 6.
const data::EnumInfo& ron_enum(const MobKind*) {
    static constexpr std::array<std::string_view, 7> names = {
        "Slime", "Wolf", "Goblin", "Bat", "CaveTroll", "CrystalSlime", "CaveSpider"
    };
    static const data::EnumInfo info{"MobKind", names};
    return info;
}

}  // namespace shared::combat

namespace shared::combat {

const data::EnumInfo& ron_enum(const Weapon*) {
    static constexpr std::array<std::string_view, 4> names = {
        "Bow", "Sword", "Axe", "Rod"
    };
    static const data::EnumInfo info{"Weapon", names};
    return info;
}

}  // namespace shared::combat

namespace shared::world {

// An index means nothing without its enum: "Planks" is 11 here but 63 in prop_kind_info.
const data::EnumInfo& ron_enum(const GroundKind*) {
    static constexpr std::array<std::string_view, 15> names = {
        "Grass", "ForestFloor", "Dirt", "Cobblestone", "Water", "CaveFloor", "CaveWall", "Stones",
        "CaveFloorPurple", "CaveWallPurple", "Void", "Planks", "Flagstone", "Carpet", "Rug"
    };
    static const data::EnumInfo info{"GroundKind", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

const data::EnumInfo& ron_enum(const NpcKind*) {
    static constexpr std::array<std::string_view, 8> names = {
        "Auctioneer", "Coachman", "Weaponsmith", "Herbalist", "Cook", "Woodworker", "Mayor",
        "Guard"
    };
    static const data::EnumInfo info{"NpcKind", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

const data::EnumInfo& ron_enum(const WallLook*) {
    static constexpr std::array<std::string_view, 2> names = {
        "Plaster", "Logs"
    };
    static const data::EnumInfo info{"WallLook", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

const data::EnumInfo& ron_enum(const PlotSize*) {
    static constexpr std::array<std::string_view, 3> names = {
        "Small", "Medium", "Large"
    };
    static const data::EnumInfo info{"PlotSize", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

// PropKind stores a tree as its index in one payload byte, so Durian is kept as 30. Reordering
// would change the species of stored props.
const data::EnumInfo& ron_enum(const Tree*) {
    static constexpr std::array<std::string_view, 48> names = {
        "YangNa", "Takhian", "Taku", "YomHom", "Sai", "Krang", "Sak", "Pradu", "Phayung",
        "Chingchan", "Makha", "Daeng", "Tabaek", "Thongkwao", "Maklua", "Teng", "Rang", "Hiang",
        "Phluang", "MakhamPom", "Kongkang", "Samae", "Lamphu", "SonThale", "Hukwang", "Mamuang",
        "Makham", "Khanun", "Maphrao", "Tan", "Durian", "Mangkhut", "Ngo", "Lamyai", "Krathon",
        "Ratchaphruek", "Inthanin", "Nonsi", "HangNokyung", "Peep", "Phikun", "Leelawadee", "Pho",
        "Chamchuri", "Kankrao", "Sadao", "Khilek", "Yangphara"
    };
    static const data::EnumInfo info{"Tree", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

const data::EnumInfo& ron_enum(const Herb*) {
    static constexpr std::array<std::string_view, 20> names = {
        "Khamin", "Khing", "Kha", "Phlai", "Krachai", "Takhrai", "Fathalai", "Buabok",
        "WanHangchorakhe", "Toei", "Kaphrao", "Horapha", "Maenglak", "Chaphlu", "SaletPhangphon",
        "Boraphet", "Rangchuet", "Anchan", "Krachiap", "Makrut"
    };
    static const data::EnumInfo info{"Herb", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

// Some words also name props: "Crate" is 14 here and 7 in prop_kind_info, so the type being read
// decides which applies.
const data::EnumInfo& ron_enum(const Furniture*) {
    static constexpr std::array<std::string_view, 44> names = {
        "Throne", "MayorDesk", "Pillar", "Fireplace", "MeetingTable", "WeaponRack", "ArmorStand",
        "Curtains", "Bookshelf", "WritingDesk", "Bed", "Wardrobe", "Chest", "Barrel", "Crate",
        "Plant", "Chair", "WallBanner", "WallShield", "WallTorch", "WallSwords", "WallMap",
        "DiningTable", "Counter", "BreadOven", "HearthPot", "ChoppingTable", "ProduceCrates",
        "GrainSacks", "LongTable", "CarpenterBench", "PlankStack", "LogStack", "Lathe", "Post",
        "HandleBarrel", "WaterBarrel", "Cot", "FoodShelf", "WallHams", "WallGarlic", "WallLantern",
        "ToolWall", "Shavings"
    };
    static const data::EnumInfo info{"Furniture", names};
    return info;
}

}  // namespace shared::world

namespace shared::world {

// Lists only the variant words; the Codec below reads payloads. The names must match
// PropKind::Variant in order and kPropKindCount in number.
const data::EnumInfo& prop_kind_info() {
    static constexpr std::array<std::string_view, 89> names = {
        "PineTree", "OakTree", "AutumnTree", "Bush", "Fern", "RockSmall", "Boulder", "Crate",
        "Barrel", "Well", "Campfire", "FenceH", "FencePost", "Decor", "Crop", "MarketStall",
        "Workbench", "DeadTree", "MossyLog", "GlowMushrooms", "CaveEntrance", "Stalagmite",
        "CrystalCluster", "IronVein", "CaveTorch", "CaveExit", "Bridge", "Coach", "Banner",
        "Lodge", "Dock", "Rabbit", "Deer", "Picket", "Branch", "Tuft", "Smithy", "Apothecary",
        "Cookhouse", "WoodShed", "Forge", "Anvil", "WeaponRack", "Dummy", "HerbRack", "SmokeRack",
        "LogPile", "Sawhorse", "HomeSmith", "HomeHerbalist", "HomeFisher", "HomeFruit",
        "FruitStall", "FishStall", "Tree", "DeadFruit", "Herb", "Manor", "Furniture", "Minecart",
        "MinecartTipped", "Bones", "Pickaxe", "Planks", "MineBeam", "EggSac", "Web", "WebFloor",
        "RailH", "RailV", "RailSW", "RailSE", "RailNW", "RailNE", "Rope", "Skull", "Pebbles",
        "MithrilGold", "MithrilBlue", "CrystalBlue", "CrystalGreen", "CrystalPurple",
        "CrystalYellow", "WallTorch", "Lantern", "Scaffold", "StoneCrate", "TunnelMouth",
        "MineDoor"
    };
    static const data::EnumInfo info{"PropKind", names};
    return info;
}

}  // namespace shared::world

namespace shared::data {

// `Tree(Durian)` gives variant 54 and payload 30, so key() is 54 * 256 + 30 = 13854. out is
// assigned only after the last part has been read.
void Codec<world::PropKind>::read(Reader& r, world::PropKind& out) {
    using world::PropKind;
    Reader::Nest nest(r);
    auto variant = static_cast<PropKind::Variant>(read_variant(r, world::prop_kind_info()));
    // A kind without payload ends at its word, and no parenthesis is read. The PropKind
    // constructor zeroes payloads by the same test, so a new payload kind must also be added to
    // has_payload.
    if (!PropKind::has_payload(variant)) {
        out = PropKind(variant);
        return;
    }
    r.expect('(', "Expected opening `(`");
    std::uint8_t payload = 0;
    {
        // The block ends the inner Nest before the comma and closing parenthesis are read.
        Reader::Nest inner(r);
        switch (variant) {
            case PropKind::Tree:
            case PropKind::DeadFruit: payload = static_cast<std::uint8_t>(read_value<world::Tree>(r)); break;
            case PropKind::Herb: payload = static_cast<std::uint8_t>(read_value<world::Herb>(r)); break;
            case PropKind::Furniture: payload = static_cast<std::uint8_t>(read_value<world::Furniture>(r)); break;
            // Reached by Decor, Crop and Pebbles, whose payload is a plain number of one byte. A
            // new kind whose payload is a word needs its own case above.
            default: payload = read_value<std::uint8_t>(r); break;
        }
    }
    r.eat_comma();
    r.expect(')', "Expected closing `)`");
    out = PropKind(variant, payload);
}

}  // namespace shared::data
