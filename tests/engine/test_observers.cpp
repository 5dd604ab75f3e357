// Observers: component lifecycle events and triggered entity events that bubble.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

struct Hp {
    int v = 0;
};
struct Tag {};
struct Body {
    std::string name;
};

// Each observer logs the component's value as well as the event, so the tests can tell which value
// was in place when it ran.
struct Lifecycle : ::testing::Test {
    World w;
    std::vector<std::string> log;
    void SetUp() override {
        w.add_observer([this](Trigger<OnAdd<Hp>> t) { log.push_back("add " + std::to_string(t.value().v)); });
        w.add_observer([this](Trigger<OnInsert<Hp>> t) { log.push_back("insert " + std::to_string(t.value().v)); });
        w.add_observer([this](Trigger<OnRemove<Hp>> t) { log.push_back("remove " + std::to_string(t.value().v)); });
    }
};

// The steps share one entity and build on each other, so their order matters. Only the log is
// cleared between them.
TEST_F(Lifecycle, WhichObserversEachOperationFires) {
    Entity e = w.spawn();
    struct Step {
        const char* op;
        std::function<void()> run;
        std::vector<std::string> fired;
    };
    // A replacing insert fires insert without add. The write through Mut fires nothing, yet its
    // value appears in the next step as "remove 3". Since that step took the component away, the
    // later insert of 4 counts as an add again.
    std::vector<Step> steps{
        {"first insert", [&] { w.insert(e, Hp{1}); }, {"add 1", "insert 1"}},
        {"replace", [&] { w.insert(e, Hp{2}); }, {"insert 2"}},
        {"other component", [&] { w.insert(e, Tag{}); }, {}},
        {"write through Mut", [&] { w.get_mut<Hp>(e)->v = 3; }, {}},
        {"remove", [&] { w.remove<Hp>(e); }, {"remove 3"}},
        {"remove again", [&] { w.remove<Hp>(e); }, {}},
        {"insert then despawn", [&] {
             w.insert(e, Hp{4});
             w.despawn(e);
         },
         {"add 4", "insert 4", "remove 4"}},
    };
    for (const Step& s : steps) {
        log.clear();
        s.run();
        EXPECT_EQ(log, s.fired) << s.op;
    }
}

// Despawning the root takes the tree along through ChildOf, and the events come parent before
// child. The child without Hp fires none, but is gone as well, as the final count of 0 shows.
TEST_F(Lifecycle, RemoveObserversSeeTheWholeEntityAndFireForEveryDespawnedDescendant) {
    std::vector<std::string> seen;
    w.add_observer([&seen](Trigger<OnRemove<Hp>> t, Query<const Body, const Hp> q) {
        auto item = q.get(t.target());  // still there: the observer runs before anything goes
        ASSERT_TRUE(item);
        auto [body, hp] = *item;
        seen.push_back(body.name + "=" + std::to_string(hp.v));
    });
    Entity root = w.spawn(Body{"root"}, Hp{1});
    Entity child = w.spawn(Body{"child"}, Hp{2}, ChildOf{root});
    w.spawn(Body{"grandchild"}, Hp{3}, ChildOf{child});
    w.spawn(Body{"no hp"}, ChildOf{root});
    w.despawn(root);
    EXPECT_EQ(seen, (std::vector<std::string>{"root=1", "child=2", "grandchild=3"}));
    EXPECT_EQ(w.entity_count(), 0u);
}

// The same observer is tried in two settings: on a bare world, where its command is applied by the
// time spawn returns, and inside a schedule, where commands wait for the end.
TEST_F(Lifecycle, ObserverCommandsApplyAfterTheCallOrAtTheEndOfTheSchedule) {
    w.add_observer([](Trigger<OnAdd<Tag>> t, Commands cmd) { cmd.entity(t.target()).insert(Hp{9}); });
    Entity direct = w.spawn(Tag{});
    EXPECT_EQ(w.get<Hp>(direct)->v, 9);  // applied when spawn returned

    App app;
    app.add_observer([](Trigger<OnAdd<Tag>> t, Commands cmd) { cmd.entity(t.target()).insert(Hp{7}); });
    // Starts as true so that the check fails if the second system never runs.
    bool had_hp_in_schedule = true;
    Entity spawned;
    // chain makes the query run after the spawning system. It still finds no Hp, because the spawn
    // itself is only a queued command and the observer has not fired yet.
    app.add_systems(Schedule::Update, systems([&](Commands cmd) { spawned = cmd.spawn(Tag{}).id(); },
                                              [&](Query<const Hp> q) { had_hp_in_schedule = !q.empty(); })
                                          .chain());
    app.update();
    EXPECT_FALSE(had_hp_in_schedule);
    EXPECT_EQ(app.world().get<Hp>(spawned)->v, 7);  // the observer's command ran in the same flush
}

