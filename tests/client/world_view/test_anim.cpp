// Walk animation: the walk clock and its idle grace, one-shot and held actions, the facing table,
// footsteps once per step change, pixel-grid placement, refusal of animations that cannot be
// shown, and the system stepped in an app (sheet cell, mirror, placement, depth key, removal of a
// finished action, footstep messages).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/world_view/anim.hpp"
#include "client/shell/audio.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/movement.hpp"

using namespace client::anim;
using shared::Facing;

namespace {

// The default list has four entries but three distinct columns: column 1 comes up twice, so a step
// (an index into the list) and a column are different numbers. At 8 steps a second one round takes
// 0.5 s.
WalkAnim walker(std::vector<std::uint64_t> frames = {0, 1, 2, 1}, float fps = 8) {
    WalkAnim a;
    a.frames = std::move(frames);
    a.fps = fps;
    a.columns = 4;
    return a;
}
// A character that has been standing still for a while at (0, 0).
WalkAnim standing(WalkAnim a) {
    a.last_pos = engine::Vec2{0, 0};
    a.idle = 1;
    return a;
}

}  // namespace

// The grace is checked from both sides with 0.05 s updates. Six moving updates and one still
// update give a phase of 7 x 0.05 = 0.35, so time spent still within the grace counts as walking.
// The third still update brings the standing time to 0.15 s, past 0.12 s, and the phase drops to
// 0.
TEST(WalkAnimation, KeepsWalkingThroughShortStopsAndShowsColumnZeroAfterThem) {
    WalkAnim a = walker();
    float x = 0;
    for (int i = 0; i < 6; ++i) (void)advance(a, nullptr, {x += 2, 0}, Facing::Down, 0.05f);  // 0.3 s walked
    Frame f = advance(a, nullptr, {x, 0}, Facing::Down, 0.05f);                              // still 0.05 s
    EXPECT_NEAR(a.phase, 0.35f, 1e-6f);
    EXPECT_EQ(f.column, a.frames[2]);  // floor(0.35 x 8) = 2
    f = advance(a, nullptr, {x, 0}, Facing::Down, 0.05f);  // still 0.1 s: below the 0.12 s grace
    EXPECT_GT(a.phase, 0.35f);
    f = advance(a, nullptr, {x, 0}, Facing::Down, 0.05f);  // 0.15 s
    EXPECT_EQ(a.phase, 0.0f);
    EXPECT_EQ(f.column, 0u);

    WalkAnim idle_anim = walker();
    idle_anim.animate_idle = true;
    // Idle time of 1 s is already past the grace, so the three updates run in the standing state
    // from the start. Phase 0.3 x 8 = 2.4 gives step 2; without animate_idle column 0 would be
    // shown.
    idle_anim = standing(idle_anim);
    for (int i = 0; i < 3; ++i) f = advance(idle_anim, nullptr, {0, 0}, Facing::Down, 0.1f);
    EXPECT_EQ(f.column, 2u) << "the cycle runs while standing";
}

TEST(WalkAnimation, StepComesFromThePhaseAndTheFrameList) {
    WalkAnim a = walker({0, 1, 2, 1}, 8);
    Frame f;
    for (int i = 1; i <= 3; ++i) f = advance(a, nullptr, {static_cast<float>(i), 0}, Facing::Down, 0.1f);
    EXPECT_EQ(f.column, 2u);  // floor(0.3 x 8) = 2
    EXPECT_EQ(a.last_step, 2u);
    a.phase = 1e30f;  // saturates, then wraps into the list
    // A time step of 0 leaves the huge phase as set, while the move from x = 3 to 9 keeps the
    // character walking; standing still could reset the phase and hide the case. Converting a
    // float outside the integer's range is undefined in C++, hence the need to saturate first.
    f = advance(a, nullptr, {9, 0}, Facing::Down, 0);
    EXPECT_LT(a.last_step, 4u);
}

