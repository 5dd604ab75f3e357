// The frame: schedule order, system order inside a schedule, run conditions, plugins, the main
// loop, and the clocks with the fixed tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app.hpp"

using namespace engine;
using std::chrono::milliseconds;

namespace {

// Captureless functions used as systems reach the current test's log through this pointer. The
// fixture sets it in SetUp and clears it in TearDown, so sys_a to sys_d may run only between the
// two.
std::vector<std::string>* g_log = nullptr;

struct Recorder : ::testing::Test {
    App app;
    std::vector<std::string> log;
    void SetUp() override {
        g_log = &log;
        app.world().resource_mut<TimeSource>().manual_step = milliseconds(10);
    }
    void TearDown() override { g_log = nullptr; }
    auto note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
};

// These are plain functions because before and after can name a function, which is how the
// ordering tests refer to another system.
void sys_a() { g_log->push_back("a"); }
void sys_b() { g_log->push_back("b"); }
void sys_c() { g_log->push_back("c"); }
void sys_d() { g_log->push_back("d"); }

// An enumerator or an empty struct can act as a set. Enumerators are separate sets: Camera and
// Overlays can be ordered against each other.
enum class Phase { Bodies, Camera, Overlays };
struct NpcTalk {};
struct Outer {};

TEST_F(Recorder, SchedulesRunInFrameOrderStartupOnce) {
    app.world().resource_mut<TimeSource>().manual_step = kDefaultFixedTimestep;  // one tick a frame
    // Registered in the exact reverse of the expected order, so registration order cannot make the
    // test pass. The expected frame has the fixed schedules between Update and PostUpdate.
    for (Schedule s : {Schedule::Last, Schedule::Gui, Schedule::PostUpdate, Schedule::FixedLast,
                       Schedule::FixedPostUpdate, Schedule::FixedUpdate, Schedule::FixedPreUpdate,
                       Schedule::FixedFirst, Schedule::Update, Schedule::PreUpdate, Schedule::First,
                       Schedule::PostStartup, Schedule::Startup, Schedule::PreStartup})
        app.add_systems(s, note(schedule_name(s)));
    app.update();
    std::vector<std::string> frame{"First",       "PreUpdate",       "Update",    "FixedFirst",
                                   "FixedPreUpdate", "FixedUpdate", "FixedPostUpdate", "FixedLast",
                                   "PostUpdate",  "Gui",           "Last"};
    std::vector<std::string> first{"PreStartup", "Startup", "PostStartup"};
    first.insert(first.end(), frame.begin(), frame.end());
    EXPECT_EQ(log, first);
    log.clear();
    app.update();
    EXPECT_EQ(log, frame);
}

TEST_F(Recorder, OrderInsideASchedule) {
    struct Case {
        const char* arrangement;
        std::function<void(App&)> add;
        std::vector<std::string> order;
    };
    std::vector<Case> cases{
        {"registration order", [](App& a) { a.add_systems(Schedule::Update, systems(sys_c, sys_a, sys_b)); },
         {"c", "a", "b"}},
        {"after a function",
         [](App& a) {
             // sys_b is not registered yet when the order names it; the order is worked out once
             // both are in.
             a.add_systems(Schedule::Update, systems(sys_a).after(sys_b));
             a.add_systems(Schedule::Update, sys_b);
         },
         {"b", "a"}},
        {"before a set",
         [](App& a) {
             a.add_systems(Schedule::Update, systems(sys_a, sys_b).in_set(NpcTalk{}));
             a.add_systems(Schedule::Update, systems(sys_c).before(NpcTalk{}));
         },
         {"c", "a", "b"}},
        {"chain against registration order",
         [](App& a) {
             // The group's before applies to the chain's members, so d comes last even though it
             // was registered first.
             a.add_systems(Schedule::Update, sys_d);
             a.add_systems(Schedule::Update, systems(sys_c, sys_b, sys_a).chain().before(sys_d));
         },
         {"c", "b", "a", "d"}},
        {"chained sets",
         [](App& a) {
             // Members are added in the reverse of the chain, from a in Overlays down to c in
             // Bodies, so the result c, b, a can come only from the set order.
             a.configure_sets(Schedule::Update, sets(Phase::Bodies, Phase::Camera, Phase::Overlays).chain());
             a.add_systems(Schedule::Update, systems(sys_a).in_set(Phase::Overlays));
             a.add_systems(Schedule::Update, systems(sys_b).in_set(Phase::Camera));
             a.add_systems(Schedule::Update, systems(sys_c).in_set(Phase::Bodies));
         },
         {"c", "b", "a"}},
        {"nested sets and nested groups",
         [](App& a) {
             // Being after Outer means being after the members of the sets nested in it, so a
             // waits for c, b and d in Camera.
             a.configure_sets(Schedule::Update, sets(Phase::Camera).in_set(Outer{}));
             a.add_systems(Schedule::Update, systems(sys_a).after(Outer{}));
             a.add_systems(Schedule::Update, systems(systems(sys_c, sys_b).chain(), sys_d).in_set(Phase::Camera));
         },
         {"c", "b", "d", "a"}},
    };
    for (const Case& c : cases) {
        // A new App for each case keeps systems and orders of earlier cases out. The log is still
        // the fixture's, reached through g_log, hence the clear.
        App fresh;
        c.add(fresh);
        log.clear();
        fresh.update();
        EXPECT_EQ(log, c.order) << c.arrangement;
    }
}

TEST_F(Recorder, AnOrderAgainstASetWithoutSystemsIsReportedWithBothNames) {
    std::vector<std::string> errors;
    log::set_sink([&errors](log::Level level, std::string_view, std::string_view message) {
        if (level == log::Level::Error) errors.emplace_back(message);
    });
    app.add_systems(Schedule::Update, systems(sys_a).named("a").after(NpcTalk{}));
    app.add_systems(Schedule::Update, systems(sys_b).named("b").before(Phase::Overlays));
    // Sets are counted per schedule: a member in PostUpdate does not make NpcTalk non-empty in
    // Update.
    app.add_systems(Schedule::PostUpdate, systems(sys_c).in_set(NpcTalk{}));  // another schedule
    app.configure_sets(Schedule::Update, sets(Outer{}).after(Phase::Camera));
    app.add_systems(Schedule::Update, systems(sys_d).in_set(Outer{}));
    app.add_systems(Schedule::Update, systems(sys_c).in_set(Phase::Bodies).before(sys_b));  // has members
    app.update();
    // The sink refers to the local errors vector, so it is taken out before the test ends.
    log::set_sink({});
    const std::string outer(type_name<Outer>());
    const std::string talk(type_name<NpcTalk>());
    const std::string phase(type_name<Phase>());
    // The whole list is compared, so the valid order against sys_b must add no message.
    // Enumerators print as their number: Camera is 1 and Overlays is 2.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "in Update, system a is ordered after set " + talk + ", which has no systems there",
                          "in Update, system b is ordered before set " + phase + "(2), which has no systems there",
                          "in Update, set " + outer + " is ordered after set " + phase + "(1), which has no systems there",
                      }));
}