// Inserting on b shows that the observer is tied to a. The new entity then takes over a's index
// and gets a Tag too, which would add a second entry if the observer were bound to the index
// alone.
TEST_F(Lifecycle, EntityObserversOnlyHearTheirEntityAndGoWithIt) {
    std::vector<Entity> heard;
    Entity a = w.spawn();
    Entity b = w.spawn();
    w.observe(a, [&heard](Trigger<OnInsert<Tag>> t) { heard.push_back(t.target()); });
    w.insert(b, Tag{});
    w.insert(a, Tag{});
    w.despawn(a);
    Entity reused = w.spawn(Tag{});
    EXPECT_EQ(reused.index(), a.index());
    EXPECT_EQ(heard, std::vector<Entity>{a});
}

// ---- triggered events

struct Click {
    int button = 0;
    // Opts the event in to bubbling; Focus has no such member and stays at its target.
    static constexpr bool bubbles = true;
};
struct Focus {};  // does not bubble

// A chain of three, root over panel over button. The members are initialised in the order they
// stand, so app must come before w, and w before the entities spawned from it.
struct Tree : ::testing::Test {
    App app;
    World& w = app.world();
    Entity root = w.spawn(Body{"root"});
    Entity panel = w.spawn(Body{"panel"}, ChildOf{root});
    Entity button = w.spawn(Body{"button"}, ChildOf{panel});
    std::vector<std::string> log;

    // Logs who was observed, the name of t.target() and the button number. For a bubbled click the
    // target is the entity reached at that level, not the one first clicked: the root's observer
    // logs "root@root:1".
    auto recorder(const char* who) {
        return [this, who](Trigger<Click> t, Query<const Body> bodies) {
            log.push_back(std::string(who) + "@" + bodies.get(t.target())->name + ":" + std::to_string(t->button));
        };
    }
};

// The panel has no observer here, and the click still passes through it to the root.
TEST_F(Tree, ClicksBubbleFromTheTargetThroughItsAncestors) {
    w.observe(button, recorder("button"));
    w.observe(root, recorder("root"));
    w.add_observer([this](Trigger<Click> t, Query<const Body> bodies) {
        log.push_back("global@" + bodies.get(t.target())->name);
    });
    w.trigger(Click{1}, button);
    // The global observer once per trigger, each entity's own at its level.
    EXPECT_EQ(log, (std::vector<std::string>{"global@button", "button@button:1", "root@root:1"}));
}

// The panel's own observer has run when it stops the event, so only the levels above it miss the
// click.
TEST_F(Tree, StopPropagationEndsTheBubbling) {
    w.observe(button, recorder("button"));
    w.observe(panel, [this](Trigger<Click> t) {
        log.push_back("panel stops");
        t.stop_propagation();
    });
    w.observe(root, recorder("root"));
    w.trigger(Click{2}, button);
    EXPECT_EQ(log, (std::vector<std::string>{"button@button:2", "panel stops"}));
}

TEST_F(Tree, NonBubblingEventsStayAtTheirTargetAndCommandsCanTriggerThem) {
    int at_panel = 0;
    int at_root = 0;
    w.observe(panel, [&at_panel](Trigger<Focus>) { ++at_panel; });
    w.observe(root, [&at_root](Trigger<Focus>) { ++at_root; });
    // The trigger is queued as a command and carried out within app.update(), so both counters can
    // be read right after it.
    app.add_systems(Schedule::Update, [this](Commands cmd) { cmd.trigger(Focus{}, panel); });
    app.update();
    EXPECT_EQ(at_panel, 1);
    EXPECT_EQ(at_root, 0);
}

// The observer is attached to an entity that exists only once the startup commands are applied, so
// the test fetches that entity from the button's children after the update.
TEST_F(Tree, ObserversAddedByCommandsAndRemovedWithTheirEntity) {
    int clicks = 0;
    app.add_systems(Schedule::Startup, [this, &clicks](Commands cmd) {
        cmd.spawn(Body{"late"}, ChildOf{button}).observe([&clicks](Trigger<Click>) { ++clicks; });
    });
    app.update();
    Entity late = w.children(button)[0];
    w.trigger(Click{}, late);
    w.despawn(panel);  // takes button and late along
    EXPECT_FALSE(w.alive(late));
    // The new entity may take a slot freed by the despawn. The old observer must not hear its
    // click, so the count stays at the 1 from the click on late.
    w.trigger(Click{}, w.spawn());
    EXPECT_EQ(clicks, 1);
}

}  // namespace
