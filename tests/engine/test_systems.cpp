// Per-system change detection, deferred commands, messages and local state, seen by stepping
// frames of an App.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

struct Pos {
    int x = 0;
    bool operator==(const Pos&) const = default;
};
struct Flag {};
struct Counter {
    int n = 0;
    bool operator==(const Counter&) const = default;
};

struct Fixture : ::testing::Test {
    App app;
    World& w = app.world();
    // Frames of 10 ms are shorter than a tick, so tick-bound behaviour such as message buffer
    // swaps happens in some frames and not in others.
    void SetUp() override { w.resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(10); }
};

// ---- change detection

using ChangeDetection = Fixture;

TEST_F(ChangeDetection, EachSystemSeesAChangeExactlyOnceWheneverItRuns) {
    Entity e = w.spawn(Pos{});
    std::vector<int> every_frame;
    std::vector<int> every_third;
    int frame = 0;
    app.add_systems(Schedule::Update, [&](Query<Entity, Changed<Pos>> q) {
        for (Entity x : q) every_frame.push_back(frame), (void)x;
    });
    // Changes are measured from this system's own last run, so frames in which the condition is
    // false lose nothing: the write of frame 1 is seen in frame 3, that of frame 4 in frame 6.
    app.add_systems(Schedule::Update, systems([&](Query<Entity, Changed<Pos>> q) {
                                          for (Entity x : q) every_third.push_back(frame), (void)x;
                                      }).run_if([&] { return frame % 3 == 0; }));
    // A writer later in the frame: its change reaches both readers in their next runs.
    app.add_systems(Schedule::PostUpdate, [&](Query<Pos> q) {
        // The write comes after the Update readers of that frame, so the unconditional reader sees
        // the write of frame 1 in frame 2 and that of frame 4 in frame 5.
        if (frame == 1 || frame == 4) {
            for (Mut<Pos> p : q) p->x += 1;
        }
    });
    for (frame = 0; frame < 8; ++frame) app.update();
    (void)e;
    // The first run sees everything as changed.
    EXPECT_EQ(every_frame, (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(every_third, (std::vector<int>{0, 3, 6}));
}

TEST_F(ChangeDetection, MutableAccessMarksSetIfNeqOnlyRealChanges) {
    struct Case {
        const char* write;
        std::function<void(Mut<Pos>)> apply;
        bool seen;
    };
    // Getting a Mut marks nothing. Its -> and * do, even where the stored value ends up the same,
    // which is why the cases read through read(). set_if_neq marks when the values differ.
    std::vector<Case> cases{
        {"nothing", [](Mut<Pos>) {}, false},
        {"read()", [](Mut<Pos> p) { (void)p.read().x; }, false},
        {"-> with the same value", [](Mut<Pos> p) { p->x = p.read().x; }, true},
        {"* with the same value", [](Mut<Pos> p) { *p = Pos{p.read().x}; }, true},
        {"set_if_neq same", [](Mut<Pos> p) { p.set_if_neq(Pos{p.read().x}); }, false},
        {"set_if_neq different", [](Mut<Pos> p) { p.set_if_neq(Pos{p.read().x + 1}); }, true},
    };
    std::size_t current = 0;
    bool seen = false;
    Entity e = w.spawn(Pos{5});
    app.add_systems(Schedule::Update, [&](Query<Pos> q) {
        for (Mut<Pos> p : q) cases[current].apply(p);
    });
    // Runs after the writer in the same frame and overwrites seen, so no result carries over to
    // the next case.
    app.add_systems(Schedule::PostUpdate, [&](Query<const Pos, Changed<Pos>> q) { seen = !q.empty(); });
    app.update();  // first runs: everything counts as changed
    for (current = 0; current < cases.size(); ++current) {
        app.update();
        EXPECT_EQ(seen, cases[current].seen) << cases[current].write;
    }
    (void)e;
}

TEST_F(ChangeDetection, AddedIsOnlyTheFirstInsertChangedIncludesIt) {
    std::vector<std::string> log;
    app.add_systems(Schedule::Update, [&](Query<Entity, Added<Pos>> added, Query<Entity, Changed<Pos>> changed,
                                          Query<Pos, With<Flag>> touch) {
        // Counted before the loop below writes, so the entry shows what was changed before this
        // run.
        log.push_back(std::to_string(added.count()) + "/" + std::to_string(changed.count()));
        for (Mut<Pos> p : touch) p->x++;
    });
    app.update();  // nothing yet
    Entity e = w.spawn(Pos{});
    app.update();  // added (and so changed)
    w.insert(e, Flag{});
    app.update();  // from now on the system writes Pos itself...
    app.update();  // ...and never sees its own writes
    w.insert(e, Pos{9});  // replacing counts as a change, not an addition
    app.update();
    EXPECT_EQ(log, (std::vector<std::string>{"0/0", "1/1", "0/0", "0/0", "0/1"}));
}

TEST_F(ChangeDetection, ResourcesAndTheExistsAndChangedCondition) {
    int rebuilds = 0;
    int frame = 0;
    // The condition has its own view of what is new: it is false while Counter is absent, true
    // once after the insert and true once after the mark.
    app.add_systems(Schedule::Update,
                    systems([&] { ++rebuilds; }).run_if(resource_exists_and_changed<Counter>));
    // Optional, because in frame 0 there is no Counter yet and a required resource that is missing
    // is fatal.
    app.add_systems(Schedule::PostUpdate, [&](OptResMut<Counter> c) {
        if (!c) return;
        if (frame == 3) c->n = c.read().n;      // marks even when equal
        if (frame == 5) c.set_if_neq(Counter{c.read().n});  // no change
    });
    std::vector<int> after;
    for (frame = 0; frame < 8; ++frame) {
        if (frame == 1) w.insert_resource(Counter{1});
        app.update();
        after.push_back(rebuilds);
    }
    // absent, added (1), unchanged, marked in PostUpdate of frame 3 (seen in 4), unchanged ...
    EXPECT_EQ(after, (std::vector<int>{0, 1, 1, 1, 2, 2, 2, 2}));
}

TEST_F(ChangeDetection, ReplicatedArrivalsCountAsChanges) {
    w.set_codec<Pos>([](const Pos& p, std::vector<std::uint8_t>& out) { out.push_back(static_cast<std::uint8_t>(p.x)); },
                     [](std::span<const std::uint8_t> b) -> base::Result<Pos> { return Pos{b[0]}; });
    Entity e = w.spawn(Pos{7});
    int seen = 0;
    app.add_systems(Schedule::Update, [&](Query<const Pos, Changed<Pos>> q) { seen += static_cast<int>(q.count()); });
    app.update();
    std::vector<std::uint8_t> same{7};
    auto box = w.decode(w.component_id<Pos>(), same);
    ASSERT_TRUE(w.insert_box(e, std::move(*box)));  // the value did not change
    app.update();
    // One from the spawn, seen in the first run, and one from inserting an equal value. An arrival
    // is marked without regard to the old value.
    EXPECT_EQ(seen, 2);
}

// ---- commands

using Commanding = Fixture;

TEST_F(Commanding, AppliedWhenTheScheduleEndsNotBetweenItsSystems) {
    std::vector<std::string> log;
    // Builds a system that notes how many Pos it sees and whether Counter exists. OptRes lets it
    // run in schedules where the resource is gone.
    auto count = [&](const char* who) {
        return [&log, who](Query<const Pos> q, OptRes<Counter> c) {
            log.push_back(std::string(who) + ":" + std::to_string(q.count()) + (c ? "+res" : ""));
        };
    };
    // The chain fixes the order, so a count of 0 means that the commands are still waiting, not
    // that the counter ran first.
    app.add_systems(Schedule::Startup, systems(
                                           [](Commands cmd) {
                                               cmd.spawn(Pos{1});
                                               cmd.insert_resource(Counter{});
                                           },
                                           count("startup-after"))
                                           .chain());
    app.add_systems(Schedule::PostStartup, count("poststartup"));
    // The same the other way round: the despawned entity and the removed resource stay visible to
    // the rest of Update and are gone in PostUpdate.
    app.add_systems(Schedule::Update, systems(
                                          [](Commands cmd, Query<Entity, With<Pos>> q) {
                                              for (Entity e : q) cmd.entity(e).despawn();
                                              cmd.remove_resource<Counter>();
                                          },
                                          count("update-after"))
                                          .chain());
    app.add_systems(Schedule::PostUpdate, count("postupdate"));
    app.update();
    EXPECT_EQ(log, (std::vector<std::string>{"startup-after:0", "poststartup:1+res", "update-after:1+res",
                                             "postupdate:0"}));
}

struct Receiver {
    std::unique_ptr<int> channel;  // move-only, like a one-shot channel end
};

TEST_F(Commanding, RunInOrderAndSkipEntitiesThatAreGone) {
    log::set_level(log::Level::Off);
    Entity kept = w.spawn();
    app.add_systems(Schedule::Update, [kept](Commands cmd, Local<bool> done) {
        if (*done) return;
        *done = true;
        // Move-only payloads have to travel through the queue by move; a queue that copied them
        // would not compile.
        cmd.entity(kept).insert(Receiver{std::make_unique<int>(6)});
        cmd.insert_resource(Receiver{std::make_unique<int>(8)});
        // The handle takes further commands before the queue has been applied, and they run in the
        // order they were given.
        EntityCommands doomed = cmd.spawn(Pos{1});
        doomed.insert(Counter{2}).remove<Pos>();
        doomed.despawn();
        doomed.insert(Pos{3});  // after the despawn: dropped
        cmd.entity(kept).insert(Pos{4}).insert(Pos{5});
        // Queued last, so it sees the second insert: 5 * 10 = 50. Run before the inserts, it would
        // find no Pos on kept.
        cmd.queue([kept](World& world) { world.get_mut<Pos>(kept)->x *= 10; });
    });
    app.update();
    EXPECT_EQ(w.entity_count(), 1u);
    EXPECT_EQ(w.get<Pos>(kept)->x, 50);
    EXPECT_EQ(*w.get<Receiver>(kept)->channel, 6);
    EXPECT_EQ(*w.resource<Receiver>().channel, 8);
    log::reset_levels();
}

// ---- messages

struct Ping {
    int n = 0;
};

using Messaging = Fixture;

TEST_F(Messaging, EveryReaderSeesEachMessageOnceInOrder) {
    std::vector<int> early;
    std::vector<int> late;
    std::vector<int> twice;
    int frame = 0;
    // Runs ahead of the writer, so it gets a frame's messages one frame later; 20 and 21 of the
    // last frame are never read here.
    app.add_systems(Schedule::PreUpdate, [&](MessageReader<Ping> r) {
        for (const Ping& p : r.read()) early.push_back(p.n);
    });
    app.add_systems(Schedule::Update, systems(
                                          [&](MessageWriter<Ping> wr) {
                                              wr.write(Ping{frame * 10});
                                              wr.write(Ping{frame * 10 + 1});
                                          },
                                          [&](MessageReader<Ping> r) {
                                              for (const Ping& p : r.read()) late.push_back(p.n);
                                              // Reading moves the reader's own position forward,
                                              // so a second read in the same run is empty while
                                              // other readers are unaffected.
                                              for (const Ping& p : r.read()) twice.push_back(p.n);  // nothing new
                                          })
                                          .chain());
    for (frame = 0; frame < 3; ++frame) app.update();
    EXPECT_EQ(late, (std::vector<int>{0, 1, 10, 11, 20, 21}));  // same frame
    EXPECT_EQ(early, (std::vector<int>{0, 1, 10, 11}));       // next frame
    EXPECT_TRUE(twice.empty());
}

TEST_F(Messaging, AReaderThatSkipsFramesFindsWhatWasWrittenSinceTheTickBeforeItsLastRead) {
    // 10 ms frames, 33.3 ms ticks: ticks run in frames 3 and 6, buffers swap in frames 4 and 7.
    int frame = 0;
    std::vector<std::vector<int>> got;
    app.add_systems(Schedule::Update, [&](MessageWriter<Ping> wr) { wr.write(Ping{frame}); });
    // First comes before the writer's Update, so a run in frame n finds messages up to n - 1:
    // frame 2 gets 0 and 1, frame 5 gets 2 to 4.
    app.add_systems(Schedule::First, systems([&](MessageReader<Ping> r) {
                                         std::vector<int> seen;
                                         for (const Ping& p : r.read()) seen.push_back(p.n);
                                         got.push_back(seen);
                                     }).run_if([&] { return frame == 2 || frame == 5 || frame == 9; }));
    for (frame = 0; frame < 10; ++frame) app.update();
    // In frame 9 the messages of frames 2 to 3 went with the swap of frame 7.
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{0, 1}, {2, 3, 4}, {5, 6, 7, 8}}));
}

