// What prediction and rollback need of the engine: type-erased copies, comparisons and restores
// of component values, the fixed tick number, replayed ticks and the rollback flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

// The defaulted operator== is what lets component_equals and equal_boxes give an answer for this
// type.
struct Pos {
    int x = 0;
    int y = 0;
    bool operator==(const Pos&) const = default;
};
struct Heading {  // no operator==
    float angle = 0;
};
struct Owned {  // not copyable
    std::unique_ptr<int> value;
};

TEST(ValueHistory, ClonesCompareAndRestoreWithoutTheType) {
    World w;
    ComponentId id = *w.register_component<Pos>("shared::Pos");
    Entity e = w.spawn(Pos{1, 2});

    auto kept = w.clone_component(e, id);
    ASSERT_TRUE(kept.ok()) << kept.error();
    w.get_mut<Pos>(e)->x = 5;  // the history keeps its own copy
    EXPECT_EQ(static_cast<const Pos*>(kept->get())->x, 1);
    EXPECT_FALSE(*w.component_equals(e, *kept));

    auto again = w.clone_box(*kept);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(*w.equal_boxes(*kept, *again));
    // A box made from a plain value can be compared with a cloned one. {1, 2} against {1, 3}
    // differs in y alone, so the whole value is compared.
    EXPECT_FALSE(*w.equal_boxes(*kept, w.make_box(Pos{1, 3})));
    EXPECT_FALSE(*w.equal_boxes(*kept, w.make_box(Heading{})));  // another type

    ASSERT_TRUE(w.restore_component(e, *kept));
    EXPECT_EQ(*w.get<Pos>(e), (Pos{1, 2}));
    EXPECT_TRUE(*w.component_equals(e, *kept));
    EXPECT_TRUE(kept->get() != nullptr);  // restoring copies; the history can restore again

    Entity bare = w.spawn();
    // A missing component counts as different from the kept value, so a rollback check need not
    // test for presence first. Cloning it is an error instead.
    EXPECT_FALSE(*w.component_equals(bare, *kept));
    EXPECT_EQ(w.clone_component(bare, id).error(), "entity " + log::format("{}", bare) + " has no shared::Pos");
    ASSERT_TRUE(w.restore_component(bare, *kept));  // a missing value is inserted
    EXPECT_EQ(*w.get<Pos>(bare), (Pos{1, 2}));
}

TEST(ValueHistory, TypesWithoutCopyOrEqualityAreReportedNotGuessed) {
    World w;
    Entity e = w.spawn(Heading{1.0f}, Owned{std::make_unique<int>(3)});
    ComponentId heading = w.component_id<Heading>();
    ComponentId owned = w.component_id<Owned>();
    auto copy = w.clone_component(e, heading);
    ASSERT_TRUE(copy.ok());
    // Copying and comparing are separate abilities: Heading can be cloned, yet comparing it yields
    // an error rather than a made-up true or false.
    EXPECT_EQ(w.component_equals(e, *copy).error(), "component " + std::string(type_name<Heading>()) + " has no operator==");
    EXPECT_EQ(w.clone_component(e, owned).error(), "component " + std::string(type_name<Owned>()) + " cannot be copied");
    // Boxing moves the value in, so a move-only type can be boxed. Restoring needs a copy, so it
    // fails and the entity keeps its old 3, not the 4 in the box.
    ComponentBox moved = w.make_box(Owned{std::make_unique<int>(4)});
    EXPECT_FALSE(w.restore_component(e, moved));
    EXPECT_EQ(*w.get<Owned>(e)->value, 3);
}

TEST(ValueHistory, RestoringAValueFiresNoArrivalObserversButKeepsTheHierarchy) {
    World w;
    std::vector<std::string> fired;
    w.add_observer([&fired](Trigger<OnAdd<Pos>>) { fired.push_back("add"); });
    w.add_observer([&fired](Trigger<OnInsert<Pos>>) { fired.push_back("insert"); });
    Entity e = w.spawn(Pos{1, 1});
    fired.clear();

    ASSERT_TRUE(w.restore_component(e, w.make_box(Pos{0, 0})));
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(*w.get<Pos>(e), (Pos{0, 0}));

    // ChildOf's hooks still move the child between the parents' lists.
    Entity a = w.spawn();
    Entity b = w.spawn();
    w.add_child(a, e);
    // Replacing ChildOf{a} by ChildOf{b} through a restore has to update both lists: e leaves a's
    // children and appears once in b's.
    ASSERT_TRUE(w.restore_component(e, w.make_box(ChildOf{b})));
    EXPECT_TRUE(w.children(a).empty());
    ASSERT_EQ(w.children(b).size(), 1u);
    EXPECT_EQ(w.children(b)[0], e);
}

