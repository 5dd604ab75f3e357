// Systems are plain functions or lambdas; the engine supplies each parameter by its type:
//
//   Query<...>          entities with components (query.hpp); Single<...> exactly one of them
//   Res<T>, ResMut<T>   a resource that must exist (fatal otherwise)
//   OptRes<T>, OptResMut<T>  a resource that may be absent (test with `if (r)`)
//   Commands            structural changes, applied when the schedule ends
//   MessageReader<T>, MessageWriter<T>  messages, with a cursor of the system's own
//   Local<T>            state kept by this system between runs, default-constructed
//   World&              the whole world (an exclusive system)
//   Trigger<E>          in observers: the event being observed
//
// Change detection is per system: Changed<C>, Added<C>, Mut::is_changed and Res::is_changed
// mean "since this system last ran"; on its first run everything counts as added and changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/change.hpp"
#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/world.hpp"

namespace engine {

// Adds nothing to Ref. It is a type of its own so that Param can tell a required resource from an
// optional one.
template <class T>
class Res : public Ref<T> {
    using Ref<T>::Ref;
};
// Differs from Res only in its Param, which hands over an empty one when the resource is absent.
template <class T>
class OptRes : public Ref<T> {
    using Ref<T>::Ref;
};
// Built from the addresses of the resource's ticks and the tick of this run, where Res gets no way
// to alter them.
template <class T>
class ResMut : public Mut<T> {
    using Mut<T>::Mut;
};
template <class T>
class OptResMut : public Mut<T> {
    using Mut<T>::Mut;
};

// A pointer to a value that lives in the system's own parameter state, so copies of a Local share
// one value, and none may outlive the system.
template <class T>
class Local {
public:
    explicit Local(T* value) : value_(value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    T* value_;
};

// The event an observer runs for. For a custom event E: `event()` (also `->`), the entity it
// targets now (an ancestor of the original target while bubbling), and `stop_propagation()`.
template <class E>
class Trigger {
public:
    explicit Trigger(detail::TriggerContext* ctx) : ctx_(ctx) {}
    // The context carries the event untyped. The cast holds because observers are registered under
    // a key made from the same E.
    E& event() const { return *static_cast<E*>(ctx_->event); }
    E* operator->() const { return static_cast<E*>(ctx_->event); }
    Entity target() const { return ctx_->target; }
    Entity original_target() const { return ctx_->original; }
    // Const, yet it takes effect: the flag lives in the shared context, not in this handle.
    void stop_propagation() const { ctx_->propagate = false; }

private:
    detail::TriggerContext* ctx_;
};

namespace detail {
// For lifecycle events: the entity and the component value (still in place for OnRemove).
template <class C>
class LifecycleTrigger {
public:
    explicit LifecycleTrigger(TriggerContext* ctx) : ctx_(ctx) {}
    Entity target() const { return ctx_->target; }
    // Read-only, unlike the event of a custom Trigger. For these events the context's pointer
    // leads to the component value.
    const C& value() const { return *static_cast<const C*>(ctx_->event); }

private:
    TriggerContext* ctx_;
};
}  // namespace detail

// The three lifecycle events share one form and differ only in the key they are registered under.
template <class C>
class Trigger<OnAdd<C>> : public detail::LifecycleTrigger<C> {
    using detail::LifecycleTrigger<C>::LifecycleTrigger;
};
template <class C>
class Trigger<OnInsert<C>> : public detail::LifecycleTrigger<C> {
    using detail::LifecycleTrigger<C>::LifecycleTrigger;
};
template <class C>
class Trigger<OnRemove<C>> : public detail::LifecycleTrigger<C> {
    using detail::LifecycleTrigger<C>::LifecycleTrigger;
};

// ---- commands

class EntityCommands {
public:
    // A handle of an entity id and a queue; each call only records a command. The queue is
    // destroyed when its schedule run ends, so a handle must not be kept for a later run.
    EntityCommands(Entity e, detail::CommandQueue* queue) : e_(e), queue_(queue) {}
    Entity id() const { return e_; }

