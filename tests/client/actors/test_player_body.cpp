// Player bodies: the hero sheet, the shadow, the name label with its tags and colour, and the
// poses of weapon use.
#include <gtest/gtest.h>

#include "actors_app.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_body.hpp"
#include "client/actors/player_input.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/shadow.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/ui/node.hpp"

namespace {

using client::player::NameLabel;
using shared::combat::Weapon;

// With both flags set the GM tag goes on first and the NPC tag in front of it, giving "[NPC] [GM]
// Mali". The colour follows another order, so a change to one function must not be copied to the
// other.
TEST(NameLabel, PrefixesGoNpcBeforeGmAndColoursGoPvpBeforeGmBeforeNpc) {
    using client::player::label_colour;
    using client::player::label_text;
    EXPECT_EQ(label_text("Mali", false, false), "Mali");
    EXPECT_EQ(label_text("Mali", true, false), "[GM] Mali");
    EXPECT_EQ(label_text("Mali", false, true), "[NPC] Mali");
    EXPECT_EQ(label_text("Mali", true, true), "[NPC] [GM] Mali");
    using C = engine::ui::Colour;
    // Each row drops the strongest flag of the row before it, so the colour that shows is the next
    // in rank. With all three set the go-PvP colour wins, and with none the label is plain white.
    struct Case {
        bool pvp, gm, npc;
        C want;
    } cases[] = {
        {true, true, true, C::srgb(1.0f, 0.4f, 0.35f)},   {false, true, true, C::srgb(1.0f, 0.82f, 0.4f)},
        {false, false, true, C::srgb(0.62f, 0.92f, 0.72f)}, {false, false, false, C::srgb(1, 1, 1)},
    };
    // The streamed flags print as three digits, so 011 in a failure names the row with gm and npc
    // set.
    for (const Case& c : cases) EXPECT_EQ(label_colour(c.pvp, c.gm, c.npc), c.want) << c.pvp << c.gm << c.npc;
}

struct BodyTest : testing::Test {
    actors_app::ClientApp app;
    void SetUp() override {
        app.insert_resource(client::player::BotScript{});
        app.insert_resource(client::shadow::ShadowImage{});
        app.add_plugins(client::player::PlayerPlugin{});
    }
    // The marker is inserted after the identity, as a separate step, and one update runs before
    // the entity is returned. Callers can therefore look at the sprite, the walk and the label at
    // once. No name is given, so the label starts with its fallback.
    engine::Entity remote(std::uint64_t peer) {
        shared::PlayerId id;
        id.peer.value = shared::PeerId::Netcode{peer};
        engine::Entity e = app.world().spawn(net::Replicated{}, id, shared::Position{10, 10}, shared::Facing{});
        app.world().insert(e, net::Interpolated{});
        app.update();
        return e;
    }
    // A label is an entity of its own that points back at its player through owner, so it has to
    // be searched for. The search stops at the first match and would not notice a second label;
    // tests that care about doubles count the labels instead.
    std::string label_of(engine::Entity owner) {
        for (auto [label, text] : app.world().query<const NameLabel, const engine::ui::Text>())
            if (label.owner == owner) return text.value;
        return "<none>";
    }
};

TEST_F(BodyTest, APlayerGetsTheHeroSheetAShadowAndALabelThatFollowsItsNameAndTags) {
    // Seven digits are used on purpose: the fallback name keeps only the last four, so 1234567
    // becomes "Player 4567".
    const engine::Entity p = remote(1234567);
    const auto* sprite = app.world().get<engine::Sprite>(p);
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->custom_size.has_value());
    EXPECT_FLOAT_EQ(sprite->custom_size->x, 96);
    EXPECT_FLOAT_EQ(sprite->anchor.point.y, -0.375f);
    const auto* walk = app.world().get<client::anim::WalkAnim>(p);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->columns, 9u);
    EXPECT_TRUE(walk->action.has_value());
    // One child means that the label is not parented to the player. Despawning the player does not
    // take it along as a child, so its removal has to be checked separately below.
    EXPECT_EQ(app.world().children(p).size(), 1u);  // the shadow
    EXPECT_EQ(label_of(p), "Player 4567");

    // A name that arrives later replaces the fallback; tags come and go around it.
    app.world().insert(p, shared::PlayerName{"Mali"});
    app.update();
    EXPECT_EQ(label_of(p), "Mali");
    app.world().insert(p, shared::GmTag{}, shared::NpcTag{});
    app.update();
    EXPECT_EQ(label_of(p), "[NPC] [GM] Mali");
    // Only one of the two tags goes, which shows that the text is rebuilt from the tags still
    // present and the name survives.
    app.world().remove<shared::GmTag>(p);
    app.update();
    EXPECT_EQ(label_of(p), "[NPC] Mali");

    // A second marker does not dress it twice; its going takes the label with it.
    app.world().insert(p, net::Predicted{});
    app.update();
    // The player now has both Interpolated and Predicted. A label made per marker would give two
    // here.
    EXPECT_EQ(app.world().query<const NameLabel>().count(), 1u);
    app.world().despawn(p);
    app.update();
    EXPECT_EQ(app.world().query<const NameLabel>().count(), 0u);
}

