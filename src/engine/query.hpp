// Queries: iteration over the entities that carry a set of components.
//
//   Query<Entity, const Position, Velocity, With<Player>, Without<Dead>>
//
// Terms: `Entity`; `const C` (read, item `const C&`); `C` (write, item `Mut<C>`, which marks a
// change on access); `Opt<const C>` (item `const C*`, null when absent); `Opt<C>` (item `Mut<C>`,
// empty when absent); `Has<C>` (item `bool`). Filters, which yield no item: `With<C>`,
// `Without<C>`, `Added<C>`, `Changed<C>` (added or changed since the system last ran) and
// `Or<Filters...>`. A query with one item term yields that item; otherwise a tuple, for use with
// structured bindings: `for (auto [e, pos, vel] : q)`.
//
// Iteration order is storage order, which a removal may change. Do not add or remove components
// directly while iterating; Commands defer such changes to the end of the schedule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/change.hpp"
#include "engine/storage.hpp"
#include "engine/world.hpp"

namespace engine {

// An empty tag, like those below; its meaning comes from the detail::Term specialization for it.
template <class C>
struct With {};
template <class C>
struct Without {};
template <class C>
struct Added {};
template <class C>
struct Changed {};
template <class... F>
struct Or {};
template <class C>
struct Opt {};
template <class C>
struct Has {};

// What `get` and `single` return: a pointer for a reference item, else an optional.
template <class Item>
using Maybe = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*, std::optional<Item>>;

namespace detail {

// last_run is the threshold for Added and Changed, which accept strictly later ticks. Both ticks
// are also handed to each Mut that a query yields.
struct QueryTicks {
    Tick last_run = 0;
    Tick this_run = 0;
};

struct NoState {};

// Each term: its per-query state, whether it yields an item, which storage it requires (the
// smallest required storage drives iteration), how it matches an entity and what it yields.
// `match` gets the driving storage and the entity's position in it, and stores the term's own
// dense position for `fetch`.
template <class T>
struct Term {  // C: write access
    static constexpr bool is_data = true;
    using Item = Mut<T>;
    using State = SparseSet<T>*;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* required(State s) { return s; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t& d,
                      const QueryTicks&) {
        // When this term's storage drives the loop, the position is already the dense index and
        // the sparse lookup is skipped. A null driver never equals s, so then the lookup runs.
        d = s == driver ? at : s->find(index);
        return d != kNone;
    }
    // Valid only after match returned true for the same entity, because d is used as an index
    // without a check for kNone.
    static Item fetch(State s, Entity, std::uint32_t d, const QueryTicks& t) {
        return Mut<T>(&s->at(d), s->added_ptr(d), s->changed_ptr(d), t.last_run, t.this_run);
    }
};

// Read access: matches like the writing term but yields a plain reference, so reading leaves the
// change ticks alone.
template <class T>
struct Term<const T> {
    static constexpr bool is_data = true;
    using Item = const T&;
    using State = SparseSet<T>*;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* required(State s) { return s; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t& d,
                      const QueryTicks&) {
        d = s == driver ? at : s->find(index);
        return d != kNone;
    }
    static Item fetch(State s, Entity, std::uint32_t d, const QueryTicks&) { return s->at(d); }
};

// Matches whatever entity it is given and requires no storage. In a query with no other requiring
// term, iteration therefore walks the world's entity slots.
template <>
struct Term<Entity> {
    static constexpr bool is_data = true;
    using Item = Entity;
    using State = NoState;
    static State init(World&) { return {}; }
    static const StorageBase* required(State) { return nullptr; }
    static bool match(State, std::uint32_t, const StorageBase*, std::uint32_t, std::uint32_t&, const QueryTicks&) {
        return true;
    }
    static Item fetch(State, Entity e, std::uint32_t, const QueryTicks&) { return e; }
};

// Without this, const Entity would select the Term<const T> specialization and be looked up as a
// component.
template <>
struct Term<const Entity> : Term<Entity> {};

// Requires no storage, since driving from it would skip the entities that lack the component. The
// driver test in match can still succeed when another term, such as With<T>, requires the same
// storage. An absent component leaves d at kNone, which fetch turns into null.
template <class T>
struct Term<Opt<const T>> {
    static constexpr bool is_data = true;
    using Item = const T*;
    using State = SparseSet<T>*;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* required(State) { return nullptr; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t& d,
                      const QueryTicks&) {
        d = s == driver ? at : s->find(index);
        return true;
    }
    static Item fetch(State s, Entity, std::uint32_t d, const QueryTicks&) { return d == kNone ? nullptr : &s->at(d); }
};

// The writing form of the optional term. Const components take the more specialized version above;
// here absence becomes a default-constructed Mut, which the caller must test before use.
template <class T>
struct Term<Opt<T>> {
    static constexpr bool is_data = true;
    using Item = Mut<T>;
    using State = SparseSet<T>*;
    static State init(World& w) { return &w.storage<T>(); }
    static const StorageBase* required(State) { return nullptr; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t& d,
                      const QueryTicks&) {
        d = s == driver ? at : s->find(index);
        return true;
    }
    static Item fetch(State s, Entity, std::uint32_t d, const QueryTicks& t) {
        if (d == kNone) return Mut<T>();
        return Mut<T>(&s->at(d), s->added_ptr(d), s->changed_ptr(d), t.last_run, t.this_run);
    }
};

// Presence alone is wanted, so the untyped StorageBase is enough. The const is stripped so that
// Has<const C> and Has<C> look at the same storage.
template <class T>
struct Term<Has<T>> {
    static constexpr bool is_data = true;
    using Item = bool;
    using State = StorageBase*;
    static State init(World& w) { return &w.storage<std::remove_const_t<T>>(); }
    static const StorageBase* required(State) { return nullptr; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t& d,
                      const QueryTicks&) {
        d = s == driver ? at : s->find(index);
        return true;
    }
    static Item fetch(State, Entity, std::uint32_t d, const QueryTicks&) { return d != kNone; }
};

// A filter leaves its dense slot unwritten, as there is no fetch to read it. Its storage may still
// drive: a small tag storage can shorten the loop over a large component.
template <class T>
struct Term<With<T>> {
    static constexpr bool is_data = false;
    using State = StorageBase*;
    static State init(World& w) { return &w.storage<std::remove_const_t<T>>(); }
    static const StorageBase* required(State s) { return s; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t, std::uint32_t&,
                      const QueryTicks&) {
        return s == driver || s->find(index) != kNone;
    }
};

// Requires nothing, because its storage lists exactly the entities to reject.
template <class T>
struct Term<Without<T>> {
    static constexpr bool is_data = false;
    using State = StorageBase*;
    static State init(World& w) { return &w.storage<std::remove_const_t<T>>(); }
    static const StorageBase* required(State) { return nullptr; }
    static bool match(State s, std::uint32_t index, const StorageBase*, std::uint32_t, std::uint32_t&,
                      const QueryTicks&) {
        return s->find(index) == kNone;
    }
};

// The comparison is strict: with last_run 4, a component added at tick 5 matches and one added at
// tick 4 does not. The dense position stays local because a filter yields no item.
template <class T>
struct Term<Added<T>> {
    static constexpr bool is_data = false;
    using State = StorageBase*;
    static State init(World& w) { return &w.storage<std::remove_const_t<T>>(); }
    static const StorageBase* required(State s) { return s; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t&,
                      const QueryTicks& t) {
        std::uint32_t d = s == driver ? at : s->find(index);
        return d != kNone && s->added(d) > t.last_run;
    }
};

// Same strict test as Added, but on the changed tick.
template <class T>
struct Term<Changed<T>> {
    static constexpr bool is_data = false;
    using State = StorageBase*;
    static State init(World& w) { return &w.storage<std::remove_const_t<T>>(); }
    static const StorageBase* required(State s) { return s; }
    static bool match(State s, std::uint32_t index, const StorageBase* driver, std::uint32_t at, std::uint32_t&,
                      const QueryTicks& t) {
        std::uint32_t d = s == driver ? at : s->find(index);
        return d != kNone && s->changed(d) > t.last_run;
    }
};

// Passes when at least one inner filter does. It requires no storage even if its members would:
// for Or<With<A>, With<B>>, driving from the storage of A would lose the entities that have only
// B. An empty Or matches nothing, since a fold of no operands over || is false.
template <class... F>
struct Term<Or<F...>> {
    static constexpr bool is_data = false;
    using State = std::tuple<typename Term<F>::State...>;
    static State init(World& w) { return State{Term<F>::init(w)...}; }
    static const StorageBase* required(const State&) { return nullptr; }
    static bool match(const State& s, std::uint32_t index, const StorageBase* driver, std::uint32_t at,
                      std::uint32_t&, const QueryTicks& t) {
        return match_any(s, index, driver, at, t, std::index_sequence_for<F...>{});
    }
    template <std::size_t... I>
    static bool match_any(const State& s, std::uint32_t index, const StorageBase* driver, std::uint32_t at,
                          const QueryTicks& t, std::index_sequence<I...>) {
        // The inner filters share one throwaway position, because an Or has no fetch that would
        // need it. The fold stops at the first filter that matches.
        std::uint32_t scratch = kNone;
        return (Term<F>::match(std::get<I>(s), index, driver, at, scratch, t) || ...);
    }
};

// Lets Single::operator-> tell a Mut item from other items held by value.
template <class T>
struct IsMut : std::false_type {};
template <class T>
struct IsMut<Mut<T>> : std::true_type {};

// Wraps a data term's item in a one-element tuple and gives a filter an empty one, so that joining
// them drops the filters while keeping the order of the terms.
template <class T, bool = Term<T>::is_data>
struct TermItem {
    using type = std::tuple<typename Term<T>::Item>;
};
template <class T>
struct TermItem<T, false> {
    using type = std::tuple<>;
};
template <class T>
using TermItemTuple = typename TermItem<T>::type;

// For Entity, const A, With<B> this gives std::tuple<Entity, const A&>.
template <class... Ts>
using ItemTuple = decltype(std::tuple_cat(std::declval<TermItemTuple<Ts>>()...));

// Unwraps a one-element tuple, so a query with a single item term yields the bare item; other
// tuples stay as they are.
template <class Tuple>
struct ItemOf {
    using type = Tuple;
};
template <class One>
struct ItemOf<std::tuple<One>> {
    using type = One;
};

}  // namespace detail

// Iteration picks the smallest required storage, walks its entities, tests the terms on each one
// and builds the item on dereference. match records each data term's dense position and fetch
// reads it back, so a fetch must follow a successful match for the same entity. The query holds
// plain pointers to the world and its storages, so it must not outlive them.
template <class... Ts>
class Query {
public:
    using State = std::tuple<typename detail::Term<Ts>::State...>;
    using Tuple = detail::ItemTuple<Ts...>;
    using Item = typename detail::ItemOf<Tuple>::type;
    static constexpr std::size_t kTerms = sizeof...(Ts);