    template <class... C>
    EntityCommands& insert(C&&... components) {
        // The components are copied or moved into the command now, so the caller's objects may go
        // away before it runs. The lambda is mutable so that it can move them on into the world,
        // and they all go in with one insert call.
        queue_->push([e = e_, values = std::make_tuple(std::decay_t<C>(std::forward<C>(components))...)](
                         World& w) mutable { std::apply([&](auto&... v) { w.insert(e, std::move(v)...); }, values); });
        return *this;
    }
    template <class... C>
    EntityCommands& remove() {
        // All the listed types go in one remove call, as a single command.
        queue_->push([e = e_](World& w) { w.template remove<C...>(e); });
        return *this;
    }
    EntityCommands& add_child(Entity child) {
        queue_->push([e = e_, child](World& w) { w.add_child(e, child); });
        return *this;
    }
    // Parenting is an ordinary component insert, so it keeps its place among the other queued
    // changes.
    EntityCommands& set_parent(Entity parent) { return insert(ChildOf{parent}); }
    // World::insert_child and World::reorder_children, deferred; a refusal is logged.
    EntityCommands& insert_child(std::size_t index, Entity child);
    EntityCommands& reorder_children(std::vector<Entity> order);
    // An observer of events that target this entity.
    template <class F>
    EntityCommands& observe(F observer) {
        // The observer is moved in here and moved out when the command runs, so move-only
        // callables can be passed this far.
        queue_->push([e = e_, f = std::move(observer)](World& w) mutable { w.observe(e, std::move(f)); });
        return *this;
    }
    // Despawns the entity and its descendants.
    void despawn() {
        // Returns nothing, which ends a chain of calls: commands queued later for this entity
        // would run after it is gone.
        queue_->push([e = e_](World& w) { w.despawn(e); });
    }

private:
    Entity e_;
    detail::CommandQueue* queue_;
};

// Deferred structural changes, applied in order when the running schedule ends. A spawned
// entity's id is valid at once; its components arrive with the commands.
class Commands {
public:
    Commands(World* world, detail::CommandQueue* queue) : world_(world), queue_(queue) {}

    // The id is reserved in the world at once and not through the queue, so it can be stored in
    // components or passed to other commands before this entity's components exist.
    EntityCommands spawn() { return EntityCommands(world_->reserve_entity(), queue_); }
    template <class... C>
    EntityCommands spawn(C&&... components) {
        EntityCommands e = spawn();
        // One insert for the whole list, so the components arrive in a single command.
        e.insert(std::forward<C>(components)...);
        return e;
    }
    // The id is not checked here; it is first used when a recorded command runs.
    EntityCommands entity(Entity e) { return EntityCommands(e, queue_); }