// Two orders are covered: the marker seen by an update before the identity exists, and both
// inserted in one call. Dressing that listened only for the marker's arrival would miss the first
// player for good.
TEST_F(BodyTest, APlayerIsDressedOnceWhicheverOfMarkerAndIdentityComesFirst) {
    const engine::Entity marker_first = app.world().spawn(net::Replicated{}, shared::Position{}, shared::Facing{});
    app.world().insert(marker_first, net::Interpolated{});
    app.update();
    EXPECT_EQ(app.world().get<client::anim::WalkAnim>(marker_first), nullptr);  // not a player yet
    app.world().insert(marker_first, shared::PlayerId{});
    const engine::Entity together = app.world().spawn(net::Replicated{}, shared::Position{}, shared::Facing{});
    app.world().insert(together, shared::PlayerId{}, net::Interpolated{});
    app.update();
    EXPECT_NE(app.world().get<client::anim::WalkAnim>(marker_first), nullptr);
    EXPECT_NE(app.world().get<client::anim::WalkAnim>(together), nullptr);
    // Two players, two labels: neither order leaves a player without one or dresses it twice.
    EXPECT_EQ(app.world().query<const NameLabel>().count(), 2u);
    EXPECT_EQ(app.world().children(together).size(), 1u);
}

// The second player must reuse the sheet layout of the first rather than add its own.
TEST_F(BodyTest, PlayersShareOneSheetLayout) {
    const engine::Entity a = remote(1), b = remote(2);
    EXPECT_EQ(app.world().get<engine::Sprite>(a)->atlas->layout, app.world().get<engine::Sprite>(b)->atlas->layout);
}

TEST_F(BodyTest, TheWeaponInHandChoosesTheWalkRows) {
    const engine::Entity other = remote(5);
    app.update();
    EXPECT_EQ(app.world().get<client::anim::WalkAnim>(other)->row_base, 0u);  // nothing held: rows 0 to 3
    // The bases lie a multiple of four rows apart, one row for each facing. The sword shares base
    // 0 with the empty hand, and it follows the bow so that the base is also seen going back down
    // from 24 to 0.
    struct Case {
        Weapon weapon;
        std::uint64_t rows;
    } cases[] = {{Weapon::Bow, 24}, {Weapon::Sword, 0}, {Weapon::Axe, 20}, {Weapon::Rod, 28}};
    for (const Case& c : cases) {
        // The same player changes weapon each time, so the walk must follow a replaced Holding and
        // not just the first one.
        app.world().insert(other, shared::combat::Holding{c.weapon});
        app.update();
        EXPECT_EQ(app.world().get<client::anim::WalkAnim>(other)->row_base, c.rows);
    }
}

TEST_F(BodyTest, ASwingPlaysItsPoseAndTheLocalRodCastHoldsWhileTheCastIsOut) {
    const engine::Entity other = remote(5);
    // The aim (-1, 0.2) is longer along x and negative there, so the pose faces Left although the
    // player was spawned with the default facing.
    app.world().write_message(client::effects::SwingFx{other, Weapon::Bow, {-1, 0.2f}, 100});
    app.update();
    const auto* action = app.world().get<client::anim::Action>(other);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->block, 2);
    EXPECT_EQ(action->facing, shared::Facing::Left);
    EXPECT_FALSE(action->hold);

    // The local player is dressed only once it has an identity, so PlayerId is added and an update
    // run before any swing is sent.
    const engine::Entity me = app.spawn_local_player({0, 0});
    app.world().insert(me, shared::PlayerId{});
    app.update();
    // The view is set before the swing is written, so that the update reading the message already
    // sees the cast as out.
    app.world().insert_resource(client::fishing::FishingView{.cast_out = true});
    app.world().write_message(client::effects::SwingFx{me, Weapon::Rod, {0, 1}, 0});
    app.update();
    EXPECT_EQ(app.world().get<client::anim::Action>(me), nullptr);  // a cast is out: no new cast pose
    // A default view has no cast out. The very same message now yields a pose, and unlike the
    // bow's it holds its last state instead of ending by itself.
    app.world().insert_resource(client::fishing::FishingView{});
    app.world().write_message(client::effects::SwingFx{me, Weapon::Rod, {0, 1}, 0});
    app.update();
    ASSERT_NE(app.world().get<client::anim::Action>(me), nullptr);
    EXPECT_TRUE(app.world().get<client::anim::Action>(me)->hold);
    EXPECT_EQ(app.world().get<client::anim::Action>(me)->facing, shared::Facing::Up);
}

// The horizontal facing needs x to be strictly longer than y. At (0.5, 0.5) the axes tie, so the
// vertical one is taken and gives Up; (0, 0) is the same tie, with a y that is not negative.
// Changing the comparison to allow equality would turn both to the side.
TEST(SwingFacing, TheLongerAxisWinsAndZeroFacesUp) {
    using client::player::swing_facing;
    EXPECT_EQ(swing_facing({1, 0.5f}), shared::Facing::Right);
    EXPECT_EQ(swing_facing({-1, 0.5f}), shared::Facing::Left);
    EXPECT_EQ(swing_facing({0.5f, -1}), shared::Facing::Down);
    EXPECT_EQ(swing_facing({0.5f, 0.5f}), shared::Facing::Up);
    EXPECT_EQ(swing_facing({0, 0}), shared::Facing::Up);
}

}  // namespace
