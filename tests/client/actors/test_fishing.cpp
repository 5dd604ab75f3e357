// Fishing: the server's answers into FishingView, the bobber's flight and reel-in, the line and
// the rings as the gizmo record keeps them.
#include <gtest/gtest.h>

#include <cmath>

#include "actors_app.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/craft.hpp"

namespace {

using namespace client::fishing;
using shared::craft::FishState;

// The tip is looked up by frame and facing. Frame 9 lies beyond the table's last frame and must
// still give a valid offset. For the sideways facings only x changes sign; the height stays, so
// both sides can be kept in step by mirroring one.
TEST(RodTip, FramesPastFiveHoldFiveAndRightMirrorsLeft) {
    EXPECT_EQ(cast_tip_offset(0, shared::Facing::Down), (shared::Vec2{12, 71}));
    EXPECT_EQ(cast_tip_offset(9, shared::Facing::Up), (shared::Vec2{28, 67}));
    for (std::uint64_t f = 0; f <= 5; ++f) {
        const shared::Vec2 l = cast_tip_offset(f, shared::Facing::Left), r = cast_tip_offset(f, shared::Facing::Right);
        EXPECT_EQ(r, (shared::Vec2{-l.x, l.y})) << f;
    }
}

TEST(Line, SegmentsFollowTheLengthBetweenSixAndForty) {
    struct Case {
        float dx;
        std::size_t points;
    } cases[] = {{30, 11}, {6, 7}, {300, 41}, {0.4f, 0}};
    for (const Case& c : cases) {
        FishingView v;
        v.tip = {0, 0};
        v.bobber = {c.dx, -2};  // the line ends at the bobber's top, 2 above it
        EXPECT_EQ(line_points(v, 0).size(), c.points) << c.dx;
    }
}

TEST(Rings, RunFasterAndSmallerDuringABite) {
    // Both times land halfway through a ring's run, at 0.8 s when calm and 0.175 s during a bite,
    // so the bite runs over four times as fast. Halfway, the calm ring is 10 * 0.5 + 2 = 7 wide
    // from its middle and the biting one 7 * 0.5 + 2 = 5.5.
    const Ring calm = ring_at(0.8, false, false), biting = ring_at(0.175, true, false);
    EXPECT_NEAR(calm.half_width, 10 * 0.5f + 2, 1e-4);
    EXPECT_NEAR(calm.alpha, 0.35f * 0.5f, 1e-4);
    EXPECT_NEAR(biting.half_width, 7 * 0.5f + 2, 1e-4);
    EXPECT_NEAR(ring_at(0.0, false, true).half_width, 10 * 0.5f + 2, 1e-4);  // half a period behind
}

// The gizmo record is created before the plugins that draw into it, and the player gets a
// transform because the line starts from the rod. One frame is run at the end so that start-up is
// over before a test sends its first answer.
struct FishingTest : testing::Test {
    actors_app::ClientApp app{harness::kFrame};
    engine::Entity player;
    void SetUp() override {
        actors_app::chain_draw_phases(app);
        app.init_resource<engine::Gizmos>();
        app.add_plugins(FishingPlugin{}, client::player::PlayerPlugin{});
        player = app.spawn_local_player({100, 100});
        app.world().insert(player, engine::Transform::from_xyz(100, 100, 0));
        app.frame();
    }
    const FishingView& view() { return app.world().resource<FishingView>(); }
    std::size_t floats() { return app.count<engine::With<Float>>(); }
    // Closes the lines gathered so far and returns them. A test that wants exactly one frame's
    // lines calls this once to throw away the earlier ones, runs a frame, and calls it again.
    std::vector<engine::GizmoLine> lines_of_frame() {
        auto& g = app.world().resource_mut<engine::Gizmos>();
        g.finish_frame();
        return g.last_frame();
    }
};

TEST_F(FishingTest, ARoundFromCastToCatch) {
    app.receive(FishState{FishState::Waiting{100, 200}});
    app.frame();
    EXPECT_TRUE(view().cast_out);
    EXPECT_EQ(view().spot, (shared::Vec2{100, 200}));
    EXPECT_EQ(floats(), 2u);
    // The bobber flies 0.35 s and splashes once.
    int splashes = 0;
    for (int i = 0; i < 30; ++i) {
        // The sounds are cleared before each frame, so a splash is counted in the one frame that
        // plays it and not again in those that follow.
        app.clear_sounds();
        app.frame();
        for (const auto& s : app.sounds()) splashes += s.first == "gather.herb";
    }
    EXPECT_EQ(splashes, 1);
    EXPECT_FLOAT_EQ(view().flight, 1.0f);
    EXPECT_TRUE(view().drawn);
    lines_of_frame();
    app.frame();
    const auto lines = lines_of_frame();
    // One strip of the line and two 32-segment rings.
    const std::size_t rings = 2 * engine::kEllipseSegments;
    // The two rings make 64 lines. The fishing line adds between 6 and 40, its least and greatest
    // number of segments, so the test does not depend on the exact place of the rod's tip.
    EXPECT_GE(lines.size(), rings + 6);
    EXPECT_LE(lines.size(), rings + 40);
    app.receive(FishState{FishState::Bite{}});
    app.frame();
    EXPECT_TRUE(view().bite);
    EXPECT_EQ(app.log_texts().back(), "A bite! Click now");
    app.frames(10);
    // During a bite the bobber is pulled 1 to 3 units under the spot's y of 200 and moves within
    // that band, so a range is checked and not one value.
    EXPECT_GE(view().bobber.y, 200 - 3);
    EXPECT_LE(view().bobber.y, 200 - 1);
    app.receive(FishState{FishState::Caught{}});
    app.frame();
    EXPECT_TRUE(view().reeling);
    EXPECT_FALSE(view().cast_out);
    EXPECT_EQ(app.sounds().back(), harness::heard("item.pickup"));
    // A catch ends the cast at once but lets the bobber travel back. A quarter of a second is
    // enough for that, and afterwards neither entities nor lines may be left over.
    app.seconds(0.25);
    EXPECT_FALSE(view().reeling);
    EXPECT_FALSE(view().drawn);
    EXPECT_EQ(floats(), 0u);
    lines_of_frame();
    app.frame();
    EXPECT_TRUE(lines_of_frame().empty());
}

TEST_F(FishingTest, TheBobberWaitsForTheThrowFrameOfTheCast) {
    // The flight is held while the player's cast action has not reached its throwing frame. The
    // fixture adds no animation plugin, so the test moves the frame on by hand. Without any
    // action, as in the other tests, the flight does not wait.
    app.world().insert(player, client::anim::Action{1, 0, 3, shared::Facing::Down, false});
    app.receive(FishState{FishState::Waiting{100, 200}});
    app.frames(5);
    EXPECT_FLOAT_EQ(view().flight, 0.0f);
    app.world().get_mut<client::anim::Action>(player)->frame = 3;
    app.frames(3);
    EXPECT_GT(view().flight, 0.0f);
}

TEST_F(FishingTest, NotWaterRemovesTheBobberAtOnce) {
    app.receive(FishState{FishState::Waiting{100, 200}});
    app.frames(3);
    app.receive(FishState{FishState::NotWater{}});
    // Unlike a catch, this answer skips the reel-in: the entities go in the same frame in which
    // the answer is read.
    app.frame();
    EXPECT_FALSE(view().cast_out);
    EXPECT_FALSE(view().reeling);
    EXPECT_EQ(floats(), 0u);
    EXPECT_EQ(app.log_texts().back(), "Cast into the water");
    // An answer with no bobber out flies nothing back.
    app.receive(FishState{FishState::Escaped{}});
    app.frame();
    EXPECT_FALSE(view().reeling);
    EXPECT_EQ(app.log_texts().back(), "It got away");
}

TEST_F(FishingTest, TheCastArcIsAFifthOfTheDistancePlusTenHighAtMidFlight) {
    // Tip at (106, 120) without a cast action; the spot 100 units to the right.
    app.receive(FishState{FishState::Waiting{206, 120}});
    app.frame();  // landed: the flight starts in the frames after
    float highest = 0;
    for (int i = 0; i < 25; ++i) {
        app.frame();
        highest = std::max(highest, view().bobber.y - 120);
    }
    // The tip and the spot share y = 120, so the straight path is level and the height above 120
    // is the arc alone. The distance is 206 - 106 = 100, giving 100 / 5 + 10 = 30. The frames need
    // not hit the exact middle of the flight, hence the tolerance.
    EXPECT_NEAR(highest, 30, 0.3f);
}

}  // namespace