TEST_F(Messaging, FixedTickReadersMissNoMessageWhenFramesOutpaceTicks) {
    // Integer division gives 6,944,444 ns, about 6.9 ms, so 144 frames end just short of one
    // second and the 30th tick is not due yet.
    w.resource_mut<TimeSource>().manual_step = std::chrono::nanoseconds(1'000'000'000 / 144);
    int written = 0;
    std::vector<int> in_tick;
    std::vector<int> in_frame;
    app.add_systems(Schedule::Update, [&](MessageWriter<Ping> wr) { wr.write(Ping{written++}); });
    app.add_systems(Schedule::FixedUpdate, [&](MessageReader<Ping> r) {
        for (const Ping& p : r.read()) in_tick.push_back(p.n);
    });
    app.add_systems(Schedule::PostUpdate, [&](MessageReader<Ping> r) {
        for (const Ping& p : r.read()) in_frame.push_back(p.n);
    });
    for (int i = 0; i < 144; ++i) app.update();
    ASSERT_EQ(written, 144);
    ASSERT_EQ(w.resource<FixedTime>().tick, 29u);
    std::vector<int> all(144);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(in_frame, all);
    // Every message written up to the last tick, in order; the rest wait for the next tick.
    ASSERT_GE(in_tick.size(), 139u);
    // Tick 29 comes due after about 966.7 ms, in the 140th frame, so the 139 messages of the
    // frames before it have to be there. Comparing with a prefix of all shows that none is lost or
    // repeated.
    EXPECT_EQ(in_tick, std::vector<int>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(in_tick.size())));
}

