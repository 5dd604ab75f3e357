// Entities, components, resources, the hierarchy and the runtime component registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

// Drives an entity-component World through its public calls and checks what can be seen
// afterwards. Each test starts from a fresh World, taken from an App where a schedule is needed,
// so ids, entities and observers don't carry over. The small structs here serve as components and
// as a resource. The same data is reached two ways, by C++ type and by runtime ComponentId or
// ComponentBox, and the registry tests check that both agree. Steps within a test build on one
// another, so their order matters.
struct Health {
    int hp = 0;
    bool operator==(const Health&) const = default;
};
struct Name {
    std::string text;
    bool operator==(const Name&) const = default;
};
// Has no members, which is what makes the registry report it as a marker, unlike Health.
struct Frozen {};
// Each N is a distinct type, so an integer sequence yields as many component types as a test
// wants. The int member keeps it from being an empty struct like Frozen.
template <int N>
struct Tag {
    int n = N;
};

template <int... N>
void spawn_with_tags(World& w, Entity e, std::integer_sequence<int, N...>) {
    // The pack expands into one insert call carrying every tag at once, not one call per tag.
    w.insert(e, Tag<N>{}...);
}
template <int... N>
int count_tags(World& w, Entity e, std::integer_sequence<int, N...>) {
    // A fold adds 1 for each tag present. The leading 0 makes an empty sequence count as 0.
    return (0 + ... + (w.has<Tag<N>>(e) ? 1 : 0));
}

TEST(Entities, StaleHandlesNeverReachTheSlotsNextOccupant) {
    World w;
    Entity a = w.spawn(Health{10});
    ASSERT_TRUE(w.despawn(a));
    Entity b = w.spawn(Health{20});

    EXPECT_EQ(b.index(), a.index());  // the slot is reused...
    EXPECT_NE(b.generation(), a.generation());  // ...under a new generation
    EXPECT_FALSE(w.alive(a));
    // b now has a Health of 20 in this very slot, so a lookup by index alone would return that
    // value instead of null.
    EXPECT_EQ(w.get<Health>(a), nullptr);
    EXPECT_FALSE(w.has<Health>(a));
    EXPECT_FALSE(w.insert(a, Name{"ghost"}));
    EXPECT_FALSE(w.despawn(a));
    EXPECT_FALSE(w.remove<Health>(a));
    EXPECT_EQ(w.get<Health>(b)->hp, 20);
    // The refused insert through a must not have landed on b, which shares its index.
    EXPECT_FALSE(w.has<Name>(b));
    EXPECT_EQ(w.entity_count(), 1u);

    EXPECT_EQ(Entity::from_bits(b.bits()), b);
    EXPECT_TRUE(Entity().is_null());
    EXPECT_FALSE(w.alive(Entity()));
}

TEST(Components, InsertReplaceAndSwapRemoveKeepValuesWithTheirEntities) {
    World w;
    std::vector<Entity> es;
    // hp starts equal to the entity's position, so a value that ends up with the wrong entity
    // shows in the comparison.
    for (int i = 0; i < 6; ++i) es.push_back(w.spawn(Health{i}));
    w.insert(es[2], Health{200});  // replace in place
    w.remove<Health>(es[1]);       // the last value moves into its place
    w.despawn(es[3]);
    w.remove<Health, Name>(es[0]);  // removes what is there, ignores the rest

    // Pairs of position and hp. If values lie in spawn order, 0 1 200 3 4 5 becomes 0 5 200 3 4,
    // then 0 5 200 4, then 4 5 200: the storage order is scrambled while the entities keep their
    // values.
    std::vector<std::pair<int, int>> expected{{2, 200}, {4, 4}, {5, 5}};
    for (auto [i, hp] : expected) EXPECT_EQ(w.get<Health>(es[i])->hp, hp) << i;
    EXPECT_FALSE(w.has<Health>(es[0]));
    EXPECT_FALSE(w.has<Health>(es[1]));
    EXPECT_EQ(w.query<const Health>().count(), 3u);
}

