// Queries: which entities match, what each term yields, and exactly-one access.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

struct A {
    int v = 0;
};
struct B {
    int v = 0;
};
struct C {};

// Entities named by what they carry.
struct Shapes {
    // Declared first because the initialisers below spawn into it. Where an entity has both A and
    // B, B is one more than A (3 and 4, 6 and 7), which ItemsOfEachTermKind relies on.
    World w;
    Entity a = w.spawn(A{1});
    Entity b = w.spawn(B{2});
    Entity ab = w.spawn(A{3}, B{4});
    Entity ac = w.spawn(A{5}, C{});
    Entity abc = w.spawn(A{6}, B{7}, C{});
    Entity none = w.spawn();
};

// Collects the entities a query matches by putting Entity in front of the given terms. Filters
// such as With add nothing to an item, so the item is a bare Entity when no other term yields a
// value, and otherwise a tuple with the entity first.
template <class... Ts>
std::set<Entity> matches(World& w) {
    std::set<Entity> out;
    for (auto item : w.query<Entity, Ts...>()) {
        if constexpr (std::is_same_v<decltype(item), Entity>)
            out.insert(item);
        else
            out.insert(std::get<0>(item));
    }
    return out;
}

TEST(Query, TermsAndFiltersSelectTheRightEntities) {
    Shapes s;
    struct Case {
        const char* query;
        std::set<Entity> got;
        std::set<Entity> want;
    };
    // Opt never narrows a query, so all six entities match it. In the row with const B and Or,
    // only b drops out, having neither A nor C.
    std::vector<Case> cases{
        {"Entity", matches<>(s.w), {s.a, s.b, s.ab, s.ac, s.abc, s.none}},
        {"const A", matches<const A>(s.w), {s.a, s.ab, s.ac, s.abc}},
        {"A, const B", matches<A, const B>(s.w), {s.ab, s.abc}},
        {"With<C>", matches<With<C>>(s.w), {s.ac, s.abc}},
        {"const A, Without<B>", matches<const A, Without<B>>(s.w), {s.a, s.ac}},
        {"Without<A>", matches<Without<A>>(s.w), {s.b, s.none}},
        {"Opt<const B>", matches<Opt<const B>>(s.w), {s.a, s.b, s.ab, s.ac, s.abc, s.none}},
        {"const B, Or<With<A>, With<C>>", matches<const B, Or<With<A>, With<C>>>(s.w), {s.ab, s.abc}},
        {"Or<With<B>, With<C>>", matches<Or<With<B>, With<C>>>(s.w), {s.b, s.ab, s.ac, s.abc}},
        {"With<A>, With<B>, Without<C>", matches<With<A>, With<B>, Without<C>>(s.w), {s.ab}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.query;
}

TEST(Query, ItemsOfEachTermKind) {
    Shapes s;
    int seen = 0;
    // The same component is asked for twice, once as a read-only pointer that may be null and once
    // as a writable handle that tests false when absent. Both must agree with has for the same
    // entity.
    for (auto [e, a, b, b_opt, has_c] : s.w.query<Entity, const A, Opt<const B>, Opt<B>, Has<C>>()) {
        ++seen;
        EXPECT_EQ(b != nullptr, s.w.has<B>(e));
        EXPECT_EQ(static_cast<bool>(b_opt), s.w.has<B>(e));
        EXPECT_EQ(has_c, s.w.has<C>(e));
        if (b) {
            EXPECT_EQ(b->v, a.v + 1);
        }
        // Written after the comparison above, since both terms reach the same B and a 100 there
        // would break it.
        if (b_opt) b_opt->v = 100;
    }
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(s.w.get<B>(s.ab)->v, 100);
    EXPECT_EQ(s.w.get<B>(s.b)->v, 2);  // not matched: no A

    // `each` spreads the items over the arguments; a one-term query yields the item itself.
    int sum = 0;
    s.w.query<const A, With<C>>().each([&sum](const A& a) { sum += a.v; });
    // 5 from ac and 6 from abc.
    EXPECT_EQ(sum, 11);
    for (Mut<A> a : s.w.query<A>()) a->v *= 2;
    EXPECT_EQ(s.w.get<A>(s.abc)->v, 12);
}

TEST(Query, GetContainsAndSingle) {
    Shapes s;
    // The query is kept through the despawn and spawn below, so its later answers have to follow
    // the world as it then is.
    auto q = s.w.query<const A, const B>();
    ASSERT_TRUE(q.get(s.ab));
    EXPECT_EQ(std::get<1>(*q.get(s.ab)).v, 4);
    EXPECT_FALSE(q.get(s.ac));
    EXPECT_TRUE(q.contains(s.abc));
    EXPECT_FALSE(q.contains(s.b));

    // Only the entity a has A without B and C. With no match, or more than one, single() gives an
    // empty result instead of picking one.
    auto one = s.w.query<const A, Without<B>, Without<C>>().single();
    ASSERT_TRUE(one);
    EXPECT_EQ((*one).v, 1);
    EXPECT_FALSE((s.w.query<const A, With<B>>().single()));  // two matches
    EXPECT_FALSE((s.w.query<const A, Without<A>>().single()));  // none

    Entity stale = s.ab;
    s.w.despawn(s.ab);
    EXPECT_FALSE(q.get(stale));
    EXPECT_FALSE(q.contains(stale));
    s.w.spawn(A{0}, B{0});  // takes the slot under a new generation
    EXPECT_FALSE(q.contains(stale));
}

struct Player {};
struct Score {
    int points = 0;
};

// The runs in each step are a running total: with 0, 1, 2 and then 1 players they go 0, 1, 1, 2,
// so the system is skipped for none and for two, and resumes once one is left.
TEST(Single, ASystemNeedingExactlyOneMatchIsSkippedOtherwise) {
    App app;
    int runs = 0;
    app.add_systems(Schedule::Update, [&runs](Single<Entity, Score, With<Player>> player) {
        ++runs;
        auto [e, score] = *player;
        score->points += 1;
        EXPECT_FALSE(e.is_null());
    });
    struct Step {
        int players;
        int runs;
    };
    std::vector<Entity> spawned;
    for (Step step : {Step{0, 0}, Step{1, 1}, Step{2, 1}, Step{1, 2}}) {
        while (static_cast<int>(spawned.size()) < step.players) spawned.push_back(app.world().spawn(Player{}, Score{}));
        // Removes from the back, so the first player lives through the steps and its points count
        // both runs.
        while (static_cast<int>(spawned.size()) > step.players) {
            app.world().despawn(spawned.back());
            spawned.pop_back();
        }
        app.update();
        EXPECT_EQ(runs, step.runs) << step.players << " players";
    }
    EXPECT_EQ(app.world().get<Score>(spawned[0])->points, 2);

    // Through `->` a one-term Single reaches the component.
    app.add_systems(Schedule::Update, [](Single<Score, With<Player>> score) { score->points = 50; });
    app.update();
    EXPECT_EQ(app.world().get<Score>(spawned[0])->points, 50);
}

}  // namespace