TEST_F(Messaging, WithoutTicksBuffersStillSwapSoMemoryStaysBounded) {
    w.resource_mut<VirtualTime>().paused = true;
    app.add_systems(Schedule::Update, [](MessageWriter<Ping> wr) { wr.write(Ping{}); });
    std::size_t most = 0;
    // Three times the hold limit makes sure that buffers have to be swapped without any tick.
    for (std::uint32_t i = 0; i < App::kMaxMessageHoldFrames * 3; ++i) {
        app.update();
        most = std::max(most, w.resource<Messages<Ping>>().len());
    }
    EXPECT_LE(most, 2u * App::kMaxMessageHoldFrames);
}

TEST_F(Messaging, OnMessageCondition) {
    int runs = 0;
    int frame = 0;
    app.add_systems(Schedule::PreUpdate, [&](MessageWriter<Ping> wr) {
        if (frame == 1 || frame == 2) wr.write(Ping{});
    });
    // Messages of frames 1 and 2 make the condition true once each; in frame 3 it finds nothing
    // new, so there are two runs.
    app.add_systems(Schedule::Update, systems([&] { ++runs; }).run_if(on_message<Ping>));
    for (frame = 0; frame < 5; ++frame) app.update();
    EXPECT_EQ(runs, 2);
}

// ---- local state and exclusive systems

