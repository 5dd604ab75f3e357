// The pixel view's arithmetic: zoom rules, the eased scale, image sizes, sprite depths, the
// isometric point projection and label positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "client/world_view/view_math.hpp"

using namespace client::view_math;

TEST(Zoom, DefaultFollowsTheWindowHeightWithinOneToEight) {
    // The plain zoom is the height / 360, rounded and then limited: 720 gives 2, 100 gives 0.28
    // and is raised to 1, and 5000 gives 13.9 and is cut to 8. A height that is not a number falls
    // back to 1.
    struct Case {
        float height;
        bool iso;
        std::uint32_t zoom;
    } cases[] = {{720, false, 2}, {1080, false, 3}, {540, false, 2} /* 1.5 rounds away from zero */,
                 {100, false, 1}, {5000, false, 8}, {1080, true, 1}, {0, false, 1},
                 {std::numeric_limits<float>::quiet_NaN(), false, 1}};
    for (auto c : cases) EXPECT_EQ(default_zoom(c.height, c.iso), c.zoom) << c.height;
}

TEST(Zoom, OverrideParsesAnUnsignedDecimalAndIsBroughtIntoRange) {
    // The whole text has to be a number, with at most one plus sign before it. It is read as 32
    // bits first and limited afterwards, so 4294967295 becomes 8 while 4294967296 does not parse
    // at all.
    struct Case {
        const char* text;
        std::optional<std::uint32_t> zoom;
    } cases[] = {{"0", 1},         {"12", 8},       {"+3", 3},  {"3", 3},   {"-3", std::nullopt},
                 {"x", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"3 ", std::nullopt},
                 {"4294967295", 8}, {"4294967296", std::nullopt}, {"++3", std::nullopt}};
    for (auto c : cases) EXPECT_EQ(zoom_override(c.text), c.zoom) << c.text;
}

TEST(Zoom, SavedOrSteppedValuesStayWithinOneToEight) {
    EXPECT_EQ(clamp_zoom(0), 1u);
    EXPECT_EQ(clamp_zoom(-5), 1u);
    EXPECT_EQ(clamp_zoom(40), 8u);
    EXPECT_EQ(clamp_zoom(5), 5u);
    // The sum is 4294967303. Narrowed to 32 bits before the limit it would wrap round to 7, so the
    // parameter has to stay 64 bits wide.
    EXPECT_EQ(clamp_zoom(std::int64_t{8} + 4294967295), 8u);  // a saved u32 plus a step
}

TEST(Zoom, WheelAndKeysGiveOneStepEachAndASidewaysScrollNone) {
    // Only an event's direction counts, not its size: -3 is one step out. Zero and a value that is
    // not a number have no direction.
    std::vector<float> none, up{1.0f}, down{-3.0f}, sideways{0.0f}, nan{std::nanf("")}, mixed{2.0f, 0.5f, -1.0f};
    EXPECT_EQ(zoom_steps(none, false, false), 0);
    EXPECT_EQ(zoom_steps(up, false, false), 1);
    EXPECT_EQ(zoom_steps(down, false, false), -1);
    EXPECT_EQ(zoom_steps(sideways, false, false), 0);
    EXPECT_EQ(zoom_steps(nan, false, false), 0);
    EXPECT_EQ(zoom_steps(mixed, false, false), 1);
    EXPECT_EQ(zoom_steps(none, true, true), 0);  // in and out in one frame cancel
    // The wheel's step and the key's step add up within one frame.
    EXPECT_EQ(zoom_steps(up, true, false), 2);
}

TEST(ShownZoom, StartsAtTheZoomAndEasesToItExactly) {
    // A shown zoom of 0 means none has been shown yet, so it starts at the target instead of
    // growing from nothing.
    EXPECT_EQ(ease_shown_zoom(0.0f, 2, 1.0f / 60), 2.0f);
    float shown = 2.0f;
    int frames = 0;
    // The exact comparison works only because the easing finally lands on the target itself. The
    // frame limit ends the loop if it merely came close.
    while (shown != 3.0f && frames < 1000) {
        shown = ease_shown_zoom(shown, 3, 1.0f / 60);
        ++frames;
    }
    EXPECT_EQ(shown, 3.0f);
    EXPECT_LT(frames, 30);  // half a second
    EXPECT_EQ(ease_shown_zoom(shown, 3, 1.0f / 60), 3.0f);
    EXPECT_EQ(ease_shown_zoom(2.0f, 3, 1.0f), 3.0f);  // a long frame lands, never overshoots
}