TEST(ScheduleDeathTest, ACycleIsFatalAndNamesItsSystems) {
    App app;
    // The chain puts "one" before sys_b while after(sys_b) asks for the opposite. Registration
    // accepts this; the cycle is found when update runs.
    app.add_systems(Schedule::Update, systems(systems([] {}).named("one").after(sys_b), sys_b).chain());
    EXPECT_DEATH(app.update(), "cycle among: one, void \\(\\*\\)\\(\\)");
}

TEST_F(Recorder, RunConditionsAreEvaluatedEveryRunGroupConditionsOncePerRun) {
    int frame = 0;
    int checks = 0;
    int group_checks = 0;
    app.add_systems(Schedule::Update, systems(note("odd")).run_if([&] {
        ++checks;
        return frame % 2 == 1;
    }));
    // The condition belongs to the group: four frames give four checks, not eight for the two
    // systems.
    app.add_systems(Schedule::Update, systems(note("g1"), note("g2")).run_if([&] {
        ++group_checks;
        return frame == 2;
    }));
    // Both conditions must hold: frame > 0 and frame < 2 leave frame 1 alone.
    app.add_systems(Schedule::Update, systems(note("both")).run_if([&] { return frame > 0; }).run_if([&] {
        return frame < 2;
    }));
    app.add_systems(Schedule::Update, systems(note("once")).run_if(run_once));
    // run_once is true at its first evaluation, so the negation is false in frame 0 and true in
    // frames 1 to 3.
    app.add_systems(Schedule::Update, systems(note("never-once")).run_if(not_(run_once)));
    for (frame = 0; frame < 4; ++frame) {
        log.push_back("|");
        app.update();
    }
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(group_checks, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"|", "once", "|", "odd", "both", "never-once", "|", "g1", "g2",
                                             "never-once", "|", "odd", "never-once"}));
}