TEST(Components, ManyComponentTypesOnOldAndNewEntities) {
    // More types than one word of per-entity component bits holds.
    World w;
    Entity early = w.spawn(Health{1});
    spawn_with_tags(w, early, std::make_integer_sequence<int, 130>{});
    Entity late = w.spawn();
    spawn_with_tags(w, late, std::make_integer_sequence<int, 130>{});
    w.remove<Tag<70>>(late);

    EXPECT_EQ(count_tags(w, early, std::make_integer_sequence<int, 130>{}), 130);
    EXPECT_EQ(count_tags(w, late, std::make_integer_sequence<int, 130>{}), 129);
    EXPECT_EQ(w.get<Health>(early)->hp, 1);
    // 130 tags plus the Health given at spawn.
    EXPECT_EQ(w.components_of(early).size(), 131u);

    w.despawn(early);
    // Takes over the slot that held 131 components, and must start with none of them.
    Entity reused = w.spawn();
    EXPECT_EQ(reused.index(), early.index());
    EXPECT_TRUE(w.components_of(reused).empty());
    // Only late still has this tag, since early was despawned.
    EXPECT_EQ(w.query<const Tag<129>>().count(), 1u);
}

TEST(Resources, InitOnlyFillsAGapInsertReplaces) {
    World w;
    EXPECT_EQ(w.get_resource<Health>(), nullptr);
    // The returned reference is to the stored resource, so this write is what the next line reads
    // back.
    w.init_resource<Health>().hp = 5;
    EXPECT_EQ(w.init_resource<Health>().hp, 5);  // insert-if-absent keeps the value
    w.insert_resource(Health{7});
    EXPECT_EQ(w.resource<Health>().hp, 7);
    w.resource_mut<Health>().hp = 8;
    EXPECT_EQ(w.get_resource<Health>()->hp, 8);
    EXPECT_TRUE(w.remove_resource<Health>());
    EXPECT_FALSE(w.has_resource<Health>());
    EXPECT_FALSE(w.remove_resource<Health>());
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(ResourcesDeathTest, ReadingAMissingResourceIsFatalAndNamesIt) {
    World w;
    // The statement runs in a child process, and its error output is matched against the pattern.
    // The wildcard leaves room for the namespace in front of Health.
    EXPECT_DEATH((void)w.resource<Health>(), "resource .*Health does not exist");
}

// Copies the children out, in order, so the result can be compared with a vector and doesn't
// depend on the span staying valid.
std::vector<Entity> kids(World& w, Entity e) {
    auto span = w.children(e);
    return {span.begin(), span.end()};
}

TEST(Hierarchy, ChildrenFollowChildOf) {
    World w;
    Entity p1 = w.spawn();
    Entity p2 = w.spawn();
    // One child is attached through the ChildOf component and the other through add_child; both
    // must end up in the same list, in the order they were attached.
    Entity a = w.spawn(ChildOf{p1});
    Entity b = w.spawn();
    w.add_child(p1, b);
    EXPECT_EQ(kids(w, p1), (std::vector<Entity>{a, b}));
    EXPECT_EQ(w.parent(a), p1);

    w.insert(a, ChildOf{p2});  // reparent
    EXPECT_EQ(kids(w, p1), (std::vector<Entity>{b}));
    EXPECT_EQ(kids(w, p2), (std::vector<Entity>{a}));

    w.remove<ChildOf>(b);  // the last child leaves: no Children any more
    EXPECT_FALSE(w.has<Children>(p1));
    EXPECT_TRUE(w.parent(b).is_null());
}

TEST(Hierarchy, ChildrenCanBePlacedAtAnIndexAndReordered) {
    World w;
    Entity p = w.spawn();
    Entity other = w.spawn();
    Entity a = w.spawn(ChildOf{p});
    Entity b = w.spawn(ChildOf{p});
    Entity c = w.spawn(ChildOf{other});
    struct Case {
        const char* what;
        std::size_t index;
        Entity child;
        std::vector<Entity> after;
    };
    // The rows run in order on one World, so each starts from the previous result. From a b, c
    // goes in at 0, giving c a b. Then b is taken out, leaving c a, and put back at 1, giving c b
    // a. Last, c is taken out and index 99 is clamped to the end, giving b a c.
    const Case cases[] = {
        {"a child from another parent, at the front", 0, c, {c, a, b}},
        {"a child of this parent, moved to the middle", 1, b, {c, b, a}},
        {"an index past the end means last", 99, c, {b, a, c}},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(w.insert_child(p, k.index, k.child)) << k.what;
        EXPECT_EQ(kids(w, p), k.after) << k.what;
        EXPECT_EQ(w.parent(k.child), p) << k.what;
    }
    // c was its only child, and the first row took it away.
    EXPECT_FALSE(w.has<Children>(other));

    EXPECT_FALSE(w.insert_child(a, 0, p));  // a loop is refused and nothing moves
    EXPECT_EQ(kids(w, p), (std::vector<Entity>{b, a, c}));
    EXPECT_TRUE(w.parent(p).is_null());
    EXPECT_FALSE(w.insert_child(p, 0, Entity(99, 0)));

    std::vector<Entity> order{c, a, b};
    ASSERT_TRUE(w.reorder_children(p, order));
    EXPECT_EQ(kids(w, p), order);
    // One list leaves b out, one has the right length but repeats a, and one adds an entity that
    // is not a child of p.
    for (const std::vector<Entity>& bad : {std::vector<Entity>{c, a}, {c, a, a}, {c, a, b, other}}) {
        EXPECT_EQ(w.reorder_children(p, bad).error(),
                  log::format("the new order does not hold each child of {} once", p));
    }
    EXPECT_EQ(kids(w, p), order);
}

TEST(Hierarchy, CommandsPlaceAndReorderChildrenWhenTheScheduleEnds) {
    App app;
    World& w = app.world();
    Entity p = w.spawn();
    Entity a = w.spawn(ChildOf{p});
    Entity b = w.spawn(ChildOf{p});
    Entity c = w.spawn();
    app.add_systems(Schedule::Update, [&](Commands cmd) {
        // Applied in the order written: a b becomes a c b, then b a c. The first reorder names c,
        // so it can only succeed after the insert. The last one leaves out two children, and its
        // refusal must not undo the earlier steps.
        cmd.entity(p).insert_child(1, c).reorder_children({b, a, c}).reorder_children({a});  // the last is refused
    });
    app.update();
    EXPECT_EQ(kids(w, p), (std::vector<Entity>{b, a, c}));
}

TEST(Hierarchy, DespawnTakesTheWholeSubtreeAndLeavesTheParentConsistent) {
    World w;
    Entity root = w.spawn(Name{"root"});
    Entity mid = w.spawn(Name{"mid"}, ChildOf{root});
    Entity sibling = w.spawn(Name{"sibling"}, ChildOf{root});
    Entity leaf1 = w.spawn(Name{"leaf1"}, ChildOf{mid});
    Entity leaf2 = w.spawn(Name{"leaf2"}, ChildOf{mid});
    Entity deep = w.spawn(Name{"deep"}, ChildOf{leaf2});

    // deep is two levels below mid, so the despawn has to go past the direct children.
    w.despawn(mid);
    for (Entity gone : {mid, leaf1, leaf2, deep}) EXPECT_FALSE(w.alive(gone));
    EXPECT_TRUE(w.alive(sibling));
    EXPECT_EQ(kids(w, root), (std::vector<Entity>{sibling}));

    w.despawn(root);
    EXPECT_EQ(w.entity_count(), 0u);
    // Checks the component storage as well as the entity count: no Name may outlive its entity.
    EXPECT_EQ(w.query<const Name>().count(), 0u);
}

TEST(Hierarchy, ImpossibleParentsAreDropped) {
    // The level is not tied to this World, so it is reset at the end. The checks in between are
    // all EXPECT, which lets a failing one still reach that reset.
    log::set_level(log::Level::Off);
    World w;
    Entity a = w.spawn();
    Entity b = w.spawn(ChildOf{a});
    Entity c = w.spawn(ChildOf{b});
    Entity dead = w.spawn();
    w.despawn(dead);

    struct Case {
        const char* what;
        Entity child;
        Entity parent;
    };
    // a has no parent to begin with, but b has a valid one, so the last case shows that a bad
    // ChildOf also ends the old link instead of leaving it in place.
    for (const Case& k : {Case{"itself", a, a}, Case{"its own descendant", a, c}, Case{"a dead entity", b, dead}}) {
        w.insert(k.child, ChildOf{k.parent});
        EXPECT_EQ(w.get<ChildOf>(k.child), nullptr) << k.what;
    }
    // b lost its parent in the last case; the tree is still consistent.
    EXPECT_FALSE(w.has<Children>(a));
    EXPECT_EQ(kids(w, b), (std::vector<Entity>{c}));
    log::reset_levels();
}

// ---- the runtime component registry

void encode_health(const Health& h, std::vector<std::uint8_t>& out) {
    // One byte holds an hp from 0 to 255; the round trip below uses 42.
    out.push_back(static_cast<std::uint8_t>(h.hp));
}
base::Result<Health> decode_health(std::span<const std::uint8_t> bytes) {
    // This text reaches the caller of World::decode with the component's name put in front.
    if (bytes.size() != 1) return base::error("expected 1 byte, got " + std::to_string(bytes.size()));
    return Health{bytes[0]};
}

TEST(Registry, TypeErasedAccessMatchesTypedAccess) {
    World w;
    ComponentId hid = w.component_id<Health>();
    ComponentId fid = w.component_id<Frozen>();
    EXPECT_EQ(w.component_id<Health>(), hid);
    EXPECT_EQ(w.component_info(hid).name, type_name<Health>());
    // Only the ending is compared, because the part before it depends on the enclosing namespaces.
    EXPECT_TRUE(type_name<Health>().ends_with("::Health")) << type_name<Health>();
    EXPECT_EQ(w.find_component(w.component_info(hid).name), hid);
    EXPECT_TRUE(w.component_info(fid).is_marker);
    EXPECT_FALSE(w.component_info(hid).is_marker);

    Entity e = w.spawn();
    EXPECT_TRUE(w.insert_box(e, w.make_box(Health{3})));
    EXPECT_EQ(w.get<Health>(e)->hp, 3);
    EXPECT_EQ(static_cast<const Health*>(w.get_by_id(e, hid))->hp, 3);
    // The pointer leads to the stored value itself, so the typed read that follows sees 4. The
    // cast is valid only because hid is the id of Health.
    static_cast<Health*>(w.get_mut_by_id(e, hid))->hp = 4;
    EXPECT_EQ(w.get<Health>(e)->hp, 4);
    EXPECT_TRUE(w.insert_box(e, w.make_box(Frozen{})));
    EXPECT_TRUE(w.has<Frozen>(e));
    // The result has three outcomes: true when something was removed, false when the entity lacked
    // the component, and an error for an unknown id. The dereference reads the bool.
    EXPECT_TRUE(*w.remove_by_id(e, fid));
    EXPECT_FALSE(w.has_by_id(e, fid));
    EXPECT_FALSE(*w.remove_by_id(e, fid));
}

TEST(Registry, CodecRoundTripAndDecodeErrorsNameTheComponent) {
    World w;
    ComponentId hid = w.component_id<Health>();
    ComponentId nid = w.component_id<Name>();
    // Only Health gets a codec; Name stays without one for the error checks below.
    w.set_codec<Health>(encode_health, decode_health);

    Entity source = w.spawn(Health{42}, Name{"x"});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(w.encode(source, hid, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{42}));
    EXPECT_EQ(w.encode(source, nid, bytes).error(), "component " + std::string(type_name<Name>()) + " has no codec");
    EXPECT_FALSE(w.encode(w.spawn(), hid, bytes));  // no component

    Entity copy = w.spawn();
    auto box = w.decode(hid, bytes);
    ASSERT_TRUE(box.ok()) << box.error();
    ASSERT_TRUE(w.insert_box(copy, std::move(*box)));
    EXPECT_EQ(w.get<Health>(copy)->hp, 42);

    // Two bytes fail the size check in decode_health.
    std::vector<std::uint8_t> bad{1, 2};
    auto failed = w.decode(hid, bad);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "cannot decode " + std::string(type_name<Health>()) + ": expected 1 byte, got 2");
    EXPECT_EQ(w.decode(nid, bad).error(), "component " + std::string(type_name<Name>()) + " has no codec");
    EXPECT_FALSE(w.decode(9999, bad).ok());
}