TEST(FitSize, RoundsUpToEvenAndAtLeastTwo) {
    EXPECT_EQ(fit_size(1279, 719), (ImageSize{1280, 720}));
    EXPECT_EQ(fit_size(1, 1), (ImageSize{2, 2}));
    // 1280.2 rounds up to 1281 and then to the next even number, 1282.
    EXPECT_EQ(fit_size(1280.2f, 0), (ImageSize{1282, 2}));
    EXPECT_EQ(fit_size(-4, std::nanf("")), (ImageSize{2, 2}));
    // The largest even number that fits in 32 bits.
    EXPECT_EQ(fit_size(1e12f, 10), (ImageSize{4294967294u, 10}));
}

TEST(SortDepth, LargerYDrawsBehindAcrossTheWholeWorldAndAboveTheShadows) {
    EXPECT_EQ(sort_depth(0), 10.0f);
    EXPECT_GT(sort_depth(500), sort_depth(600));
    // Every world position keeps its order and stays between the shadows (1) and effects (20),
    // down to fractions of a world unit at the edges.
    float prev = sort_depth(-kSortLimit);
    EXPECT_GT(prev, 1.0f);
    EXPECT_LT(prev, 20.0f);
    // Walks the world in quarter units and compares neighbours, which catches two positions that
    // float rounding would merge into one depth. The assertion stops at the first such pair.
    for (float y = -kSortLimit + 0.25f; y <= kSortLimit; y += 0.25f) {
        float z = sort_depth(y);
        ASSERT_LT(z, prev) << y;
        prev = z;
    }
    // `prev` now holds the depth at the far limit, the lowest of all.
    EXPECT_GT(prev, 1.0f);
    EXPECT_GT(sort_depth(9000), 1.0f);
    EXPECT_GT(sort_depth(9600), 1.0f);
    EXPECT_EQ(sort_depth(1e30f), sort_depth(kSortLimit));
    // Treated like y = 0, so a bad position cannot upset the sorting.
    EXPECT_EQ(sort_depth(std::nanf("")), 10.0f);
}

TEST(IsoProject, ExamplesFromTheGround) {
    // With k as the key, or y when there is none, x becomes 2(x + k) and y becomes k - x + 2(y -
    // k). For (10, 5) with key 0 that is 20 and -10 + 10 = 0. The depth is 10 + (x - k) / 100000
    // with a key; without one z is kept.
    struct Case {
        engine::Vec3 t;
        std::optional<float> key;
        engine::Vec3 out;
    } cases[] = {
        {{10, 0, 0}, 0.0f, {20, -10, 10.0001f}},
        {{0, 10, 0}, 10.0f, {20, 10, 9.9999f}},
        {{10, 5, 0}, 0.0f, {20, 0, 10.0001f}},   // lifted 5: the lift doubles
        {{0.3f, 0.4f, 3}, std::nullopt, {1, 0, 3}},
        {{100, 50, -7}, std::nullopt, {300, -50, -7}},  // a camera
    };
    for (auto c : cases) {
        auto p = iso_project(c.t, c.key);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
        EXPECT_NEAR(p.z, c.out.z, 1e-6f);
    }
    EXPECT_GT(iso_project({10, 0, 0}, 0.0f).z, iso_project({0, 10, 0}, 10.0f).z);
}

TEST(LabelPosition, PlainAndIsometricExamples) {
    engine::Vec2 window{1280, 720};
    // From the window's centre (640, 360): 10 * 2 goes right, and (20 + 5) * 2 = 50 goes up,
    // because window y grows downwards.
    EXPECT_EQ(label_position(10, 20, 5, {0, 0}, 2, window, false), (engine::Vec2{660, 310}));
    // The point projects to (20, -10), the lift of 5 doubles to 10 and brings it to (20, 0), and
    // the zoom of 2 makes that 40 to the right.
    EXPECT_EQ(label_position(10, 0, 5, {0, 0}, 2, window, true), (engine::Vec2{680, 360}));
    EXPECT_EQ(label_position(7, 9, 0, {7, 9}, 3, window, true), (engine::Vec2{640, 360}));  // under the camera
}
