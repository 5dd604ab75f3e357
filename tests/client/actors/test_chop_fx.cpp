// Tree chopping: silhouettes, flashes, the fell with its planks, and logs dropping from the crown.
#include <gtest/gtest.h>

#include <numbers>

#include "actors_app.hpp"
#include "client/actors/chop_fx.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/items.hpp"

namespace {

using namespace client::chop_fx;

// The source is two pixels, one opaque and one with alpha 7. Both come out as 255, 255, 240 with
// their own alpha, so the original colours leave no trace and the soft edge survives. An image
// whose pixels can't be read gives an empty result, which callers have to check before using it.
TEST(Silhouette, KeepsEachPixelsAlphaInWarmWhite) {
    engine::Image tree = engine::Image::rgba8(2, 1, {10, 200, 30, 255, 90, 40, 20, 7});
    auto s = silhouette_of(tree);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->data, (std::vector<std::uint8_t>{255, 255, 240, 255, 255, 255, 240, 7}));
    EXPECT_EQ(s->width, 2u);
    // A picture of plain (linear) values takes the warm white's linear blue.
    engine::Image plain = tree;
    plain.format = engine::ImageFormat::Rgba8Unorm;
    EXPECT_EQ(silhouette_of(plain)->data, (std::vector<std::uint8_t>{255, 255, 222, 255, 255, 255, 222, 7}));
    tree.data.clear();  // uploaded, no CPU copy
    EXPECT_FALSE(silhouette_of(tree));
    EXPECT_FALSE(silhouette_of(engine::Image::target(2, 2, engine::ImageFormat::Rgba16Float)));
}

TEST(Planks, BounceOnlyWhenLandingFasterThanSixty) {
    struct Case {
        float vz;
        bool bounces;
    } cases[] = {{-60, false}, {-60.5f, true}, {-10, false}};
    for (const Case& c : cases) {
        // Just above the ground with the landing speed: one step lands it (gravity adds 320 dt).
        const float dt = 0.001f;
        // For the first case the plank starts at -60 + 0.32 = -59.68, gravity brings it to -60
        // within the step, and 0.06 of fall from a height of 0.0001 carries it through the ground.
        // Exactly 60 still counts as slow; 60.5 bounces.
        Plank p{{0, 0}, 0.0001f, {10, 0}, c.vz + 320 * dt, 3, 0, 2, false};
        EXPECT_EQ(step_plank(p, dt), c.bounces) << c.vz;
        // The sideways speed of 10 must be cleared along with the fall, or a resting plank would
        // slide on.
        if (!c.bounces) {
            EXPECT_EQ(p.vel, (shared::Vec2{0, 0}));
            EXPECT_FALSE(step_plank(p, dt));  // lies still
        } else {
            EXPECT_GT(p.vz, 0);
        }
    }
}

// For a swing to the right, the rotation is the direction's angle plus the swing angle minus a
// quarter of pi. To the left the swing angle changes sign, the constant becomes three quarters of
// pi and the side offset flips to -3, so the swing is mirrored. A straight-up swing follows the
// right-hand rule with no side offset. Alpha falls over the last 0.15 of the swing: at 0.9 it is
// 0.1 / 0.15, about 0.67.
TEST(AxeSwing, RaisesOnItsSideStrikesThroughAndFadesAtTheEnd) {
    constexpr float kPi = std::numbers::pi_v<float>;
    struct Case {
        shared::Vec2 dir;
        float t, angle, rotation, dx, z, alpha;
    } cases[] = {
        {{1, 0}, 0, 0, -kPi / 4, 3, 0.01f, 1},
        {{1, 0}, 0.45f, 2, 2 - kPi / 4, 3, -0.01f, 1},          // raised: behind the owner
        {{1, 0}, 0.7f, -0.35f, -0.35f - kPi / 4, 3, 0.01f, 1},  // struck, and held there
        {{1, 0}, 0.9f, -0.35f, -0.35f - kPi / 4, 3, 0.01f, 0.1f / 0.15f},
        {{-1, 0}, 0.45f, -2, kPi - 2 - 3 * kPi / 4, -3, -0.01f, 1},
        {{0, 1}, 0.7f, -0.35f, kPi / 2 - 0.35f - kPi / 4, 0, 0.01f, 1},  // straight up: no side step
    };
    for (const Case& c : cases) {
        const AxePose p = axe_pose(c.dir, c.t);
        EXPECT_NEAR(p.angle, c.angle, 1e-5) << c.dir.x << " " << c.t;
        EXPECT_NEAR(p.rotation, c.rotation, 1e-5) << c.dir.x << " " << c.t;
        EXPECT_EQ(p.offset, (shared::Vec2{c.dx, 14})) << c.dir.x << " " << c.t;
        EXPECT_FLOAT_EQ(p.z, c.z) << c.dir.x << " " << c.t;
        EXPECT_NEAR(p.alpha, c.alpha, 1e-5) << c.dir.x << " " << c.t;
    }
}

