/*
 * Answers how each kind of prop looks: its pictures, drawn size, shadow, tufts, placement and
 * lift. Most answers come from one table indexed directly by the kind's variant number, so its
 * rows must stay in the order of the variants. Kinds that carry a payload, such as trees, herbs
 * and furniture, have their paths built from enum names, and trees take their size from a class.
 * prop_hd_table answers from memory alone; prop_hd_sprite builds on it, adding the view and, for
 * some rows, a size read from the picture file.
 */
#include "client/world_view/prop_art.hpp"

#include <cctype>

#include "client/world_view/iso.hpp"

namespace client::map_view {

namespace {

using shared::world::Furniture;
using shared::world::Tree;
using V = PropKind::Variant;

// Where an HD size comes from: fixed, or the picture's header with the table's value as fallback.
enum class Size : std::uint8_t { Fixed, Read };

// One kind's art. An empty plain path is built from the payload; hd "" = none, "=" = the plain
// picture; a zero width means no shadow or no tufts.
struct Row {
    // Empty for Tree, DeadFruit, Herb and Furniture, whose paths prop_sprite builds. Pebbles has a
    // path here, but prop_sprite picks its picture by payload as well.
    std::string_view plain;
    std::string_view hd;
    // The size of the HD picture, so it goes unused when hd is empty. Tree and DeadFruit leave it
    // at zero because prop_hd_table puts the size of the tree's class in its place.
    float width, height;
    // Read makes prop_hd_sprite open the picture for its size, with width and height kept for when
    // that fails.
    Size size;
    // Left empty for Tree, whose shadow depends on its class; prop_extent handles that kind before
    // it looks here.
    Extent shadow;
    TuftRule tufts;
    std::string_view iso;
    // Not consulted for Furniture, where prop_placement decides by payload.
    Placement placement;
};

// clang-format off
constexpr std::array<Row, shared::world::kPropKindCount> kRows{{
    {"game/art/pine.png", "game/art/hd_pine.png", 65, 200, Size::Fixed, {40, 13, 3}, {2, 14}, "game/iso/px/pine.png", Placement::Sorted},  // 0 PineTree
    {"game/art/broadleaf.png", "game/art/hd_spruce.png", 62, 125, Size::Fixed, {46, 15, 3}, {2, 14}, "game/iso/px/oak.png", Placement::Sorted},  // 1 OakTree
    {"game/art/broadleaf2.png", "game/art/hd_pine2.png", 56, 190, Size::Fixed, {40, 13, 3}, {2, 14}, "game/iso/px/oak2.png", Placement::Sorted},  // 2 AutumnTree
    {"game/art/bush.png", "game/art/hd_bush.png", 40, 45, Size::Fixed, {30, 9, 2}, {}, "game/iso/px/bush.png", Placement::Sorted},  // 3 Bush
    {"game/art/fern.png", "game/art/hd_fern.png", 20, 20, Size::Fixed, {}, {}, "", Placement::Sorted},  // 4 Fern
    {"game/art/rock_small.png", "", 0, 0, Size::Fixed, {18, 7, 2}, {}, "game/iso/px/rocks_small.png", Placement::Sorted},  // 5 RockSmall
    {"game/art/boulder.png", "game/art/hd_boulder.png", 86, 74, Size::Fixed, {92, 26, 8}, {2, 34}, "game/iso/px/rocks.png", Placement::Sorted},  // 6 Boulder
    {"game/td/crates.png", "", 0, 0, Size::Fixed, {30, 10, 2}, {}, "game/iso/px/crates.png", Placement::Sorted},  // 7 Crate
    {"game/props/barrel_v2.png", "", 0, 0, Size::Fixed, {30, 10, 2}, {}, "game/iso/px/crates.png", Placement::Sorted},  // 8 Barrel
    {"game/td/well.png", "", 0, 0, Size::Fixed, {30, 10, 2}, {}, "game/iso/px/well.png", Placement::Sorted},  // 9 Well
    {"game/props/campfire_base.png", "game/art/hd_campfire.png", 32, 26, Size::Fixed, {}, {}, "", Placement::Sorted},  // 10 Campfire
    {"game/props/fence_h_v2.png", "", 0, 0, Size::Fixed, {}, {}, "game/iso/px/fence.png", Placement::Sorted},  // 11 FenceH
    {"game/props/fence_post_v2.png", "game/art/hd_post.png", 6, 26, Size::Fixed, {}, {}, "", Placement::Sorted},  // 12 FencePost
    {"game/decor/decor.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 13 Decor
    {"game/decor/crops.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 14 Crop
    {"game/props/market_stall.png", "", 0, 0, Size::Fixed, {}, {}, "game/iso/px/shop.png", Placement::Sorted},  // 15 MarketStall
    {"game/props/workbench.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 16 Workbench
    {"game/art/dead_tree.png", "", 0, 0, Size::Fixed, {28, 9, 2}, {2, 14}, "game/iso/px/dead_tree.png", Placement::Sorted},  // 17 DeadTree
    {"game/props/mossy_log.png", "", 0, 0, Size::Fixed, {40, 10, 3}, {}, "", Placement::Sorted},  // 18 MossyLog
    {"game/props/glow_mushrooms.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 19 GlowMushrooms
    {"game/props/cave_entrance.png", "", 0, 0, Size::Fixed, {}, {}, "game/iso/px/cave_entrance.png", Placement::Sorted},  // 20 CaveEntrance
    {"game/props/stalagmite.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 21 Stalagmite
    {"game/props/crystal_cluster.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 22 CrystalCluster
    {"game/props/iron_vein.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 23 IronVein
    {"game/props/torch_base.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 24 CaveTorch
    {"game/props/cave_exit.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 25 CaveExit
    {"game/props/bridge_v2.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Flat},  // 26 Bridge
    {"game/props/coach.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 27 Coach
    {"game/props/banner.png", "", 0, 0, Size::Fixed, {}, {}, "", Placement::Sorted},  // 28 Banner
    {"game/art/lodge.png", "game/art/hd_lodge.png", 200, 198, Size::Fixed, {230, 44, 12}, {4, 96}, "", Placement::Sorted},  // 29 Lodge
    {"game/art/dock.png", "game/art/hd_dock.png", 120, 92, Size::Fixed, {}, {}, "", Placement::Flat},  // 30 Dock
    {"game/art/rabbit.png", "game/art/hd_rabbit.png", 15, 17, Size::Fixed, {12, 4, 1}, {}, "", Placement::Sorted},  // 31 Rabbit
    {"game/art/deer.png", "game/art/hd_deer.png", 40, 38, Size::Fixed, {30, 8, 2}, {}, "", Placement::Sorted},  // 32 Deer
    {"game/art/picket.png", "game/art/hd_picket.png", 60, 22, Size::Fixed, {}, {}, "", Placement::Sorted},  // 33 Picket
    {"game/art/hd_branch.png", "=", 38, 33, Size::Fixed, {}, {}, "", Placement::Sorted},  // 34 Branch
    {"game/art/hd_tuft.png", "=", 20, 12, Size::Fixed, {}, {}, "", Placement::Sorted},  // 35 Tuft
    {"game/art/hd_smithy.png", "=", 180, 169, Size::Fixed, {210, 40, 12}, {3, 80}, "", Placement::Sorted},  // 36 Smithy
    {"game/art/hd_apothecary.png", "=", 160, 149, Size::Fixed, {186, 38, 12}, {3, 80}, "", Placement::Sorted},  // 37 Apothecary
    {"game/art/hd_restaurant.png", "=", 180, 180, Size::Read, {186, 38, 12}, {3, 80}, "", Placement::Sorted},  // 38 Cookhouse
    {"game/art/hd_woodshop.png", "=", 180, 172, Size::Read, {186, 38, 12}, {3, 80}, "", Placement::Sorted},  // 39 WoodShed
    {"game/art/hd_forge.png", "=", 44, 52, Size::Fixed, {54, 14, 4}, {}, "", Placement::Sorted},  // 40 Forge
    {"game/art/hd_anvil.png", "=", 26, 36, Size::Fixed, {24, 8, 2}, {}, "", Placement::Sorted},  // 41 Anvil
    {"game/art/hd_weapon_rack.png", "=", 44, 59, Size::Fixed, {44, 10, 2}, {}, "", Placement::Sorted},  // 42 WeaponRack
    {"game/art/hd_dummy.png", "=", 26, 47, Size::Fixed, {24, 8, 2}, {}, "", Placement::Sorted},  // 43 Dummy
    {"game/art/hd_herb_rack.png", "=", 44, 38, Size::Fixed, {44, 10, 2}, {}, "", Placement::Sorted},  // 44 HerbRack
    {"game/art/hd_smoke_rack.png", "=", 44, 47, Size::Fixed, {44, 10, 2}, {}, "", Placement::Sorted},  // 45 SmokeRack
    {"game/art/hd_log_pile.png", "=", 54, 47, Size::Fixed, {54, 14, 4}, {}, "", Placement::Sorted},  // 46 LogPile
    {"game/art/hd_sawhorse.png", "=", 44, 46, Size::Fixed, {44, 10, 2}, {}, "", Placement::Sorted},  // 47 Sawhorse
    {"game/art/townsfolk/hd_home_smith.png", "=", 140, 132, Size::Fixed, {}, {}, "", Placement::Sorted},  // 48 HomeSmith
    {"game/art/townsfolk/hd_home_herbalist.png", "=", 140, 127, Size::Fixed, {}, {}, "", Placement::Sorted},  // 49 HomeHerbalist
    {"game/art/townsfolk/hd_home_fisher.png", "=", 140, 132, Size::Fixed, {}, {}, "", Placement::Sorted},  // 50 HomeFisher
    {"game/art/townsfolk/hd_home_fruit.png", "=", 140, 139, Size::Fixed, {}, {}, "", Placement::Sorted},  // 51 HomeFruit
    {"game/art/townsfolk/hd_stall_fruit.png", "=", 72, 79, Size::Fixed, {}, {}, "", Placement::Sorted},  // 52 FruitStall
    {"game/art/townsfolk/hd_stall_fish.png", "=", 72, 79, Size::Fixed, {}, {}, "", Placement::Sorted},  // 53 FishStall
    {"", "=", 0, 0, Size::Read, {}, {2, 14}, "", Placement::Sorted},  // 54 Tree
    {"", "=", 0, 0, Size::Read, {28, 9, 2}, {2, 14}, "", Placement::Sorted},  // 55 DeadFruit
    {"", "=", 26, 28, Size::Read, {16, 5, 1}, {}, "", Placement::Sorted},  // 56 Herb
    {"game/art/hd_manor.png", "=", 220, 235, Size::Read, {240, 44, 12}, {4, 100}, "", Placement::Sorted},  // 57 Manor
    {"", "=", 32, 32, Size::Read, {}, {}, "", Placement::Sorted},  // 58 Furniture
    {"game/art/hd_minecart.png", "=", 40, 41, Size::Fixed, {44, 12, 3}, {}, "", Placement::Sorted},  // 59 Minecart
    {"game/art/hd_minecart_tipped.png", "=", 44, 44, Size::Fixed, {44, 12, 3}, {}, "", Placement::Sorted},  // 60 MinecartTipped
    {"game/art/hd_bones.png", "=", 30, 21, Size::Fixed, {}, {}, "", Placement::Flat},  // 61 Bones
    {"game/art/hd_pickaxe.png", "=", 26, 27, Size::Fixed, {}, {}, "", Placement::Flat},  // 62 Pickaxe
    {"game/art/hd_planks.png", "=", 36, 31, Size::Fixed, {44, 12, 3}, {}, "", Placement::Sorted},  // 63 Planks
    {"game/art/hd_mine_beam.png", "=", 52, 75, Size::Fixed, {}, {}, "", Placement::Sorted},  // 64 MineBeam
    {"game/art/hd_egg_sac.png", "=", 21, 20, Size::Fixed, {26, 8, 2}, {}, "", Placement::Sorted},  // 65 EggSac
    {"game/art/hd_web.png", "=", 38, 41, Size::Fixed, {}, {}, "", Placement::Sorted},  // 66 Web
    {"game/art/hd_web_floor.png", "=", 51, 45, Size::Fixed, {}, {}, "", Placement::Flat},  // 67 WebFloor
    {"game/art/hd_rail_h.png", "=", 64, 24, Size::Fixed, {}, {}, "", Placement::Flat},  // 68 RailH
    {"game/art/hd_rail_v.png", "=", 24, 64, Size::Fixed, {}, {}, "", Placement::Flat},  // 69 RailV
    {"game/art/hd_rail_sw.png", "=", 48, 48, Size::Fixed, {}, {}, "", Placement::Flat},  // 70 RailSW
    {"game/art/hd_rail_se.png", "=", 48, 48, Size::Fixed, {}, {}, "", Placement::Flat},  // 71 RailSE
    {"game/art/hd_rail_nw.png", "=", 48, 48, Size::Fixed, {}, {}, "", Placement::Flat},  // 72 RailNW
    {"game/art/hd_rail_ne.png", "=", 48, 48, Size::Fixed, {}, {}, "", Placement::Flat},  // 73 RailNE
    {"game/art/hd_rope.png", "=", 24, 24, Size::Fixed, {}, {}, "", Placement::Flat},  // 74 Rope
    {"game/art/hd_skull.png", "=", 10, 9, Size::Fixed, {}, {}, "", Placement::Flat},  // 75 Skull
    {"game/art/mine/hd_pebbles_a.png", "=", 20, 14, Size::Read, {}, {}, "", Placement::Sorted},  // 76 Pebbles
    {"game/art/mine/hd_mithril_gold.png", "=", 32, 28, Size::Read, {}, {}, "", Placement::Sorted},  // 77 MithrilGold
    {"game/art/mine/hd_mithril_blue.png", "=", 32, 28, Size::Read, {}, {}, "", Placement::Sorted},  // 78 MithrilBlue
    {"game/art/mine/hd_crystal_blue.png", "=", 28, 36, Size::Read, {}, {}, "", Placement::Sorted},  // 79 CrystalBlue
    {"game/art/mine/hd_crystal_green.png", "=", 30, 38, Size::Read, {}, {}, "", Placement::Sorted},  // 80 CrystalGreen
    {"game/art/mine/hd_crystal_purple.png", "=", 28, 30, Size::Read, {}, {}, "", Placement::Sorted},  // 81 CrystalPurple
    {"game/art/mine/hd_crystal_yellow.png", "=", 28, 32, Size::Read, {}, {}, "", Placement::Sorted},  // 82 CrystalYellow
    {"game/art/mine/hd_wall_torch.png", "=", 14, 24, Size::Read, {}, {}, "", Placement::Sorted},  // 83 WallTorch
    {"game/art/mine/hd_lantern.png", "=", 12, 18, Size::Read, {}, {}, "", Placement::Sorted},  // 84 Lantern
    {"game/art/mine/hd_scaffold.png", "=", 80, 129, Size::Read, {}, {}, "", Placement::Sorted},  // 85 Scaffold
    {"game/art/mine/hd_stone_crate.png", "=", 30, 28, Size::Read, {}, {}, "", Placement::Sorted},  // 86 StoneCrate
    {"game/art/mine/hd_tunnel_mouth.png", "=", 80, 68, Size::Read, {}, {}, "", Placement::Sorted},  // 87 TunnelMouth
    {"game/art/mine/hd_mine_door.png", "=", 72, 90, Size::Read, {}, {}, "", Placement::Sorted},  // 88 MineDoor
}};
// clang-format on

const Row& row(PropKind kind) { return kRows[kind.variant]; }

// An index past the end gives the last name, so an unknown payload still leads to a well-formed
// path. The list must hold at least one name, since back() on an empty one is undefined.
std::string_view variant_name(const shared::data::EnumInfo& info, std::uint8_t index) {
    return index < info.variants.size() ? info.variants[index] : info.variants.back();
}

// The typed null pointer is there for its type, which selects the name list of Tree; the other
// ron_enum calls work the same way.
std::string tree_name(std::uint8_t payload) {
    return file_name(variant_name(shared::world::ron_enum(static_cast<const Tree*>(nullptr)), payload));
}

// The furniture pictures that do not follow the name rule.
std::string furniture_path(std::uint8_t payload) {
    // These pieces have names that would lead elsewhere: by the rule Barrel would become
    // hd_barrel.png, while the indoor picture is hd_barrel_in.png. A new piece needs a case here
    // only if its file breaks the rule.
    switch (static_cast<Furniture>(payload)) {
        case Furniture::WeaponRack: return "game/art/hd_weapon_rack_in.png";
        case Furniture::Barrel: return "game/art/hd_barrel_in.png";
        case Furniture::Crate: return "game/art/hd_crate_in.png";
        case Furniture::Post: return "game/art/hd_shop_post.png";
        case Furniture::FoodShelf: return "game/art/hd_wall_food_shelf.png";
        case Furniture::ToolWall: return "game/art/hd_wall_tools.png";
        default: break;
    }
    // The usual rule: a piece named WallBanner gives game/art/hd_wall_banner.png.
    const auto& info = shared::world::ron_enum(static_cast<const Furniture*>(nullptr));
    return "game/art/hd_" + file_name(variant_name(info, payload)) + ".png";
}

// What the trees of one size class have in common: the drawn size and the shadow. The size also
// serves dead fruit trees, scaled down, but the shadow does not.
struct ClassArt {
    float width, height;
    Extent shadow;
};
// Indexed by the numeric value of TreeClass, so the entries must follow that enum's order; here
// they run from the tallest to the shortest.
constexpr std::array<ClassArt, 3> kClasses{{
    {76, 190, {54, 17, 3}},
    {64, 160, {44, 14, 3}},
    {52, 130, {34, 11, 2}},
}};
// A payload that matches no listed tree comes out of tree_class as Medium, so it still finds an
// entry.
const ClassArt& class_art(std::uint8_t payload) {
    return kClasses[static_cast<std::size_t>(tree_class(static_cast<Tree>(payload)))];
}

// Furniture that hangs on a wall, which prop_lift raises. A piece missing from this list is
// treated as standing on the floor, so a new wall piece has to be added here.
bool wall_mounted(Furniture f) {
    switch (f) {
        case Furniture::WallBanner: case Furniture::WallShield: case Furniture::WallTorch:
        case Furniture::WallSwords: case Furniture::WallMap: case Furniture::FoodShelf:
        case Furniture::WallHams: case Furniture::WallGarlic: case Furniture::WallLantern:
        case Furniture::ToolWall:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Asks the isometric switch on every call and stores nothing, so answers that depend on the view
// follow a change of it at once.
ArtView current_view() { return iso::enabled() ? ArtView::Iso : ArtView::Plain; }

// Turns an enum name into the spelling used in file names: YangNa becomes yang_na. Each capital
// after the first character gets its own underscore, so two in a row are split, AB giving a_b.
// Digits and other characters pass through unchanged.
std::string file_name(std::string_view camel) {
    std::string out;
    out.reserve(camel.size() + 4);
    for (std::size_t i = 0; i < camel.size(); ++i) {
        // isupper and tolower are undefined for negative values other than EOF, which a plain char
        // may hold, hence the unsigned type.
        const auto c = static_cast<unsigned char>(camel[i]);
        if (std::isupper(c)) {
            if (i > 0) out += '_';
            out += static_cast<char>(std::tolower(c));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The class decides a tree's fallback size and its shadow. A tree named in neither list is Medium,
// so one added to the enum without a case here takes that size without any compile error.
TreeClass tree_class(Tree tree) {
    switch (tree) {
        case Tree::YangNa: case Tree::Takhian: case Tree::Sai: case Tree::Krang: case Tree::Sak:
        case Tree::Pradu: case Tree::Makha: case Tree::SonThale: case Tree::Maphrao: case Tree::Tan:
        case Tree::Durian: case Tree::Peep: case Tree::Pho: case Tree::Chamchuri:
            return TreeClass::Large;
        case Tree::MakhamPom: case Tree::Samae: case Tree::Mangkhut: case Tree::Ngo: case Tree::Lamyai:
        case Tree::Krathon: case Tree::Leelawadee: case Tree::Kankrao: case Tree::Khilek:
            return TreeClass::Small;
        default:
            return TreeClass::Medium;
    }
}

// Gives the plain picture's path for every kind, without checking that the file exists. A Tree
// payload of YangNa gives game/art/plants/yang_na.png, and a DeadFruit payload of Durian gives
// game/art/plants/dead_durian.png.
std::string prop_sprite(PropKind kind) {
    switch (kind.variant) {
        case V::Tree: return "game/art/plants/" + tree_name(kind.payload) + ".png";
        case V::DeadFruit: return "game/art/plants/dead_" + tree_name(kind.payload) + ".png";
        case V::Herb: {
            const auto& info = shared::world::ron_enum(static_cast<const shared::world::Herb*>(nullptr));
            return "game/art/plants/herb_" + file_name(variant_name(info, kind.payload)) + ".png";
        }
        case V::Furniture: return furniture_path(kind.payload);
        case V::Pebbles:
            // Payloads 0 and 1 have their own pictures and every higher one shares the third.
            // prop_hd_table splits its sizes the same way, so the two must change together.
            return kind.payload == 0   ? "game/art/mine/hd_pebbles_a.png"
                   : kind.payload == 1 ? "game/art/mine/hd_pebbles_b.png"
                                       : "game/art/mine/hd_pebbles_c.png";
        default: return std::string(row(kind).plain);
    }
}

// Touches no file, so for Size::Read rows the size is only the fallback. Callers that need just
// the path, such as kind_pictures, can use it cheaply and in either view.
std::optional<HdArt> prop_hd_table(PropKind kind) {
    const Row& r = row(kind);
    if (r.hd.empty()) return std::nullopt;
    // For "=" the path comes from prop_sprite rather than the row's plain field, because payload
    // kinds have nothing in that field.
    HdArt art{r.hd == "=" ? prop_sprite(kind) : std::string(r.hd), r.width, r.height};
    switch (kind.variant) {
        case V::Tree:
            art.width = class_art(kind.payload).width;
            art.height = class_art(kind.payload).height;
            break;
        // A dead fruit tree is drawn at 85 percent of its living class: 76 x 190 becomes 64.6 x
        // 161.5.
        case V::DeadFruit:
            art.width = class_art(kind.payload).width * 0.85f;
            art.height = class_art(kind.payload).height * 0.85f;
            break;
        case V::Pebbles:
            // Payload 0 keeps the row's 20 x 14.
            if (kind.payload == 1) art.width = 18, art.height = 13;
            else if (kind.payload != 0) art.width = 22, art.height = 15;
            break;
        default: break;
    }
    return art;
}

// The isometric view has no HD art, so it returns before any lookup. Otherwise a Size::Read kind
// opens its picture on each call, as no result is kept here, which matters to code that asks for
// many props.
std::optional<HdArt> prop_hd_sprite(PropKind kind, ArtView view) {
    if (view == ArtView::Iso) return std::nullopt;
    auto art = prop_hd_table(kind);
    if (art && row(kind).size == Size::Read) {
        // The table's size goes in as the fallback, so a missing or unreadable picture still gets
        // a usable one. For Cookhouse, a header of 360 x 344 pixels gives 180 x 172, and no header
        // gives the row's 180 x 180.
        const auto size = art_size(art->path, {art->width, art->height});
        art->width = size.x;
        art->height = size.y;
    }
    return art;
}

std::optional<HdArt> prop_hd_sprite(PropKind kind) { return prop_hd_sprite(kind, current_view()); }

// A zero width means no shadow. DeadFruit takes the fixed shadow of its row whatever the class of
// its tree, unlike Tree, whose shadow grows with the class.
std::optional<Extent> prop_extent(PropKind kind) {
    if (kind.variant == V::Tree) return class_art(kind.payload).shadow;
    const Row& r = row(kind);
    if (r.shadow.width == 0) return std::nullopt;
    return r.shadow;
}

// Tufts go by kind alone, so small and large trees share one rule. A count of zero means none.
std::optional<TuftRule> prop_tufts(PropKind kind) {
    const Row& r = row(kind);
    if (r.tufts.count == 0) return std::nullopt;
    return r.tufts;
}

// Does not look at the current view, so choosing between this and the other art is up to the
// caller. The view returned points at a literal in the table and never dangles.
std::optional<std::string_view> prop_iso_art(PropKind kind) {
    const Row& r = row(kind);
    if (r.iso.empty()) return std::nullopt;
    return r.iso;
}

// Wood shavings are the one piece of furniture laid flat; the rest are sorted like standing props.
Placement prop_placement(PropKind kind) {
    if (kind.variant == V::Furniture) {
        return static_cast<Furniture>(kind.payload) == Furniture::Shavings ? Placement::Flat : Placement::Sorted;
    }
    return row(kind).placement;
}

// Raises wall-mounted furniture by 14 and leaves everything else at 0. The variant is tested first
// because the payload means a Furniture value only for that kind.
float prop_lift(PropKind kind) {
    return kind.variant == V::Furniture && wall_mounted(static_cast<Furniture>(kind.payload)) ? 14.0f : 0.0f;
}

// Decor and Crop keep their pictures as cells of one sheet, and this is the cell count, columns
// times rows. Zero tells the caller that the kind's picture is not such a sheet.
std::uint32_t atlas_cells(PropKind kind) {
    switch (kind.variant) {
        case V::Decor: return kDecorColumns * kDecorRows;
        case V::Crop: return kCropColumns * kCropRows;
        default: return 0;
    }
}

// Collects the pictures a kind may use in either view, without reading files. Boulder has the
// most, four: plain, HD, the extra HD sheet and the isometric one. The array of paths must have
// room for that many, and a further add for Boulder would raise the need to five.
KindPictures kind_pictures(PropKind kind) {
    KindPictures out;
    const auto add = [&out](std::string path) {
        // Skips a path already listed. Rows with "=" name the same picture as plain and as HD, so
        // Anvil ends up with one entry instead of two.
        for (std::uint32_t i = 0; i < out.count; ++i)
            if (out.paths[i] == path) return;
        out.paths[out.count++] = std::move(path);
    };
    add(prop_sprite(kind));
    if (auto hd = prop_hd_table(kind)) add(hd->path);
    // The second HD pictures of Boulder and Rabbit have no column in the table, so they are named
    // here by hand.
    if (kind.variant == V::Boulder) add("game/art/hd_boulders.png");
    if (kind.variant == V::Rabbit) add("game/art/hd_rabbit2.png");
    if (auto iso_art = prop_iso_art(kind)) add(std::string(*iso_art));
    return out;
}

}  // namespace client::map_view
