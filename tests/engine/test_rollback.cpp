// What prediction and rollback need of the engine: type-erased copies, comparisons and restores
// of component values, the fixed tick number, replayed ticks and the rollback flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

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
    EXPECT_FALSE(*w.equal_boxes(*kept, w.make_box(Pos{1, 3})));
    EXPECT_FALSE(*w.equal_boxes(*kept, w.make_box(Heading{})));  // another type

    ASSERT_TRUE(w.restore_component(e, *kept));
    EXPECT_EQ(*w.get<Pos>(e), (Pos{1, 2}));
    EXPECT_TRUE(*w.component_equals(e, *kept));
    EXPECT_TRUE(kept->get() != nullptr);  // restoring copies; the history can restore again

    Entity bare = w.spawn();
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
    EXPECT_EQ(w.component_equals(e, *copy).error(), "component " + std::string(type_name<Heading>()) + " has no operator==");
    EXPECT_EQ(w.clone_component(e, owned).error(), "component " + std::string(type_name<Owned>()) + " cannot be copied");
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
    ASSERT_TRUE(w.restore_component(e, w.make_box(ChildOf{b})));
    EXPECT_TRUE(w.children(a).empty());
    ASSERT_EQ(w.children(b).size(), 1u);
    EXPECT_EQ(w.children(b)[0], e);
}

}  // namespace