TEST_F(Recorder, SetConditionsGuardEveryMember) {
    bool open = false;
    app.configure_sets(Schedule::Update, sets(NpcTalk{}).run_if([&] { return open; }));
    app.add_systems(Schedule::Update, systems(note("talk"), note("shop")).in_set(NpcTalk{}));
    app.add_systems(Schedule::Update, note("always"));
    app.update();
    open = true;
    app.update();
    EXPECT_EQ(log, (std::vector<std::string>{"always", "talk", "shop", "always"}));
}

// ---- plugins and the main loop

std::vector<std::string>* g_builds = nullptr;
struct ChildPlugin {
    void build(App&) const { g_builds->push_back("child"); }
};
struct ParentPlugin {
    int setting = 0;
    void build(App& app) const {
        g_builds->push_back("parent " + std::to_string(setting));
        app.add_plugins(ChildPlugin{});
    }
};
struct OtherPlugin {
    void build(App& app) const {
        // A ParentPlugin from the same add_plugins call is already known here, because the
        // arguments are built from left to right.
        g_builds->push_back(app.has_plugin<ParentPlugin>() ? "other after parent" : "other alone");
    }
};

TEST(Plugins, BuildRunsWhenAddedInOrderWithSubPlugins) {
    std::vector<std::string> builds;
    g_builds = &builds;
    App app;
    app.add_plugins(ParentPlugin{3}, OtherPlugin{});
    EXPECT_EQ(builds, (std::vector<std::string>{"parent 3", "child", "other after parent"}));
    EXPECT_TRUE(app.has_plugin<ChildPlugin>());
    g_builds = nullptr;
}

TEST(PluginsDeathTest, AddingAPluginTwiceIsFatal) {
    std::vector<std::string> builds;
    g_builds = &builds;
    App app;
    app.add_plugins(ChildPlugin{});
    // The first ChildPlugin is added directly, the second by ParentPlugin's build, so duplicates
    // are caught across nesting levels. The statement runs in a child process, so this App is left
    // as it was.
    EXPECT_DEATH(app.add_plugins(ParentPlugin{}), "plugin .*ChildPlugin was added twice");
    g_builds = nullptr;
}

TEST(MainLoop, RunsFramesUntilAnExitMessage) {
    App app;
    app.world().resource_mut<TimeSource>().manual_step = milliseconds(1);
    int frames = 0;
    app.add_systems(Schedule::Last, [&frames](MessageWriter<AppExit> exit) {
        // The exit is written in the last schedule of the third frame; run returns its code, 4,
        // without starting a fourth.
        if (++frames == 3) exit.write(AppExit{4});
    });
    EXPECT_EQ(app.run(), 4);
    EXPECT_EQ(frames, 3);
}

// ---- time

struct Ticks : ::testing::Test {
    App app;
    World& w = app.world();
    int ticks = 0;
    std::vector<Time> fixed_seen;
    std::vector<Time> frame_seen;
    void SetUp() override {
        app.add_systems(Schedule::FixedUpdate, [this](Res<Time> t) {
            ++ticks;
            fixed_seen.push_back(*t);
        });
        app.add_systems(Schedule::Update, [this](Res<Time> t) { frame_seen.push_back(*t); });
    }
    // Runs one frame of the given length and returns how many ticks it held. The difference is
    // used because ticks counts over the whole test.
    int frame(Duration d) {
        w.resource_mut<TimeSource>().manual_step = d;
        int before = ticks;
        app.update();
        return ticks - before;
    }
};