    template <class T>
    void insert_resource(T value) {
        // The value waits inside the command, so systems later in the same schedule do not see it
        // yet.
        queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <class T>
    void init_resource() {
        queue_->push([](World& w) { w.init_resource<T>(); });
    }
    template <class T>
    void remove_resource() {
        queue_->push([](World& w) { w.remove_resource<T>(); });
    }
    template <class E>
    void trigger(E event, Entity target = Entity()) {
        // Observers run when the queue is applied, not at this call. Without a target the null
        // entity is passed.
        queue_->push([ev = std::move(event), target](World& w) mutable { w.trigger(std::move(ev), target); });
    }
    // Any other deferred change: f(World&).
    template <class F>
    void queue(F f) {
        queue_->push(std::move(f));
    }

private:
    World* world_;
    detail::CommandQueue* queue_;
};

namespace detail {

// What a fetch may need besides the world: the ticks that bound change detection, the context of
// the run, and the system for error messages. It holds references and lives only for one run.
struct FetchContext {
    Tick last_run;
    Tick this_run;
    RunContext& run;
    const System& system;
};

// Depends on a template argument so that the assertion below fails only when an unsupported
// parameter type is really used; a plain false could be rejected at once.
template <class>
inline constexpr bool kAlwaysFalse = false;

// Param<P>: State made once at init; fetch gives the parameter for one run, or an empty value
// when the system must be skipped.
template <class P>
struct Param {
    static_assert(kAlwaysFalse<P>, "not a system parameter type");
};

template <class... Ts>
struct Param<Query<Ts...>> {
    using State = typename Query<Ts...>::State;
    // The query's state is made once here and handed to each later fetch by reference.
    static State init(World& w) { return Query<Ts...>::init_state(w); }
    static std::optional<Query<Ts...>> fetch(State& s, World& w, const FetchContext& c) {
        return Query<Ts...>(&w, s, QueryTicks{c.last_run, c.this_run});
    }
};

template <class... Ts>
struct Param<Single<Ts...>> {
    using State = typename Query<Ts...>::State;
    static State init(World& w) { return Query<Ts...>::init_state(w); }
    static std::optional<Single<Ts...>> fetch(State& s, World& w, const FetchContext& c) {
        // Runs the query to look for its one match.
        auto item = Query<Ts...>(&w, s, QueryTicks{c.last_run, c.this_run}).single();
        // No match is not an error: the empty result makes run_with skip the system for this run.
        if (!item) return std::nullopt;
        return Single<Ts...>(std::move(item));
    }
};

[[noreturn]] void missing_system_resource(const System& system, std::string_view resource);

template <class T>
struct Param<Res<T>> {
    using State = NoState;
    static State init(World&) { return {}; }
    static std::optional<Res<T>> fetch(State&, World& w, const FetchContext& c) {
        // Looked up at each run and not kept from init, so a resource inserted after the system
        // was registered is found.
        auto* box = w.resource_box<T>();
        // Does not return, so the box is not null below.
        if (!box) missing_system_resource(c.system, type_name<T>());
        return Res<T>(&box->value, box->added, box->changed, c.last_run);
    }
};

template <class T>
struct Param<OptRes<T>> {
    using State = NoState;
    static State init(World&) { return {}; }
    static std::optional<OptRes<T>> fetch(State&, World& w, const FetchContext& c) {
        auto* box = w.resource_box<T>();
        // An empty OptRes inside a filled optional. run_with tests the outer optional, so the
        // system still runs and can test the parameter itself.
        if (!box) return OptRes<T>();
        return OptRes<T>(&box->value, box->added, box->changed, c.last_run);
    }
};

template <class T>
struct Param<ResMut<T>> {
    using State = NoState;
    static State init(World&) { return {}; }
    static std::optional<ResMut<T>> fetch(State&, World& w, const FetchContext& c) {
        auto* box = w.resource_box<T>();
        if (!box) missing_system_resource(c.system, type_name<T>());
        // Passes the addresses of both ticks and this run's tick, which a change made through the
        // parameter needs in order to be recorded.
        return ResMut<T>(&box->value, &box->added, &box->changed, c.last_run, c.this_run);
    }
};

template <class T>
struct Param<OptResMut<T>> {
    using State = NoState;
    static State init(World&) { return {}; }
    static std::optional<OptResMut<T>> fetch(State&, World& w, const FetchContext& c) {
        auto* box = w.resource_box<T>();
        // As with OptRes, the system runs and finds the parameter empty.
        if (!box) return OptResMut<T>();
        return OptResMut<T>(&box->value, &box->added, &box->changed, c.last_run, c.this_run);
    }
};

template <>
struct Param<Commands> {
    using State = NoState;
    static State init(World&) { return {}; }
    static std::optional<Commands> fetch(State&, World& w, const FetchContext&) {
        // The queue is asked for at each run, since every schedule run has its own.
        return Commands(&w, &w.command_queue());
    }
};

template <class T>
struct Param<Local<T>> {
    using State = T;
    // Value-initialised, so a Local<bool> starts false; run_once depends on that.
    static State init(World&) { return T{}; }
    // Points into the stored state, which is how a value written in one run is there in the next.
    static std::optional<Local<T>> fetch(State& s, World&, const FetchContext&) { return Local<T>(&s); }
};

template <class T>
struct Param<MessageReader<T>> {
    using State = MessageCursor<T>;
    static State init(World& w) {
        // Creates the message store when the system is registered; fetch relies on it and
        // dereferences the box without a check.
        w.add_message<T>();
        return {};
    }
    static std::optional<MessageReader<T>> fetch(State& s, World& w, const FetchContext&) {
        // The cursor is this system's state, so two systems reading the same messages do not take
        // them from each other.
        return MessageReader<T>(&w.resource_box<Messages<T>>()->value, &s);
    }
};

template <class T>
struct Param<MessageWriter<T>> {
    using State = NoState;
    static State init(World& w) {
        // A writer registers the type as well, so it makes no difference whether a reader or a
        // writer is added first.
        w.add_message<T>();
        return {};
    }
    static std::optional<MessageWriter<T>> fetch(State&, World& w, const FetchContext&) {
        return MessageWriter<T>(&w.resource_box<Messages<T>>()->value);
    }
};

template <>
struct Param<World> {
    using State = NoState;
    static State init(World&) { return {}; }
    // A pointer serves as well as an optional: run_with only tests it and dereferences it, and the
    // system then gets the world itself by reference.
    static World* fetch(State&, World& w, const FetchContext&) { return &w; }
};

[[noreturn]] void trigger_outside_observer(const System& system);

template <class E>
struct Param<Trigger<E>> {
    using State = NoState;
    static State init(World&) { return {}; }
    static std::optional<Trigger<E>> fetch(State&, World&, const FetchContext& c) {
        // Checked at run time, because the type alone does not show how a system will be run.
        // SystemConfigs turns a Trigger away when compiling, but a Condition may still take one.
        if (!c.run.trigger) trigger_outside_observer(c.system);
        return Trigger<E>(c.run.trigger);
    }
};

// What a callable takes and returns.
template <class F, class = void>
struct CallableTraits {};
// For lambdas and function objects, the signature is read from operator(). A generic lambda or an
// overloaded operator has no single address, so it falls back to the empty primary template and is
// not a SystemFunction.
template <class F>
struct CallableTraits<F, std::void_t<decltype(&F::operator())>> : CallableTraits<decltype(&F::operator())> {};
// The form the other specialisations reduce to.
template <class R, class... A>
struct CallableTraits<R (*)(A...), void> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
// noexcept is part of a function's type, so each form needs a match with it and one without.
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept, void> : CallableTraits<R (*)(A...)> {};
// A mutable lambda has a non-const operator() and lands here; an ordinary one matches the const
// form. The class is dropped, as only the return and parameter types matter.
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...), void> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const, void> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) noexcept, void> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept, void> : CallableTraits<R (*)(A...)> {};

// Decays first, so a function name counts as a pointer to it.
template <class F>
concept SystemFunction = requires { typename CallableTraits<std::decay_t<F>>::Ret; };

// Strips references and const, so that const Res<T>& and Res<T> use the same Param, and World&
// finds Param<World>.
template <class A>
using ParamOf = Param<std::remove_cvref_t<A>>;

// Joins a callable to the parameters it takes: the stored states and the arguments of a call both
// follow the order of A.
template <class F, class R, class... A>
class FunctionSystem final : public System {
public:
    explicit FunctionSystem(F f) : f_(std::move(f)) { name_ = std::string(type_name<F>()); }