TEST(FallingLogs, AlwaysBounceOnceAndRestOnTheSecondLanding) {
    FallingLoot f{20, 0, false};
    int bounces = 0;
    bool rests = false;
    // Rest is reported through the reference while the return value reports a bounce, so the two
    // events are told apart. The 600 steps, ten seconds, only bound the loop if the log never
    // settles.
    for (int i = 0; i < 600 && !rests; ++i) bounces += step_falling(f, 1.0f / 60, rests) ? 1 : 0;
    EXPECT_EQ(bounces, 1);
    EXPECT_TRUE(rests);
}

// Both limits are exclusive: a distance of exactly 48 or an age of exactly 0.6 gives a null
// pointer, which means the item doesn't fall from a tree.
TEST(Fells, AnItemDropsFromAYoungFellCloserThan48) {
    struct Case {
        float distance, age;
        bool drops;
    } cases[] = {{47, 0.59f, true}, {48, 0.59f, false}, {47, 0.6f, false}};
    for (const Case& c : cases) {
        RecentFells fells{{Fell{{0, 0}, 100, c.age}}};
        EXPECT_EQ(matching_fell(fells, {c.distance, 0}) != nullptr, c.drops) << c.distance << " " << c.age;
    }
    // The item at 10 is 9 away from the younger fell and 10 from the older, so choosing by
    // nearness would give 150 instead of 60.
    RecentFells two{{Fell{{0, 0}, 60, 0.3f}, Fell{{1, 0}, 150, 0.1f}}};
    EXPECT_FLOAT_EQ(matching_fell(two, {10, 0})->height, 60);  // the older decides
}

// Runs the chop effects plugin on one tree in a client app. The images, shake, item icons and draw
// stage order are set up here before the plugin is added.
struct ChopTest : testing::Test {
    actors_app::ClientApp app{harness::kFrame};
    engine::Entity tree;
    engine::Handle<engine::Image> picture;
    void SetUp() override {
        actors_app::chain_draw_phases(app);
        app.init_resource<engine::Assets<engine::Image>>();
        app.init_resource<client::effects::Shake>();
        app.insert_resource(client::inventory::ItemIcons{});
        app.add_plugins(ChopFxPlugin{});
        picture = app.world().resource_mut<engine::Assets<engine::Image>>().add(
            engine::Image::rgba8(4, 8, std::vector<std::uint8_t>(4 * 8 * 4, 200)));
        engine::Sprite sprite = engine::Sprite::from_image(picture);
        // The drawn size differs from the 4 x 8 picture on purpose of measurement: the fell's
        // height is checked as 150, so it follows the drawn size and not the pixels.
        sprite.custom_size = engine::Vec2{40, 150};
        tree = app.world().spawn(sprite, engine::Transform::from_xyz(300, 100, 0));
        app.frame();
    }
    // Writes only the message; the effects show up once a frame has run. The position equals the
    // tree's own transform.
    void chop(bool felled) {
        app.world().write_message(ChopFx{{300, 100}, tree, *app.world().get<engine::Sprite>(tree), felled});
    }
};