TEST_F(Ticks, TheFixedTickRunsAsOftenAsItIsDue) {
    struct Step {
        Duration frame;
        int ticks;
    };
    const Duration tick = kDefaultFixedTimestep;
    // Time left over carries from row to row, so the order matters. With ticks of about 33.3 ms,
    // 40 ms gives one and leaves 6.7; three more ticks keep that rest. The stall is capped to 250,
    // and 256.7 holds seven ticks and leaves 23.3, so a frame of 32.3 then reaches one more.
    std::vector<Step> steps{
        {milliseconds(10), 0}, {milliseconds(10), 0}, {milliseconds(10), 0}, {milliseconds(10), 1},  // 40 ms
        {tick * 3, 3},                                                                               // catch up
        {milliseconds(0), 0},
        {std::chrono::seconds(5), 7},  // a stall counts as 250 ms at most
        {tick - milliseconds(1), 1},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(frame(steps[i].frame), steps[i].ticks) << "frame " << i;
}

TEST_F(Ticks, TimeShowsTheFixedClockInsideTheTickAndTheFrameClockOutside) {
    frame(milliseconds(70));  // two ticks
    ASSERT_EQ(fixed_seen.size(), 2u);
    EXPECT_EQ(fixed_seen[0].delta, kDefaultFixedTimestep);
    EXPECT_EQ(fixed_seen[0].elapsed, kDefaultFixedTimestep);
    EXPECT_EQ(fixed_seen[1].elapsed, kDefaultFixedTimestep * 2);
    EXPECT_EQ(frame_seen.back().delta, milliseconds(70));
    EXPECT_EQ(frame_seen.back().elapsed, milliseconds(70));
    const FixedTime& fixed = w.resource<FixedTime>();
    EXPECT_EQ(fixed.overstep, milliseconds(70) - kDefaultFixedTimestep * 2);
    // 70 ms less two ticks leaves about 3.3 ms, a tenth of a tick.
    EXPECT_NEAR(fixed.overstep_fraction(), 0.1, 1e-6);
}

TEST_F(Ticks, PausedSlowedAndFasterVirtualTime) {
    w.resource_mut<VirtualTime>().paused = true;
    EXPECT_EQ(frame(milliseconds(100)), 0);
    EXPECT_EQ(frame_seen.back().delta, Duration::zero());
    w.resource_mut<VirtualTime>().paused = false;
    w.resource_mut<VirtualTime>().relative_speed = 2.0;
    // Double speed turns 50 ms into 100, enough for three ticks.
    EXPECT_EQ(frame(milliseconds(50)), 3);
    EXPECT_EQ(frame_seen.back().delta, milliseconds(100));
    w.resource_mut<FixedTime>().timestep = milliseconds(10);
    w.resource_mut<VirtualTime>().relative_speed = 0.5;
    // Half speed turns 100 ms into 50, which makes five ticks of the new 10 ms length.
    EXPECT_EQ(frame(milliseconds(100)), 5);
}

TEST_F(Ticks, ARollbackReRunsTheFixedScheduleWithItsCommands) {
    struct Replays {
        int n = 0;
    };
    w.insert_resource(Replays{});
    // A system outside the tick replays it twice, as the networking layer does for a correction.
    app.add_systems(Schedule::PreUpdate, [](World& world) {
        if (world.resource<Replays>().n == 0) {
            world.resource_mut<Replays>().n = 2;
            world.run_fixed_tick();
            world.run_fixed_tick();
        }
    });
    app.add_systems(Schedule::FixedUpdate, [](Commands cmd) { cmd.spawn(); });
    EXPECT_EQ(frame(kDefaultFixedTimestep), 3);  // two replays, then the tick that was due
    // Each of the three ticks spawns through Commands, so three entities mean that the commands of
    // the replayed ticks were applied too.
    EXPECT_EQ(w.entity_count(), 3u);
    EXPECT_EQ(frame_seen.back().delta, kDefaultFixedTimestep);  // the frame clock came back
}

}  // namespace