    // Must be called once before run(), which dereferences the states. A second call would make
    // them anew and lose Local values and message cursors.
    void init(World& w) override { states_.emplace(ParamOf<A>::init(w)...); }
    std::optional<bool> run(World& w, RunContext& ctx) override {
        // The indices 0, 1, 2 and so on pair each parameter type with its own slot in the state
        // tuple.
        return run_with(w, ctx, std::index_sequence_for<A...>{});
    }

private:
    template <std::size_t... I>
    std::optional<bool> run_with(World& w, RunContext& ctx, std::index_sequence<I...>) {
        // Each begin is matched by an end on both ways out below.
        World::SystemRun r = w.begin_system_run();
        [[maybe_unused]] FetchContext c{last_run_, r.this_run, ctx, *this};
        [[maybe_unused]] auto& states = *states_;
        // The results are held here until the call is over, since the parameters passed on are
        // references into this tuple. The braces also fix the fetch order as left to right.
        std::tuple<decltype(ParamOf<A>::fetch(std::get<I>(states), w, c))...> params{
            ParamOf<A>::fetch(std::get<I>(states), w, c)...};
        // One empty parameter skips the call. last_run_ is left alone: after a run at tick 5 and a
        // skip at tick 8, a run at tick 9 still compares with 5 and misses nothing.
        if (!(static_cast<bool>(std::get<I>(params)) && ...)) {
            w.end_system_run(r);
            return std::nullopt;
        }
        // A system that returns nothing counts as having returned true; an empty optional is kept
        // for a skipped one.
        bool result = true;
        if constexpr (std::is_void_v<R>)
            f_(*std::get<I>(params)...);
        else
            result = static_cast<bool>(f_(*std::get<I>(params)...));
        w.end_system_run(r);
        // Takes the tick at which this run began, as the next run's point of comparison.
        last_run_ = r.this_run;
        return result;
    }