    // Separate from the constructor, which copies the state it is given, so one state can serve
    // several Query objects.
    static State init_state(World& w) { return State{detail::Term<Ts>::init(w)...}; }

    Query(World* world, const State& state, detail::QueryTicks ticks) : world_(world), state_(state), ticks_(ticks) {}

    class Sentinel {};
    // Holds its own copy of the query's state, so the loop keeps it in registers.
    class Iterator {
    public:
        // The entity array and the end position are taken once, here, so the loop does not notice
        // a driving storage that grows, shrinks or moves its array. Without a driver the range is
        // the world's entity slots. An empty driver gives end_ 0, so the loop ends at once even if
        // its data pointer is null.
        Iterator(const Query& q, const detail::StorageBase* driver)
            : state_(q.state_),
              ticks_(q.ticks_),
              world_(q.world_),
              entities_(driver ? driver->entities().data() : nullptr),
              driver_(driver),
              end_(static_cast<std::uint32_t>(driver ? driver->size() : q.world_->entity_slots())) {
            // Moves to the first match, so a new iterator is already at a valid entity or at the
            // end.
            next();
        }
        Item operator*() const { return fetch_item(state_, ticks_, entity_, dense_); }
        Iterator& operator++() {
            // Steps off the current match first; next() tests the position it starts from and
            // would otherwise stay there.
            ++pos_;
            next();
            return *this;
        }
        bool operator==(Sentinel) const { return pos_ >= end_; }