// ---- ticks

struct Replay : ::testing::Test {
    App app;
    // Bound from app, so app has to stay declared above it.
    World& w = app.world();
    struct Seen {
        std::uint64_t tick;
        Duration elapsed;
        bool rollback;
    };
    std::vector<Seen> seen;
    int sounds = 0;
    void SetUp() override {
        // With a frame as long as a tick, one update runs exactly one tick, so update counts and
        // tick numbers agree.
        w.resource_mut<TimeSource>().manual_step = kDefaultFixedTimestep;
        app.add_systems(Schedule::FixedUpdate, [this](Res<FixedTime> fixed, Res<Time> time) {
            seen.push_back({fixed->tick, time->elapsed, fixed->rollback});
        });
        app.add_systems(Schedule::FixedUpdate, systems([this] { ++sounds; }).run_if(not_in_rollback));
    }
};

TEST_F(Replay, TicksAreNumberedAndAReplayRunsAnEarlierTickFlaggedAsRollback) {
    for (int i = 0; i < 4; ++i) app.update();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].tick, 3u);
    EXPECT_EQ(seen[2].elapsed, kDefaultFixedTimestep * 3);
    EXPECT_FALSE(seen[2].rollback);
    EXPECT_EQ(sounds, 4);

    seen.clear();
    for (std::uint64_t t : {2u, 3u, 4u}) ASSERT_TRUE(w.replay_fixed_tick(t));
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].tick, i + 2);
        // A replay sets the fixed clock back as well: tick 2 shows two timesteps elapsed although
        // four have been run.
        EXPECT_EQ(seen[i].elapsed, kDefaultFixedTimestep * static_cast<int>(i + 2));
        EXPECT_TRUE(seen[i].rollback);
    }
    EXPECT_EQ(sounds, 4);  // side effects were left out

    // After the replays the clock stands at tick 4 again, so the next update goes on with tick 5
    // instead of numbering from the replayed ones.
    const FixedTime& fixed = w.resource<FixedTime>();
    EXPECT_EQ(fixed.tick, 4u);
    EXPECT_EQ(fixed.elapsed, kDefaultFixedTimestep * 4);
    EXPECT_FALSE(fixed.rollback);
    seen.clear();
    app.update();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tick, 5u);
    EXPECT_FALSE(seen[0].rollback);
}

TEST_F(Replay, OnlyTicksThatRanCanBeReplayed) {
    app.update();
    EXPECT_EQ(w.replay_fixed_tick(0).error(), "tick 0 cannot be replayed: the last tick run is 1");
    EXPECT_EQ(w.replay_fixed_tick(2).error(), "tick 2 cannot be replayed: the last tick run is 1");
    // The accepted range runs from 1 up to and including the last tick run.
    EXPECT_TRUE(w.replay_fixed_tick(1));
}

TEST_F(Replay, ARollbackRestoresHistoryAndReplaysToTheSamePrediction) {
    // Movement predicted each tick, with a history of values kept by id.
    ComponentId pos = *w.register_component<Pos>("shared::Pos");
    Entity body = w.spawn(Pos{0, 0});
    // This has no not_in_rollback condition, since a replay has to move the body again.
    app.add_systems(Schedule::FixedUpdate, [](Query<Pos> q) {
        for (Mut<Pos> p : q) p->x += 1;
    });
    std::vector<ComponentBox> history;  // value after tick i, index i
    // Index 0 holds the spawned value, before any tick ran. After five updates the list has six
    // entries, with x running from 0 to 5.
    history.push_back(w.clone_component(body, pos).value());
    for (int i = 0; i < 5; ++i) {
        app.update();
        history.push_back(w.clone_component(body, pos).value());
    }
    ASSERT_EQ(w.get<Pos>(body)->x, 5);
    // A correction for tick 2: the confirmed value differs, so restore it and replay 3..5.
    ComponentBox confirmed = w.make_box(Pos{10, 0});
    ASSERT_FALSE(*w.equal_boxes(confirmed, history[2]));
    ASSERT_TRUE(w.restore_component(body, confirmed));
    for (std::uint64_t t = 3; t <= 5; ++t) ASSERT_TRUE(w.replay_fixed_tick(t));
    // The confirmed 10 stands for the state after tick 2, so replaying ticks 3, 4 and 5 adds 1
    // three times: 10 + 3 = 13.
    EXPECT_EQ(w.get<Pos>(body)->x, 13);
}

}  // namespace
