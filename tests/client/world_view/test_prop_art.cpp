// The prop art tables: plain and high-detail pictures by kind and payload, sizes, shadows, tufts,
// isometric pictures and placement, and that the sample installation has every picture named.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/world_view/map_view_art.hpp"
#include "client/world_view/prop_art.hpp"
#include "shared/data_pack.hpp"

using namespace client::map_view;
using shared::world::Furniture;
using shared::world::Herb;
using shared::world::Tree;
using V = PropKind::Variant;

// Each row puts one kind through two separate lookups, prop_sprite for the plain path and
// prop_hd_table for the optional high-detail entry. A bare variant converts to a PropKind by
// itself, while {variant, payload} rows pick a picture within a variant. Many rows name the same
// path in both columns, so those kinds show one picture either way.
TEST(PropArt, SamplesOfThePlainAndHighDetailTables) {
    struct Case {
        PropKind kind;
        const char* plain;
        const char* hd;  // "" = none
        // Read only when hd names a picture. They are compared through HdArt's equality with no
        // tolerance here, so a fractional size such as 64.6f must be written just as the table has
        // it.
        float w, h;
    };
    // The Pebbles rows show how a payload picks a picture: 0 gives a, 1 gives b, and 5, which is
    // above the payloads 0 to 2 walked by the installation test, gives c.
    const Case cases[] = {
        {V::PineTree, "game/art/pine.png", "game/art/hd_pine.png", 65, 200},
        {V::OakTree, "game/art/broadleaf.png", "game/art/hd_spruce.png", 62, 125},
        {V::RockSmall, "game/art/rock_small.png", "", 0, 0},
        {V::Boulder, "game/art/boulder.png", "game/art/hd_boulder.png", 86, 74},
        {V::Crate, "game/td/crates.png", "", 0, 0},
        {V::Campfire, "game/props/campfire_base.png", "game/art/hd_campfire.png", 32, 26},
        {V::FencePost, "game/props/fence_post_v2.png", "game/art/hd_post.png", 6, 26},
        {{V::Decor, 7}, "game/decor/decor.png", "", 0, 0},
        {V::Branch, "game/art/hd_branch.png", "game/art/hd_branch.png", 38, 33},
        {V::HomeFruit, "game/art/townsfolk/hd_home_fruit.png", "game/art/townsfolk/hd_home_fruit.png", 140, 139},
        {V::Skull, "game/art/hd_skull.png", "game/art/hd_skull.png", 10, 9},
        {{V::Pebbles, 0}, "game/art/mine/hd_pebbles_a.png", "game/art/mine/hd_pebbles_a.png", 20, 14},
        {{V::Pebbles, 1}, "game/art/mine/hd_pebbles_b.png", "game/art/mine/hd_pebbles_b.png", 18, 13},
        {{V::Pebbles, 5}, "game/art/mine/hd_pebbles_c.png", "game/art/mine/hd_pebbles_c.png", 22, 15},
        {PropKind::tree(Tree::YangNa), "game/art/plants/yang_na.png", "game/art/plants/yang_na.png", 76, 190},
        {PropKind::tree(Tree::MakhamPom), "game/art/plants/makham_pom.png", "game/art/plants/makham_pom.png", 52, 130},
        {PropKind::tree(Tree::Taku), "game/art/plants/taku.png", "game/art/plants/taku.png", 64, 160},
        {PropKind::dead_fruit(Tree::Durian), "game/art/plants/dead_durian.png", "game/art/plants/dead_durian.png", 64.6f, 161.5f},
        {PropKind::herb(Herb::WanHangchorakhe), "game/art/plants/herb_wan_hangchorakhe.png",
         "game/art/plants/herb_wan_hangchorakhe.png", 26, 28},
        {PropKind::furniture(Furniture::MayorDesk), "game/art/hd_mayor_desk.png", "game/art/hd_mayor_desk.png", 32, 32},
        {PropKind::furniture(Furniture::WeaponRack), "game/art/hd_weapon_rack_in.png", "game/art/hd_weapon_rack_in.png", 32, 32},
        {PropKind::furniture(Furniture::FoodShelf), "game/art/hd_wall_food_shelf.png", "game/art/hd_wall_food_shelf.png", 32, 32},
        {PropKind::furniture(Furniture::ToolWall), "game/art/hd_wall_tools.png", "game/art/hd_wall_tools.png", 32, 32},
        {PropKind::furniture(Furniture::Post), "game/art/hd_shop_post.png", "game/art/hd_shop_post.png", 32, 32},
        {V::MineDoor, "game/art/mine/hd_mine_door.png", "game/art/mine/hd_mine_door.png", 72, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(prop_sprite(c.kind), c.plain);
        const auto hd = prop_hd_table(c.kind);
        // A first character of zero means an empty string: the lookup must then hold no value, and
        // the continue keeps the row from reaching the dereference below.
        if (*c.hd == 0) {
            EXPECT_FALSE(hd);
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences the optional. A failure
        // here ends the whole test, leaving the later rows unchecked.
        ASSERT_TRUE(hd);
        EXPECT_EQ(*hd, (HdArt{c.hd, c.w, c.h}));
    }
}

TEST(PropArt, ShadowsTuftsIsometricArtAndPlacement) {
    EXPECT_EQ(prop_extent(V::Boulder), (Extent{92, 26, 8}));
    // The payload alone does not settle the extent: YangNa gives 54, 17, 3 as a living tree but
    // 28, 9, 2 as dead fruit, and Khilek gives a smaller living tree than YangNa.
    EXPECT_EQ(prop_extent(PropKind::tree(Tree::YangNa)), (Extent{54, 17, 3}));
    EXPECT_EQ(prop_extent(PropKind::tree(Tree::Khilek)), (Extent{34, 11, 2}));
    EXPECT_EQ(prop_extent(PropKind::dead_fruit(Tree::YangNa)), (Extent{28, 9, 2}));
    EXPECT_FALSE(prop_extent(V::Fern));
    EXPECT_FALSE(prop_extent(PropKind::furniture(Furniture::Bed)));

    EXPECT_EQ(prop_tufts(V::Boulder), (TuftRule{2, 34}));
    EXPECT_EQ(prop_tufts(V::Manor), (TuftRule{4, 100}));
    EXPECT_EQ(prop_tufts(V::WoodShed), (TuftRule{3, 80}));
    // The start is a raw enumerator number, so adding or reordering variants below it changes
    // which kinds this loop covers.
    for (std::uint32_t v = 58; v < shared::world::kPropKindCount; ++v)
        EXPECT_FALSE(prop_tufts(static_cast<V>(v))) << v;  // nothing past Manor grows tufts

    EXPECT_EQ(prop_iso_art(V::Barrel), "game/iso/px/crates.png");
    EXPECT_EQ(prop_iso_art(V::MarketStall), "game/iso/px/shop.png");
    EXPECT_FALSE(prop_iso_art(V::Workbench));

    // Comparing the whole set catches both a kind that stops being flat and a new one that becomes
    // flat. Variants are tried here without a chosen payload, so flat furniture needs its own
    // check below.
    std::set<std::uint32_t> flat;
    for (std::uint32_t v = 0; v < shared::world::kPropKindCount; ++v)
        if (prop_placement(static_cast<V>(v)) == Placement::Flat) flat.insert(v);
    EXPECT_EQ(flat, (std::set<std::uint32_t>{V::Bridge, V::Dock, V::Bones, V::Pickaxe, V::WebFloor, V::RailH, V::RailV,
                                             V::RailSW, V::RailSE, V::RailNW, V::RailNE, V::Rope, V::Skull}));
    EXPECT_EQ(prop_placement(PropKind::furniture(Furniture::Shavings)), Placement::Flat);
    EXPECT_EQ(prop_lift(PropKind::furniture(Furniture::WallTorch)), 14);
    EXPECT_EQ(prop_lift(PropKind::furniture(Furniture::ToolWall)), 14);
    EXPECT_EQ(prop_lift(PropKind::furniture(Furniture::Chair)), 0);
    EXPECT_EQ(prop_lift(V::WallTorch), 0);  // the mine's torch prop is not furniture
}

TEST(PropArt, TheIsometricViewHasNoHighDetailArtForAnyKind) {
    for (std::uint32_t v = 0; v < shared::world::kPropKindCount; ++v) {
        EXPECT_FALSE(prop_hd_sprite(static_cast<V>(v), ArtView::Iso)) << v;
        // A second payload makes sure the answer does not depend on it for kinds that choose their
        // picture by payload.
        EXPECT_FALSE(prop_hd_sprite(PropKind(static_cast<V>(v), 3), ArtView::Iso)) << v;
    }
}

TEST(PropArt, TreeClassesAndFileNames) {
    // The class value is used directly as an index, so tree_class must stay within 0 to 2. The
    // expected counts 14, 25 and 9 add up to the 48 trees walked.
    int count[3] = {};
    for (int t = 0; t < 48; ++t) ++count[static_cast<int>(tree_class(static_cast<Tree>(t)))];
    EXPECT_EQ(count[0], 14);
    EXPECT_EQ(count[1], 25);
    EXPECT_EQ(count[2], 9);
    // A capital inside the name starts a new word with an underscore before it, while the leading
    // capital is only lowered.
    EXPECT_EQ(file_name("YangNa"), "yang_na");
    EXPECT_EQ(file_name("Ngo"), "ngo");
    EXPECT_EQ(file_name("SaletPhangphon"), "salet_phangphon");
    EXPECT_EQ(file_name(""), "");
}

// The sample installation carries every picture the tables name, and a "read from the header"
// size agrees with the table: the painted pictures are twice the table's size.
TEST(PropArt, TheSampleInstallationHasEveryPicture) {
    for (std::uint32_t v = 0; v < shared::world::kPropKindCount; ++v) {
        const auto variant = static_cast<V>(v);
        // These counts are written by hand for the variants that carry a payload, so a new tree,
        // herb or piece of furniture is not checked until its count is raised. Other variants are
        // tried with payload 0 only.
        const int payloads = variant == V::Tree || variant == V::DeadFruit ? 48
                             : variant == V::Herb                        ? 20
                             : variant == V::Furniture                   ? 44
                             : variant == V::Pebbles                     ? 3
                                                                         : 1;
        for (int p = 0; p < payloads; ++p) {
            const PropKind kind(variant, static_cast<std::uint8_t>(p));
            const auto pictures = kind_pictures(kind);
            // EXPECT lets the loops run on, so one run lists every missing picture by path.
            for (std::uint32_t i = 0; i < pictures.count; ++i) EXPECT_TRUE(asset_exists(pictures.paths[i])) << pictures.paths[i];
            // Placed after the existence check, so furniture files must still be present and only
            // the size comparison is skipped.
            if (variant == V::Furniture) continue;  // furniture keeps its own proportions
            const auto table = prop_hd_table(kind);
            const auto read = prop_hd_sprite(kind, ArtView::Plain);
            // Kinds without a high-detail entry leave here, before either optional is
            // dereferenced.
            if (!table) continue;
            // Half a unit leaves room for rounding: if a picture is a whole number of pixels wide
            // and drawn at twice the table's size, 64.6 can only be met by 129 or 130 pixels,
            // which halve to 64.5 or 65.
            EXPECT_NEAR(read->width, table->width, 0.5f) << table->path;
            EXPECT_NEAR(read->height, table->height, 0.5f) << table->path;
        }
    }
}