    private:
        // Stops with pos_ at a match, or at end_ when none is left.
        void next() {
            if (entities_) {
                for (; pos_ < end_; ++pos_) {
                    entity_ = entities_[pos_];
                    if (match(state_, ticks_, entity_.index(), driver_, pos_, dense_)) return;
                }
            } else {
                for (; pos_ < end_; ++pos_) {
                    entity_ = world_->entity_at_slot(pos_);
                    // A slot without an entity gives a null handle and is passed over. With no
                    // driver, the position argument is unused, hence the 0.
                    if (!entity_.is_null() && match(state_, ticks_, entity_.index(), nullptr, 0, dense_)) return;
                }
            }
        }
        State state_;
        detail::QueryTicks ticks_;
        const World* world_;
        const Entity* entities_;
        const detail::StorageBase* driver_;
        std::uint32_t pos_ = 0;
        std::uint32_t end_;
        Entity entity_;
        // One dense position per term, overwritten as next() tries further entities.
        std::array<std::uint32_t, kTerms> dense_{};
    };

    Iterator begin() const { return Iterator(*this, pick_driver()); }
    Sentinel end() const { return {}; }

    // Calls f with the items of each match as separate arguments.
    template <class F>
    void each(F&& f) const {
        // The items reach f as lvalues, so a parameter declared auto& binds to a Mut as well.
        for (auto&& item : *this) {
            if constexpr (std::tuple_size_v<Tuple> == 1)
                f(item);
            else
                std::apply(f, item);
        }
    }