TEST(Registry, BatchInsertFiresAddObserversAfterEveryValueIsIn) {
    World w;
    std::vector<std::string> seen;
    // Records the Name visible at the moment Health is added, so firing between two inserts would
    // leave "no name yet" in the list.
    w.add_observer([&seen](Trigger<OnAdd<Health>> t, Query<const Name> names) {
        auto name = names.get(t.target());
        seen.push_back(name ? name->text : std::string("no name yet"));
    });
    Entity e = w.spawn();
    std::vector<ComponentBox> boxes;
    // Health goes in ahead of Name, so an observer fired after each single value would run too
    // early.
    boxes.push_back(w.make_box(Health{1}));
    boxes.push_back(w.make_box(Name{"arrived"}));
    ASSERT_TRUE(w.insert_boxes(e, boxes));
    w.spawn(Health{2}, Name{"typed"});
    EXPECT_EQ(seen, (std::vector<std::string>{"arrived", "typed"}));
}

TEST(Registry, GivenNamesAreStableAndBelongToOneType) {
    World w;
    ComponentId early = w.component_id<Name>();  // used before it was named
    // Naming a type that already has an id keeps that id, so ids handed out earlier stay valid.
    ASSERT_EQ(w.register_component<Name>("shared::Name").value(), early);
    auto hp = w.register_component<Health>("shared::Health");
    ASSERT_TRUE(hp.ok()) << hp.error();
    EXPECT_EQ(w.component_info(*hp).name, "shared::Health");
    EXPECT_EQ(w.find_component("shared::Health"), *hp);
    EXPECT_EQ(w.find_component("shared::Name"), early);
    EXPECT_EQ(w.find_component(type_name<Health>()), std::nullopt);  // the compiler's name is gone
    EXPECT_EQ(w.register_component<Health>("shared::Health").value(), *hp);  // idempotent

    EXPECT_EQ(w.register_component<Health>("shared::Hp").error(),
              "component shared::Health cannot also be named shared::Hp");
    EXPECT_EQ(w.register_component<Frozen>("shared::Health").error(),
              "the component name shared::Health is taken by another type");
    // The refused registration left Frozen under its default name.
    EXPECT_EQ(w.component_info(w.component_id<Frozen>()).name, type_name<Frozen>());
}