TEST_F(ChopTest, HitsFlashAndTwoTreesOfOnePictureShareOneSilhouette) {
    // Counted after the tree's picture is stored, so the one extra image at the end is the shared
    // silhouette. A second one for the other tree would make it two.
    const std::size_t images = app.world().resource<engine::Assets<engine::Image>>().len();
    chop(false);
    app.frame();
    EXPECT_EQ(app.count<engine::With<TreeFlash>>(), 1u);
    const engine::Entity other = app.world().spawn(*app.world().get<engine::Sprite>(tree), engine::Transform{});
    app.world().write_message(ChopFx{{0, 0}, other, *app.world().get<engine::Sprite>(other), false});
    app.frame();
    EXPECT_EQ(app.world().resource<engine::Assets<engine::Image>>().len(), images + 1);
    EXPECT_EQ(app.world().resource<Silhouettes>().by_image.size(), 1u);
    app.seconds(0.2);
    EXPECT_EQ(app.count<engine::With<TreeFlash>>(), 0u);
}

TEST_F(ChopTest, AFellSoundsShakesLeavesAGhostAndThrowsTwelvePlanks) {
    chop(true);
    app.frame();
    EXPECT_EQ(app.sounds().front(), harness::heard("gather.tree_fall", shared::Vec2{300, 100}));
    EXPECT_GE(app.world().resource<client::effects::Shake>().remaining, 0.1f);
    EXPECT_EQ(app.count<engine::With<Ghost>>(), 1u);
    EXPECT_EQ(app.count<engine::With<Plank>>(), 12u);
    // The bounds are widened by 5 below and 2 above because the planks have already moved when
    // they are read.
    for (const Plank& p : app.world().query<const Plank>()) {
        EXPECT_GE(p.height, 8 - 5.0f);  // started between 8 and 135, one frame of flight since
        EXPECT_LE(p.height, 135 + 2.0f);
    }
    ASSERT_EQ(app.world().resource<RecentFells>().fells.size(), 1u);
    EXPECT_FLOAT_EQ(app.world().resource<RecentFells>().fells[0].height, 150);
    // Long enough for the fell record, the planks and the ghost to expire, so nothing is left
    // behind by a felled tree.
    app.seconds(2.5);
    EXPECT_TRUE(app.world().resource<RecentFells>().fells.empty());
    EXPECT_EQ(app.count<engine::With<Plank>>(), 0u);
    EXPECT_EQ(app.count<engine::With<Ghost>>(), 0u);
}

TEST_F(ChopTest, WithoutTheIsometricViewAnAxeSwingShowsNoAxe) {
    app.world().write_message(client::effects::SwingFx{tree, shared::combat::Weapon::Axe, {1, 0}, 20});
    app.frames(2);
    EXPECT_EQ(app.count<engine::With<AxeSwing>>(), 0u);
}

TEST_F(ChopTest, LogsArrivingNearAFreshFellDropFromTheCrown) {
    chop(true);
    app.frame();
    // The logs lie 20 and 60 from the fell at 300, either side of the 48 limit.
    const engine::Entity near = app.remote(shared::items::GroundItem{}, shared::Position{320, 100}, engine::Transform{});
    const engine::Entity far = app.remote(shared::items::GroundItem{}, shared::Position{360, 100}, engine::Transform{});
    app.frames(2);
    const auto* falling = app.world().get<FallingLoot>(near);
    ASSERT_TRUE(falling);
    EXPECT_FALSE(app.world().get<FallingLoot>(far));
    // Takes the fell past the 0.6 age limit, after which the far log must stop waiting for a
    // match.
    app.seconds(0.7);
    EXPECT_FALSE(app.world().get<NewLoot>(far));  // too old to drop now
}

}  // namespace