    F f_;
    // Empty until init(), because making the states needs the world.
    std::optional<std::tuple<typename ParamOf<A>::State...>> states_;
};

template <class F, class Args>
struct SystemTypeOf;
// Unpacks the tuple of arguments back into a parameter list for FunctionSystem.
template <class F, class... A>
struct SystemTypeOf<F, std::tuple<A...>> {
    using type = FunctionSystem<F, typename CallableTraits<F>::Ret, A...>;
    // True when World appears among the parameters in any form; the observer functions below use
    // it to refuse such callables.
    static constexpr bool takes_world = (std::is_same_v<std::remove_cvref_t<A>, World> || ...);
};

template <class F>
std::unique_ptr<System> make_system(F f) {
    using D = std::decay_t<F>;
    using Type = typename SystemTypeOf<D, typename CallableTraits<D>::Args>::type;
    // The one place where a callable becomes a System; conditions, scheduled systems and observers
    // all pass through it. The caller owns the result and has to call init() on it.
    return std::make_unique<Type>(D(std::move(f)));
}

// void stands for "not a Trigger"; the specialisation gives the event type.
template <class T>
struct TriggerEvent {
    using type = void;
};
template <class E>
struct TriggerEvent<Trigger<E>> {
    using type = E;
};

template <class... A>
struct FirstEvent {
    using type = void;
};
// Walks the list until a Trigger turns up: for (Commands, Trigger<E>, Res<T>) the first step gives
// void and the second gives E. A list with no Trigger ends as void.
template <class A, class... Rest>
struct FirstEvent<A, Rest...> {
    using E = typename TriggerEvent<std::remove_cvref_t<A>>::type;
    using type = std::conditional_t<std::is_void_v<E>, typename FirstEvent<Rest...>::type, E>;
};

template <class Args>
struct ObserverEventOf;
template <class... A>
struct ObserverEventOf<std::tuple<A...>> {
    // Adds one for each Trigger: 0 marks an ordinary system, 1 an observer, and more than one is
    // refused by the assertions in add_observer and observe.
    static constexpr int count = (0 + ... + (std::is_void_v<typename TriggerEvent<std::remove_cvref_t<A>>::type> ? 0 : 1));
    using Event = typename FirstEvent<A...>::type;
};

template <class F>
constexpr int trigger_count() {
    return ObserverEventOf<typename CallableTraits<std::decay_t<F>>::Args>::count;
}

}  // namespace detail

inline EntityCommands& EntityCommands::insert_child(std::size_t index, Entity child) {
    queue_->push([e = e_, index, child](World& w) {
        // Whether the child is accepted is known only when the command runs, long after the caller
        // has moved on, so a refusal can only be logged.
        if (!w.insert_child(e, index, child)) log::warn("engine", "entity {} cannot be a child of {}", child, e);
    });
    return *this;
}

inline EntityCommands& EntityCommands::reorder_children(std::vector<Entity> order) {
    // The list is moved into the command, so it does not depend on the caller's vector.
    queue_->push([e = e_, list = std::move(order)](World& w) {
        if (auto done = w.reorder_children(e, list); !done) log::warn("engine", "{}", done.error());
    });
    return *this;
}

template <class F>
void World::add_observer(F observer) {
    using Args = typename detail::CallableTraits<std::decay_t<F>>::Args;
    // The event type decides the key the observer is stored under, so there must be one and only
    // one.
    static_assert(detail::trigger_count<F>() == 1, "an observer takes exactly one Trigger<E> parameter");
    static_assert(!detail::SystemTypeOf<std::decay_t<F>, Args>::takes_world,
                  "an observer cannot take World&; use Commands");
    using E = typename detail::ObserverEventOf<Args>::Event;
    auto system = detail::make_system(std::move(observer));
    // Comes before the registration, which takes ownership of the system; its states have to exist
    // before the first event runs it.
    system->init(*this);
    add_global_observer(observer_key<E>(), std::move(system));
}

// Like add_observer, but the observer is stored for one entity. EntityCommands::observe defers to
// this.
template <class F>
void World::observe(Entity e, F observer) {
    using Args = typename detail::CallableTraits<std::decay_t<F>>::Args;
    static_assert(detail::trigger_count<F>() == 1, "an observer takes exactly one Trigger<E> parameter");
    static_assert(!detail::SystemTypeOf<std::decay_t<F>, Args>::takes_world,
                  "an observer cannot take World&; use Commands");
    using E = typename detail::ObserverEventOf<Args>::Event;
    auto system = detail::make_system(std::move(observer));
    system->init(*this);
    // The same kind of key as for a global observer, with the entity beside it.
    add_entity_observer(e, observer_key<E>(), std::move(system));
}

}  // namespace engine
