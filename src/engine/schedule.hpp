// Arranging systems in a schedule: groups, chains, sets, order constraints and run conditions.
//
//   app.add_systems(Schedule::Update, systems(a, b, c).chain().in_set(NpcTalk{}));
//   app.add_systems(Schedule::Update, systems(d, e).after(NpcTalk{}).run_if(resource_exists<Map>));
//   app.configure_sets(Schedule::PostUpdate, sets(Phase::Bodies, Phase::Camera, Phase::Overlays).chain());
//
// A set is named by an enum value or an empty struct; a system registered from a plain function
// is also a set of its own, so `after(&other_system)` works. Systems not ordered against each
// other run in registration order. Ordering against a set with no systems in that schedule is
// reported as an error when the schedule is built. A run condition is a system returning bool; all conditions
// of a system are evaluated every time its schedule runs, and a false one skips the system for
// that run. A group's or a set's conditions are evaluated once per run of the schedule, when its
// first member is reached.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"

namespace engine {

struct SetId {
    std::uint32_t type = 0;
    std::uint64_t value = 0;
    // For messages only: the type's name, and whether `value` (an enumerator) follows it.
    std::string_view type_name;
    bool enumerated = false;
    bool operator==(const SetId& o) const { return type == o.type && value == o.value; }
    std::string name() const;
};

namespace detail {
struct FunctionSetTag {};
struct AnonymousSetTag {};
struct SetIdHash {
    std::size_t operator()(const SetId& s) const noexcept {
        return std::hash<std::uint64_t>{}(s.value * 0x9E3779B97F4A7C15ull ^ s.type);
    }
};
}  // namespace detail

template <class S>
SetId set_id(S s) {
    if constexpr (std::is_pointer_v<S> && std::is_function_v<std::remove_pointer_t<S>>) {
        return SetId{type_key<detail::FunctionSetTag>(), reinterpret_cast<std::uintptr_t>(s), type_name<S>(), false};
    } else if constexpr (std::is_enum_v<S>) {
        return SetId{type_key<S>(), static_cast<std::uint64_t>(s), type_name<S>(), true};
    } else {
        static_assert(std::is_empty_v<S>, "a system set is an enum value, an empty struct or a system function");
        return SetId{type_key<S>(), 0, type_name<S>(), false};
    }
}

// A run condition: a system with any parameters that returns bool.
class Condition {
public:
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, Condition> && detail::SystemFunction<F>)
    Condition(F f) : system_(detail::make_system(std::move(f))) {
        using R = typename detail::CallableTraits<std::decay_t<F>>::Ret;
        static_assert(std::is_same_v<R, bool>, "a run condition returns bool");
    }
    explicit Condition(std::unique_ptr<System> system) : system_(std::move(system)) {}
    std::unique_ptr<System> take() && { return std::move(system_); }

private:
    std::unique_ptr<System> system_;
};

Condition not_(Condition condition);

// Conditions most systems need.
template <class T>
bool resource_exists(OptRes<T> r) {
    return static_cast<bool>(r);
}
template <class T>
bool resource_added(OptRes<T> r) {
    return r && r.is_added();
}
// Added or changed since the condition was last evaluated.
template <class T>
bool resource_changed(Res<T> r) {
    return r.is_changed();
}
template <class T>
bool resource_exists_and_changed(OptRes<T> r) {
    return r && r.is_changed();
}
template <class C>
bool any_with_component(Query<With<C>> q) {
    return !q.empty();
}
// True when a message of this type was written since the condition was last evaluated.
template <class T>
bool on_message(MessageReader<T> r) {
    bool any = !r.empty();
    r.clear();
    return any;
}
// For systems whose side effects must not repeat while a rollback replays ticks.
inline bool in_rollback(Res<FixedTime> fixed) { return fixed->rollback; }
inline bool not_in_rollback(Res<FixedTime> fixed) { return !fixed->rollback; }
inline bool run_once(Local<bool> done) {
    if (*done) return false;
    *done = true;
    return true;
}