TEST(WalkAnimation, FacingTable) {
    struct Case {
        Facing facing;
        bool diagonal, mirror_right;
        FacingRow want;
    };
    // Each wanted pair is the sheet row and whether it is mirrored. Straight sheets hold down,
    // left, right, up in rows 0 to 3, and mirror_right shows the left row flipped for Right.
    // Diagonal sheets need just rows 1 and 3, each used once plain and once mirrored.
    const Case cases[] = {
        {Facing::Down, false, false, {0, false}}, {Facing::Left, false, false, {1, false}},
        {Facing::Right, false, false, {2, false}}, {Facing::Right, false, true, {1, true}},
        {Facing::Up, false, true, {3, false}},     {Facing::Down, true, false, {1, false}},
        {Facing::Left, true, false, {3, false}},   {Facing::Right, true, false, {1, true}},
        {Facing::Up, true, false, {3, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(facing_row(c.facing, c.diagonal, c.mirror_right), c.want)
            << static_cast<int>(c.facing) << " diagonal " << c.diagonal << " mirror_right " << c.mirror_right;
}

TEST(WalkAnimation, AnActionPlaysItsFramesThenEndsOrIsCancelledByWalking) {
    WalkAnim a = walker();
    // Four frames at 12 a second last 1/3 s. Steps of 1/16 s are exact in binary, so the timer
    // gathers no rounding error and the frame boundaries below can be tested exactly.
    a.action = ActionStrip{4, 12};
    a = standing(a);
    Action act{0, 0, 1, Facing::Left, false};
    std::vector<std::uint64_t> shown;
    Frame f;
    for (int k = 1; k <= 5; ++k) {  // 1/16 s frames: timer x 12 = 0.75 k
        f = advance(a, &act, {0, 0}, Facing::Down, 1.0f / 16);
        EXPECT_FALSE(f.remove_action);
        shown.push_back(f.column);
        // Row 9 is the left row 1, plus 4 rows for skipping block 0, plus the 4 walk rows that
        // come before the action blocks.
        EXPECT_EQ(f.row, 1u + 4 * 1 + 4) << "block 1, facing Left";
    }
    EXPECT_EQ(shown, (std::vector<std::uint64_t>{0, 1, 2, 3, 3}));
    // The sixth update reaches 0.375 s x 12 = 4.5, past the four frames, so removal is asked for
    // in the same update that already draws the walk row.
    f = advance(a, &act, {0, 0}, Facing::Down, 1.0f / 16);
    EXPECT_TRUE(f.remove_action);
    EXPECT_EQ(f.row, 0u) << "drawn in walk mode with the character's own facing";

    WalkAnim b = standing(a);
    Action cancel{0, 0, 0, Facing::Up, false};
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(advance(b, &cancel, {0, 0}, Facing::Down, 1.0f / 16).remove_action);
    // At 0.25 s the strip is at 3.0 of 4 frames, so it has not run out: the move to x = 5 is what
    // ends the action.
    f = advance(b, &cancel, {5, 0}, Facing::Down, 1.0f / 16);  // starts walking at 0.25 s
    EXPECT_TRUE(f.remove_action);
    EXPECT_EQ(f.row, 0u);
}

TEST(WalkAnimation, AHeldActionAlternatesItsLastTwoFramesEveryFourTenthsOfASecond) {
    WalkAnim a = walker();
    a.action = ActionStrip{4, 12};
    a = standing(a);
    // A held action asks for no removal when its strip runs out at 1/3 s; from then on the last
    // two frames take turns. Update k is stored at index k - 1, so index 11 is 0.75 s, the first
    // sample after the change at 0.733 s.
    Action act{0, 0, 0, Facing::Down, true};
    std::vector<std::uint64_t> frames;
    for (int k = 1; k <= 20; ++k) {
        Frame f = advance(a, &act, {0, 0}, Facing::Down, 1.0f / 16);
        EXPECT_FALSE(f.remove_action);
        frames.push_back(f.column);
    }
    // 1/3 s in: frame 2 until 0.733 s, frame 3 until 1.133 s, then 2 again.
    EXPECT_EQ(frames[5], 2u);
    EXPECT_EQ(frames[10], 2u);
    EXPECT_EQ(frames[11], 3u);
    EXPECT_EQ(frames[17], 3u);
    EXPECT_EQ(frames[18], 2u);
}

TEST(WalkAnimation, FootstepsFallOnStepsDivisibleByTheBeatOncePerStepChange) {
    WalkAnim a = walker({0, 1, 2, 3}, 8);
    a.footsteps = true;
    a.step_every = 2;
    std::vector<std::uint64_t> on;
    for (int k = 1; k <= 16; ++k)  // 1/16 s frames: a new step every second frame
        if (advance(a, nullptr, {static_cast<float>(k), 0}, Facing::Down, 1.0f / 16).footstep) on.push_back(a.last_step);
    // The step is floor(k / 2) mod 4, so it changes at every even k: to 1, 2, 3, 0 and round
    // again. Steps 2 and 0 divide by the beat of 2. The starting step 0 makes no sound, because
    // nothing changed to reach it.
    EXPECT_EQ(on, (std::vector<std::uint64_t>{2, 0, 2, 0}));

    WalkAnim only_zero = walker({0, 1, 2, 3}, 8);
    only_zero.footsteps = true;
    // A beat of 0 cannot be used as a divisor; it leaves step 0 as the one that sounds, reached at
    // k = 8 and k = 16.
    only_zero.step_every = 0;
    int count = 0;
    for (int k = 1; k <= 16; ++k) count += advance(only_zero, nullptr, {static_cast<float>(k), 0}, Facing::Down, 1.0f / 16).footstep;
    EXPECT_EQ(count, 2);

    WalkAnim quiet = walker({0, 1, 2, 3}, 8);  // footsteps off
    for (int k = 1; k <= 16; ++k) EXPECT_FALSE(advance(quiet, nullptr, {static_cast<float>(k), 0}, Facing::Down, 1.0f / 16).footstep);
}

TEST(WalkAnimation, SpritesSnapToThePixelGridOfTheShownZoom) {
    // 10.2 x 3 = 30.6 rounds to 31 screen pixels, then goes back to world units as 31 / 3. The
    // flag in the next line turns snapping off, and at zoom 0.5 the grid is 2 units wide: 5.1
    // rounds to 5, giving 10.
    EXPECT_FLOAT_EQ(snap(10.2f, 3, false), 31.0f / 3);
    EXPECT_FLOAT_EQ(snap(10.2f, 3, true), 10.2f);
    EXPECT_FLOAT_EQ(snap(10.2f, 0.5f, false), 10.0f);
    EXPECT_FLOAT_EQ(snap(-10.5f, 1, false), -11.0f);  // halves away from zero
}

TEST(WalkAnimation, AnimationsThatCannotBeShownAreRefusedWhereTheyAreMade) {
    WalkAnim ok = walker();
    ok.action = ActionStrip{1, 10};
    ASSERT_TRUE(WalkAnim::make(ok));
    EXPECT_TRUE(Action::make(ok, 0, Facing::Down, false)) << "a one-frame action that is not held";

    struct Case {
        const char* what;
        WalkAnim anim;
    };
    WalkAnim no_frames = walker({});
    WalkAnim zero_fps = walker({0}, 0);
    // Each comparison with NaN is false, so a plain test for fps <= 0 would let this one through.
    WalkAnim nan_fps = walker({0}, std::nanf(""));
    WalkAnim empty_strip = walker();
    empty_strip.action = ActionStrip{0, 12};
    WalkAnim still_strip = walker();
    still_strip.action = ActionStrip{4, 0};
    for (const Case& c : {Case{"no frames", no_frames}, Case{"fps 0", zero_fps}, Case{"fps NaN", nan_fps},
                          Case{"empty strip", empty_strip}, Case{"strip at 0 fps", still_strip}}) {
        auto made = WalkAnim::make(c.anim);
        ASSERT_FALSE(made) << c.what;
        EXPECT_NE(made.error().find("walk animation"), std::string::npos) << made.error();
    }
    // Holding alternates between the last two frames, which a strip of one frame does not have;
    // the same strip was accepted above when not held.
    auto held = Action::make(ok, 0, Facing::Down, true);
    ASSERT_FALSE(held);
    EXPECT_NE(held.error().find("1 frame"), std::string::npos) << held.error();
}

TEST(WalkAnimation, AnimationsBuiltByHandPastTheChecksDoNotFault) {
    // These values skip make, so advance itself must cope: wrapping a step into an empty list
    // would divide by zero, and the frame before the last of a one-frame strip would have index
    // -1.
    WalkAnim empty = walker({});
    Frame f = advance(empty, nullptr, {3, 0}, Facing::Down, 0.1f);
    EXPECT_EQ(f.column, 0u);

    WalkAnim one = walker();
    one.action = ActionStrip{1, 12};
    one = standing(one);
    Action act{0, 0, 0, Facing::Down, true};
    for (int k = 0; k < 10; ++k) f = advance(one, &act, {0, 0}, Facing::Down, 0.1f);
    EXPECT_FALSE(f.remove_action);
    EXPECT_EQ(f.column, 0u) << "the one frame stays";
}

namespace {
struct AnimApp : engine::App {
    AnimApp() {
        // Each update advances the clock by exactly 0.1 s whatever the real time, so counts of
        // updates below stand for seconds.
        world().resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(100);
        add_plugins(AnimPlugin{});
    }
};
}  // namespace

TEST(WalkAnimation, TheSystemDrawsTheCellMirrorsPlacesAndEndsActions) {
    AnimApp app;
    auto& w = app.world();
    client::render::PixelView view;
    view.shown_zoom = 3;
    w.insert_resource(view);
    WalkAnim anim = walker({0, 1, 2, 1}, 8);
    anim.mirror_right = true;
    anim.footsteps = true;
    anim.row_base = 4;
    anim.action = ActionStrip{2, 10};
    anim = *WalkAnim::make(anim);
    engine::Sprite sprite;
    sprite.atlas = engine::TextureAtlas{{}, 0};
    auto e = w.spawn(shared::Position{10.2f, 5}, Facing::Right, anim, sprite, engine::Transform::from_xyz(0, 0, 7),
                     client::render::YSort{}, *Action::make(anim, 0, Facing::Up, false));
    // The loop stops at the update that removes the action; the limit of five keeps a failure from
    // looping forever.
    for (int i = 0; i < 5 && w.get<Action>(e); ++i) app.update();
    EXPECT_EQ(w.get<Action>(e), nullptr) << "two frames at 10 per second end";
    engine::MessageCursor<client::audio::Footstep> cursor;
    // Messages already sent are skipped, so the count covers footsteps from the walk below alone.
    cursor.skip_all(w.resource<engine::Messages<client::audio::Footstep>>());
    int heard = 0;
    for (int i = 0; i < 8; ++i) {
        w.get_mut<shared::Position>(e)->x += 10;
        app.update();
        for (const auto& step : cursor.read(w.resource<engine::Messages<client::audio::Footstep>>())) {
            EXPECT_EQ(step.entity, e);
            ++heard;
        }
    }
    EXPECT_GE(heard, 1) << "0.8 s of walking at 8 steps a second comes round to step 0";
    const auto* s = w.get<engine::Sprite>(e);
    EXPECT_TRUE(s->flip_x);
    // Dividing by the 4 columns drops the column and leaves row 5, so the check holds whichever
    // step the walk ended on.
    EXPECT_EQ(s->atlas->index / 4, 1u + 4) << "mirrored left row plus the row base";
    const auto* t = w.get<engine::Transform>(e);
    EXPECT_FLOAT_EQ(t->translation.x, 271.0f / 3);  // 90.2 on the grid of thirds: round(270.6) / 3
    EXPECT_FLOAT_EQ(t->translation.z, 7.0f) << "z is the depth sort's";
    EXPECT_FLOAT_EQ(w.get<client::render::YSort>(e)->key, 5.0f);
}