void count_runs(Local<int> n, ResMut<Counter> total) {
    ++*n;
    // Appends the local count as a digit, so the order of runs can be read off: 0, 1, 11, 112,
    // 1122. State shared by both registrations would give 1234.
    total->n = total.read().n * 10 + *n;
}

using SystemParams = Fixture;
using SystemParamsDeathTest = Fixture;

TEST_F(SystemParams, LocalStateBelongsToOneRegistration) {
    w.insert_resource(Counter{});
    app.add_systems(Schedule::Update, count_runs);
    app.add_systems(Schedule::PostUpdate, count_runs);
    app.update();
    app.update();
    EXPECT_EQ(w.resource<Counter>().n, 1122);  // each registration counts 1, then 2
}

TEST_F(SystemParams, ExclusiveSystemsActDirectly) {
    // With World& the spawn takes effect at once, so the next system in the chain counts 1.
    // Through Commands it would count 0.
    app.add_systems(Schedule::Update, systems([](World& world) { world.spawn(Pos{1}); },
                                              [](Query<const Pos> q, ResMut<Counter> c) {
                                                  c->n = static_cast<int>(q.count());
                                              })
                                          .chain());
    // Inserted after registration but before the first update, because parameters are looked up
    // when the system runs.
    w.insert_resource(Counter{});
    app.update();
    EXPECT_EQ(w.resource<Counter>().n, 1);
}

TEST_F(SystemParamsDeathTest, MissingRequiredResourceIsFatalAndNamesTheSystem) {
    // The body never uses the parameter; asking for Res is enough. The name given by named is what
    // the message reports.
    app.add_systems(Schedule::Update, systems([](Res<Counter>) {}).named("needs_counter"));
    EXPECT_DEATH(app.update(), "system needs_counter needs the resource .*Counter");
}

}  // namespace