class SystemConfigs {
public:
    template <class F>
        requires(detail::SystemFunction<F> && !std::is_same_v<std::decay_t<F>, SystemConfigs>)
    SystemConfigs(F f) {
        using D = std::decay_t<F>;
        using Args = typename detail::CallableTraits<D>::Args;
        static_assert(detail::ObserverEventOf<Args>::count == 0, "a system with a Trigger is an observer");
        if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
            function_set_ = set_id(static_cast<D>(f));
        }
        system_ = detail::make_system(std::move(f));
    }
    explicit SystemConfigs(std::vector<SystemConfigs> children) : children_(std::move(children)) {}

    // Each member runs after the one before it.
    SystemConfigs&& chain() && {
        chained_ = true;
        return std::move(*this);
    }
    template <class S>
    SystemConfigs&& in_set(S set) && {
        sets_.push_back(set_id(set));
        return std::move(*this);
    }
    template <class S>
    SystemConfigs&& before(S set) && {
        before_.push_back(set_id(set));
        return std::move(*this);
    }
    template <class S>
    SystemConfigs&& after(S set) && {
        after_.push_back(set_id(set));
        return std::move(*this);
    }
    SystemConfigs&& run_if(Condition condition) && {
        conditions_.push_back(std::move(condition));
        return std::move(*this);
    }
    // A name for messages (a cycle, a missing resource); a lambda's own is its type's name.
    // Names a single system, or the one member of a group.
    SystemConfigs&& named(std::string name) && {
        if (system_)
            system_->set_name(std::move(name));
        else if (children_.size() == 1)
            std::move(children_[0]).named(std::move(name));
        return std::move(*this);
    }

private:
    friend class detail::Schedules;
    std::unique_ptr<System> system_;
    std::optional<SetId> function_set_;
    std::vector<SystemConfigs> children_;
    bool chained_ = false;
    std::vector<SetId> sets_;
    std::vector<SetId> before_;
    std::vector<SetId> after_;
    std::vector<Condition> conditions_;
};

// A group of systems (or nested groups) configured together.
template <class... S>
SystemConfigs systems(S&&... members) {
    std::vector<SystemConfigs> list;
    list.reserve(sizeof...(S));
    (list.emplace_back(std::forward<S>(members)), ...);
    return SystemConfigs(std::move(list));
}

class SetConfigs {
public:
    explicit SetConfigs(std::vector<SetId> sets) : sets_(std::move(sets)) {}
    SetConfigs&& chain() && {
        chained_ = true;
        return std::move(*this);
    }
    template <class S>
    SetConfigs&& in_set(S parent) && {
        parents_.push_back(set_id(parent));
        return std::move(*this);
    }
    template <class S>
    SetConfigs&& before(S set) && {
        before_.push_back(set_id(set));
        return std::move(*this);
    }
    template <class S>
    SetConfigs&& after(S set) && {
        after_.push_back(set_id(set));
        return std::move(*this);
    }
    SetConfigs&& run_if(Condition condition) && {
        conditions_.push_back(std::move(condition));
        return std::move(*this);
    }

private:
    friend class detail::Schedules;
    std::vector<SetId> sets_;
    bool chained_ = false;
    std::vector<SetId> parents_;
    std::vector<SetId> before_;
    std::vector<SetId> after_;
    std::vector<Condition> conditions_;
};

template <class... S>
SetConfigs sets(S... s) {
    return SetConfigs(std::vector<SetId>{set_id(s)...});
}

namespace detail {

class Schedules {
public:
    void add_systems(Schedule s, SystemConfigs configs, World& world);
    void configure_sets(Schedule s, SetConfigs configs, World& world);
    void run(Schedule s, World& world);
    // The systems of a schedule in the order they run; for tests and diagnostics.
    std::vector<std::string> order(Schedule s);

private:
    friend class engine::World;
    struct Node {
        std::unique_ptr<System> system;
        std::vector<SetId> sets;
        std::vector<std::unique_ptr<System>> conditions;
        std::vector<std::uint32_t> condition_sets;  // indices into Graph::condition_sets
    };
    struct SetNode {
        std::vector<SetId> parents;
        std::vector<std::unique_ptr<System>> conditions;
    };
    struct Target {
        bool is_set = false;
        std::uint32_t node = 0;
        SetId set;
    };
    struct Edge {
        Target first;
        Target then;
    };
    struct Graph {
        std::vector<Node> nodes;
        std::unordered_map<SetId, SetNode, SetIdHash> sets;
        std::vector<Edge> edges;
        std::vector<std::uint32_t> order;
        std::vector<SetNode*> condition_sets;
        bool dirty = false;
        bool running = false;
    };
    struct Inherited {
        std::vector<SetId> sets;
        std::vector<SetId> before;
        std::vector<SetId> after;
    };

    std::vector<std::uint32_t> add(Graph& g, SystemConfigs& c, const Inherited& inherited, World& world);
    void build(Graph& g, Schedule s);
    Graph& graph(Schedule s) { return graphs_[static_cast<std::size_t>(s)]; }
    // The set holding a group's run conditions.
    SetId anonymous_set() { return SetId{type_key<AnonymousSetTag>(), next_anonymous_++, "conditions of a group", false}; }

    std::array<Graph, kScheduleCount> graphs_;
    std::uint64_t next_anonymous_ = 0;
};

}  // namespace detail

}  // namespace engine