    // Looks up one entity without a loop: the null driver makes the storage terms search by index.
    // alive() is checked first because match sees only the index, not the whole handle.
    Maybe<Item> get(Entity e) const {
        std::array<std::uint32_t, kTerms> dense{};
        if (!world_->alive(e) || !match(state_, ticks_, e.index(), nullptr, 0, dense)) return Maybe<Item>{};
        return wrap(fetch_item(state_, ticks_, e, dense));
    }
    bool contains(Entity e) const {
        std::array<std::uint32_t, kTerms> dense{};
        return world_->alive(e) && match(state_, ticks_, e.index(), nullptr, 0, dense);
    }
    // The one match, or nothing when there are none or several.
    Maybe<Item> single() const {
        auto it = begin();
        if (it == end()) return Maybe<Item>{};
        // Taken before the iterator advances, as ++ overwrites the entity and dense positions from
        // which the item is built. The search ends at the second match.
        Maybe<Item> first = wrap(*it);
        ++it;
        if (!(it == end())) return Maybe<Item>{};
        return first;
    }
    // Walks the whole range but fetches no items, so counting does not touch the components
    // through Mut.
    std::size_t count() const {
        std::size_t n = 0;
        for (auto it = begin(); !(it == end()); ++it) ++n;
        return n;
    }
    bool empty() const { return begin() == end(); }

private:
    // Picks the smallest required storage, because a match must be in all of them. With 10,000
    // positions and 3 players, a query needing both visits 3 entities. Equal sizes keep the
    // earlier term; null means that no term requires a storage.
    const detail::StorageBase* pick_driver() const {
        const detail::StorageBase* best = nullptr;
        auto consider = [&best](const detail::StorageBase* s) {
            if (s && (!best || s->size() < best->size())) best = s;
        };
        std::apply([&](const auto&... s) { (consider(detail::Term<Ts>::required(s)), ...); }, state_);
        return best;
    }

