// Monster bodies: each kind's sheet and cell, the walk set-up, and one layout per grid.
#include <gtest/gtest.h>

#include "actors_app.hpp"
#include "client/actors/mobs.hpp"
#include "client/world_view/anim.hpp"
#include "engine/scene/sprite.hpp"

namespace {

using client::mobs::mob_sheet;
using shared::combat::MobKind;

TEST(MobSheets, EachKindHasItsSheetCellAndIdleRule) {
    // The cell is the edge of one square frame in the sheet. The two slimes and the bat keep
    // moving while they stand still, and the other kinds hold a still frame.
    struct Case {
        MobKind kind;
        std::string_view path;
        std::uint32_t cell;
        bool idle;
    } cases[] = {
        {MobKind::Slime, "game/art/mobs/slime.png", 32, true},
        {MobKind::Wolf, "game/art/mobs/wolf.png", 64, false},
        {MobKind::Goblin, "game/art/mobs/goblin.png", 48, false},
        {MobKind::Bat, "game/art/mobs/bat.png", 48, true},
        {MobKind::CaveTroll, "game/art/mobs/cave_troll.png", 96, false},
        {MobKind::CrystalSlime, "game/art/mobs/crystal_slime.png", 48, true},
        {MobKind::CaveSpider, "game/art/mobs/cave_spider.png", 64, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mob_sheet(c.kind).path, c.path);
        EXPECT_EQ(mob_sheet(c.kind).cell, c.cell);
        EXPECT_EQ(mob_sheet(c.kind).animate_idle, c.idle);
    }
}

TEST(MobView, AMonsterGetsItsBodyOnceAndMonstersOfAKindShareALayout) {
    actors_app::ClientApp app;
    app.add_plugins(client::mobs::MobViewPlugin{});
    engine::World& w = app.world();
    const engine::Entity a = w.spawn(shared::Position{}, shared::Facing{}, MobKind::CaveTroll);
    const engine::Entity b = w.spawn(shared::Position{}, shared::Facing{}, MobKind::CaveTroll);
    // A single update has to dress both trolls: sprite, layout and walk set-up are all read after
    // it.
    app.update();
    const auto* sprite = w.get<engine::Sprite>(a);
    ASSERT_NE(sprite, nullptr);
    // Anchoring at the bottom centre puts the monster's position at its feet, whatever the size of
    // its cell.
    EXPECT_EQ(sprite->anchor, engine::Anchor::bottom_center());
    const auto& layouts = w.resource<engine::Assets<engine::TextureAtlasLayout>>();
    ASSERT_NE(layouts.get(sprite->atlas->layout), nullptr);
    // Frame 1 lies one cell to the right of frame 0, so its left edge is at 96, the troll's cell
    // size.
    EXPECT_FLOAT_EQ(layouts.get(sprite->atlas->layout)->textures.at(1).min.x, 96);
    EXPECT_EQ(w.get<engine::Sprite>(b)->atlas->layout, sprite->atlas->layout);
    const std::size_t before = layouts.len();
    // Twenty slimes come and go one after another, yet a single layout is added, for the slime's
    // own grid. A layout made per monster would add twenty and keep growing as monsters respawn.
    for (int i = 0; i < 20; ++i) {
        const engine::Entity c = w.spawn(shared::Position{}, MobKind::Slime);
        app.update();
        w.despawn(c);
    }
    EXPECT_EQ(w.resource<engine::Assets<engine::TextureAtlasLayout>>().len(), before + 1);

    const auto* walk = w.get<client::anim::WalkAnim>(a);
    ASSERT_NE(walk, nullptr);
    EXPECT_FALSE(walk->animate_idle);
    EXPECT_FALSE(walk->footsteps);
    EXPECT_FLOAT_EQ(walk->fps, 7);
    // A change of kind does not dress it again.
    w.get_mut<engine::Sprite>(a)->flip_x = true;
    *w.get_mut<MobKind>(a) = MobKind::Slime;
    // The flip set by hand serves as a marker: building the sprite again for the new kind would
    // reset it to false.
    app.update();
    EXPECT_TRUE(w.get<engine::Sprite>(a)->flip_x);
}

}  // namespace