TEST(Registry, AnUnknownIdIsAnErrorAtEveryTypeErasedEntryPoint) {
    World w;
    Entity e = w.spawn(Health{1});
    const ComponentId unknown = 9999;
    const std::string message = "no component with id 9999";
    std::vector<std::uint8_t> bytes;

    // A batch with one bad box writes nothing.
    std::vector<ComponentBox> boxes;
    boxes.push_back(w.make_box(Health{2}));
    // make_box takes the id from the World, so a box with an unknown id has to be made directly.
    // The valid box comes first: writing box by box would already have set hp to 2.
    boxes.push_back(ComponentBox::make(unknown, Health{3}));
    EXPECT_EQ(w.insert_boxes(e, boxes).error(), message);
    EXPECT_EQ(w.get<Health>(e)->hp, 1);

    EXPECT_EQ(w.remove_by_id(e, unknown).error(), message);
    EXPECT_EQ(w.encode(e, unknown, bytes).error(), message);
    EXPECT_EQ(w.decode(unknown, bytes).error(), message);
    EXPECT_EQ(w.clone_component(e, unknown).error(), message);
    EXPECT_EQ(w.set_hooks(unknown, {}).error(), message);
    ComponentBox stray = ComponentBox::make(unknown, Health{1});
    EXPECT_EQ(w.clone_box(stray).error(), message);
    EXPECT_EQ(w.component_equals(e, stray).error(), message);
    EXPECT_EQ(w.restore_component(e, stray).error(), message);
    // Plain lookups have no error to return, so an unknown id looks the same as an absent
    // component.
    EXPECT_EQ(w.get_by_id(e, unknown), nullptr);
    EXPECT_FALSE(w.has_by_id(e, unknown));

    // No entity with index 77 was ever spawned here, and the next line tries a box that holds
    // nothing.
    EXPECT_FALSE(w.insert_box(Entity(77, 0), w.make_box(Health{1})));
    EXPECT_FALSE(w.insert_box(e, ComponentBox()));
}

}  // namespace