    static bool match(const State& state, const detail::QueryTicks& ticks, std::uint32_t index,
                      const detail::StorageBase* driver, std::uint32_t at, std::array<std::uint32_t, kTerms>& dense) {
        return match_all(state, ticks, index, driver, at, dense, std::index_sequence_for<Ts...>{});
    }
    template <std::size_t... I>
    static bool match_all(const State& state, const detail::QueryTicks& ticks, std::uint32_t index,
                          const detail::StorageBase* driver, std::uint32_t at, std::array<std::uint32_t, kTerms>& dense,
                          std::index_sequence<I...>) {
        // Terms are tested in the order written and the fold stops at the first failure. Later
        // dense entries may then still hold values from an earlier entity, so they must not be
        // read after a failed match.
        return (detail::Term<Ts>::match(std::get<I>(state), index, driver, at, dense[I], ticks) && ...);
    }

    // Names the tuple type explicitly so that a const T& item stays a reference instead of being
    // copied into the tuple.
    template <std::size_t I, class T>
    static auto fetch_term(const State& state, const detail::QueryTicks& ticks, Entity e,
                           const std::array<std::uint32_t, kTerms>& dense) {
        if constexpr (detail::Term<T>::is_data)
            return std::tuple<typename detail::Term<T>::Item>(detail::Term<T>::fetch(std::get<I>(state), e, dense[I], ticks));
        else
            return std::tuple<>();
    }
    template <std::size_t... I>
    static Tuple fetch_all(const State& state, const detail::QueryTicks& ticks, Entity e,
                           const std::array<std::uint32_t, kTerms>& dense, std::index_sequence<I...>) {
        return std::tuple_cat(fetch_term<I, Ts>(state, ticks, e, dense)...);
    }
    static Item fetch_item(const State& state, const detail::QueryTicks& ticks, Entity e,
                           const std::array<std::uint32_t, kTerms>& dense) {
        // For a reference item, get<0> on the temporary tuple returns the reference stored in it,
        // which points at the component and so outlives the tuple.
        if constexpr (std::tuple_size_v<Tuple> == 1)
            return std::get<0>(fetch_all(state, ticks, e, dense, std::index_sequence_for<Ts...>{}));
        else
            return fetch_all(state, ticks, e, dense, std::index_sequence_for<Ts...>{});
    }
    // With a reference item, &item is the address of the component in its storage, not of the
    // parameter. Other items are moved into the optional.
    static Maybe<Item> wrap(Item item) {
        if constexpr (std::is_reference_v<Item>)
            return &item;
        else
            return Maybe<Item>(std::move(item));
    }

    World* world_;
    State state_;
    detail::QueryTicks ticks_;
};

// System parameter: exactly one match. A system taking it is skipped in any run in which the
// query has no match or several.
template <class... Ts>
class Single {
public:
    using Item = typename Query<Ts...>::Item;
    // The item must hold a match, as the accessors below dereference it unchecked.
    explicit Single(Maybe<Item> item) : item_(std::move(item)) {}

    decltype(auto) operator*() { return *item_; }
    // `single->field` reaches the component of a one-term query (through Mut for write access).
    decltype(auto) operator->() {
        // A reference item is stored as a pointer and returned directly. A Mut is returned itself,
        // so the arrow goes on through its own operator->. Other items give the address of the
        // value inside the optional, valid as long as this Single.
        if constexpr (std::is_reference_v<Item>)
            return item_;
        else if constexpr (detail::IsMut<Item>::value)
            return (*item_);
        else
            return &*item_;
    }

private:
    Maybe<Item> item_;
};

// With last_run 0, Added and Changed accept every component whose tick is above 0, since a query
// made directly on the world has no earlier run to compare with.
template <class... Ts>
Query<Ts...> World::query() {
    return Query<Ts...>(this, Query<Ts...>::init_state(*this), detail::QueryTicks{0, change_tick()});
}

}  // namespace engine
