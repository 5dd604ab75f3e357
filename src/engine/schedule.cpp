/*
 * Turns system and set configurations into one flat graph per schedule, derives a run order from
 * it and runs the systems one after another. Registration flattens nested groups into nodes, sets
 * and edges and marks the graph dirty. The order is worked out at the next run, or when it is
 * asked for, so sets may be configured before or after the systems in them. World gives each run a
 * command queue of its own and a flag that forbids changes to a running graph. A fixed tick runs
 * five schedules this way, with Time swapped for the fixed clock.
 */
#include "engine/schedule.hpp"

#include <algorithm>
#include <functional>
#include <queue>

#include "engine/time.hpp"

namespace engine {

namespace {

// Negates a condition. An inner system that was skipped for want of a parameter counts as false,
// so its negation is true.
class NotSystem final : public System {
public:
    explicit NotSystem(std::unique_ptr<System> inner) : inner_(std::move(inner)) { name_ = "not " + inner_->name(); }
    void init(World& world) override { inner_->init(world); }
    std::optional<bool> run(World& world, detail::RunContext& ctx) override {
        return !inner_->run(world, ctx).value_or(false);
    }

private:
    std::unique_ptr<System> inner_;
};

// Runs a condition with a context of its own, apart from the one the systems share. A condition
// that could not run, such as one whose Single has no match, counts as false.
bool evaluate(System& condition, World& world) {
    detail::RunContext ctx;
    return condition.run(world, ctx).value_or(false);
}

}  // namespace

// The number follows only for enum sets, as in Phase(2); empty structs and functions give their
// type name alone.
std::string SetId::name() const {
    if (enumerated) return log::format("{}({})", type_name, value);
    return std::string(type_name);
}

Condition not_(Condition condition) { return Condition(std::make_unique<NotSystem>(std::move(condition).take())); }

namespace detail {

// Refused during a run because a new node can move the node vector while run() holds a reference
// into it.
void Schedules::add_systems(Schedule s, SystemConfigs configs, World& world) {
    Graph& g = graph(s);
    if (g.running) fatal(log::format("systems added to {} while it runs", schedule_name(s)));
    add(g, configs, Inherited{}, world);
    g.dirty = true;
}

// Flattens a configuration depth first and returns the indices of the systems it added, which the
// caller needs for chaining. Sets and order constraints are copied down to each system, so a
// group's after(X) becomes one edge from X to each system in the group.
std::vector<std::uint32_t> Schedules::add(Graph& g, SystemConfigs& c, const Inherited& inherited, World& world) {
    Inherited mine = inherited;
    mine.sets.insert(mine.sets.end(), c.sets_.begin(), c.sets_.end());
    mine.before.insert(mine.before.end(), c.before_.begin(), c.before_.end());
    mine.after.insert(mine.after.end(), c.after_.begin(), c.after_.end());

    if (c.system_) {
        // The index is also the registration order, by which build() breaks ties. Edges refer to
        // it, so nodes are only ever appended.
        auto index = static_cast<std::uint32_t>(g.nodes.size());
        Node node;
        node.system = std::move(c.system_);
        node.system->init(world);
        node.sets = mine.sets;
        // Only this system joins its function's set, which is how after(&f) finds it.
        if (c.function_set_) node.sets.push_back(*c.function_set_);
        for (Condition& condition : c.conditions_) {
            node.conditions.push_back(std::move(condition).take());
            node.conditions.back()->init(world);
        }
        g.nodes.push_back(std::move(node));
        for (const SetId& set : mine.before) g.edges.push_back({{false, index, {}}, {true, 0, set}});
        for (const SetId& set : mine.after) g.edges.push_back({{true, 0, set}, {false, index, {}}});
        return {index};
    }

    // A group's conditions belong to a set of its own, so they are evaluated once for all.
    if (!c.conditions_.empty()) {
        SetId anonymous = anonymous_set();
        SetNode& set = g.sets[anonymous];
        for (Condition& condition : c.conditions_) {
            set.conditions.push_back(std::move(condition).take());
            set.conditions.back()->init(world);
        }
        // Must come before the children are visited, since they take their sets from this copy.
        mine.sets.push_back(anonymous);
    }
    std::vector<std::uint32_t> all;
    std::vector<std::uint32_t> previous;
    for (SystemConfigs& child : c.children_) {
        std::vector<std::uint32_t> members = add(g, child, mine, world);
        if (c.chained_) {
            // Each system of one member goes before each system of the next: a chain of a, (b, c),
            // d gives a-b, a-c, b-d and c-d, and leaves b and c unordered between themselves.
            for (std::uint32_t a : previous) {
                for (std::uint32_t b : members) g.edges.push_back({{false, a, {}}, {false, b, {}}});
            }
            // An empty member keeps the chain going across it.
            if (!members.empty()) previous = members;
        }
        all.insert(all.end(), members.begin(), members.end());
    }
    return all;
}

// Adds to what earlier calls gave the same sets; nothing is replaced.
void Schedules::configure_sets(Schedule s, SetConfigs configs, World& world) {
    Graph& g = graph(s);
    if (g.running) fatal(log::format("sets configured in {} while it runs", schedule_name(s)));
    for (const SetId& id : configs.sets_) {
        SetNode& set = g.sets[id];
        set.parents.insert(set.parents.end(), configs.parents_.begin(), configs.parents_.end());
        for (const SetId& other : configs.before_) g.edges.push_back({{true, 0, id}, {true, 0, other}});
        for (const SetId& other : configs.after_) g.edges.push_back({{true, 0, other}, {true, 0, id}});
    }
    if (configs.chained_) {
        // Links neighbours only; the first of three sets comes before the third through the
        // systems of the second.
        for (std::size_t i = 1; i < configs.sets_.size(); ++i)
            g.edges.push_back({{true, 0, configs.sets_[i - 1]}, {true, 0, configs.sets_[i]}});
    }
    if (!configs.conditions_.empty()) {
        // A single set carries the conditions itself. Several sets get a common parent to hold
        // them, so that one evaluation serves them all.
        SetId holder = configs.sets_.size() == 1 ? configs.sets_[0] : anonymous_set();
        SetNode& set = g.sets[holder];
        for (Condition& condition : configs.conditions_) {
            set.conditions.push_back(std::move(condition).take());
            set.conditions.back()->init(world);
        }
        if (configs.sets_.size() > 1) {
            for (const SetId& id : configs.sets_) g.sets[id].parents.push_back(holder);
        }
    }
    g.dirty = true;
}

void Schedules::build(Graph& g, Schedule s) {
    const std::size_t n = g.nodes.size();
    // Every set a system belongs to, directly or through nested sets.
    std::unordered_map<SetId, std::vector<std::uint32_t>, SetIdHash> members;
    std::unordered_map<SetId, std::uint32_t, SetIdHash> condition_index;
    // Holds pointers into g.sets. They survive later insertions, because unordered_map does not
    // move its elements.
    g.condition_sets.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        Node& node = g.nodes[i];
        node.condition_sets.clear();
        std::vector<SetId> closure = node.sets;
        // An index loop, since the closure grows while it is walked. The duplicate check also ends
        // the walk when sets are nested in a circle.
        for (std::size_t k = 0; k < closure.size(); ++k) {
            auto it = g.sets.find(closure[k]);
            if (it == g.sets.end()) continue;
            for (const SetId& parent : it->second.parents) {
                if (std::find(closure.begin(), closure.end(), parent) == closure.end()) closure.push_back(parent);
            }
        }
        for (const SetId& set : closure) {
            members[set].push_back(i);
            auto it = g.sets.find(set);
            if (it == g.sets.end() || it->second.conditions.empty()) continue;
            // Sets with conditions are numbered as they are first met; a later system in the same
            // set reuses the number, and with it the result cached in run().
            auto [slot, fresh] = condition_index.emplace(set, static_cast<std::uint32_t>(g.condition_sets.size()));
            if (fresh) g.condition_sets.push_back(&it->second);
            node.condition_sets.push_back(slot->second);
        }
    }

    std::vector<std::vector<std::uint32_t>> next(n);
    // Counts incoming edges, repeated ones too. `next` holds the same repeats, so the counts still
    // come down to zero.
    std::vector<std::uint32_t> blockers(n, 0);
    static const std::vector<std::uint32_t> kNoMembers;
    auto expand = [&members](const Target& t, std::vector<std::uint32_t>& one) -> const std::vector<std::uint32_t>& {
        if (!t.is_set) {
            one.assign(1, t.node);
            return one;
        }
        auto it = members.find(t.set);
        return it == members.end() ? kNoMembers : it->second;
    };
    // An order against a set without members would constrain nothing: most likely a set of a
    // plugin that was not added or a system registered in another schedule.
    auto describe = [&g](const Target& t) {
        return t.is_set ? "set " + t.set.name() : "system " + g.nodes[t.node].system->name();
    };
    auto report_empty = [&](const Target& t, const char* relation, const Target& empty) {
        log::error("engine", "in {}, {} is ordered {} set {}, which has no systems there", schedule_name(s),
                   describe(t), relation, empty.set.name());
    };
    // Two buffers, because both ends of an edge may be single systems and the two references from
    // expand() are in use together.
    std::vector<std::uint32_t> one_a;
    std::vector<std::uint32_t> one_b;
    for (const Edge& edge : g.edges) {
        const auto& first = expand(edge.first, one_a);
        const auto& then = expand(edge.then, one_b);
        if (first.empty()) report_empty(edge.then, "after", edge.first);
        if (then.empty()) report_empty(edge.first, "before", edge.then);
        for (std::uint32_t a : first) {
            for (std::uint32_t b : then) {
                // A system ordered against a set it belongs to would otherwise wait for itself and
                // be taken for a cycle.
                if (a == b) continue;
                next[a].push_back(b);
                ++blockers[b];
            }
        }
    }

    // Kahn's algorithm, always taking the earliest registered system that is free to run.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready;
    // With systems 0, 1 and 2 and the one edge 2 before 0, the queue starts with 1 and 2; 1 is
    // taken, then 2, which frees 0, so the order is 1, 2, 0.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (blockers[i] == 0) ready.push(i);
    }
    g.order.clear();
    while (!ready.empty()) {
        std::uint32_t i = ready.top();
        ready.pop();
        g.order.push_back(i);
        for (std::uint32_t b : next[i]) {
            if (--blockers[b] == 0) ready.push(b);
        }
    }
    // What is left is in a cycle or waits on one: with a-b, b-a and b-c, the message names c as
    // well.
    if (g.order.size() != n) {
        std::string names;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (blockers[i] == 0) continue;
            if (!names.empty()) names += ", ";
            names += g.nodes[i].system->name();
        }
        fatal(log::format("the order of systems in {} has a cycle among: {}", schedule_name(s), names));
    }
    g.dirty = false;
}

void Schedules::run(Schedule s, World& world) {
    Graph& g = graph(s);
    if (g.dirty) build(g, s);
    // -1: not evaluated in this run yet
    std::vector<signed char> set_result(g.condition_sets.size(), -1);
    detail::RunContext ctx;
    for (std::uint32_t i : g.order) {
        Node& node = g.nodes[i];
        bool ok = true;
        for (std::uint32_t k : node.condition_sets) {
            if (set_result[k] < 0) {
                bool all = true;
                // The call stands before && so that each condition runs even after a false one.
                // Conditions keep their own ticks and cursors; one passed over would report old
                // changes later.
                for (auto& condition : g.condition_sets[k]->conditions) all = evaluate(*condition, world) && all;
                set_result[k] = all ? 1 : 0;
            }
            ok = ok && set_result[k] == 1;
        }
        for (auto& condition : node.conditions) ok = evaluate(*condition, world) && ok;
        // A system held back keeps its old last-run tick, so its next run still sees the changes
        // made meanwhile.
        if (ok) node.system->run(world, ctx);
    }
}

// Builds when needed, so a cycle is fatal here too.
std::vector<std::string> Schedules::order(Schedule s) {
    Graph& g = graph(s);
    if (g.dirty) build(g, s);
    std::vector<std::string> names;
    for (std::uint32_t i : g.order) names.push_back(g.nodes[i].system->name());
    return names;
}

}  // namespace detail

// Runs a schedule, then its deferred commands. A system may run a different schedule from inside;
// the queues form a stack, and each is applied at the end of its own run.
void World::run_schedule(Schedule s) {
    auto& g = schedules_->graph(s);
    if (g.running) fatal(log::format("schedule {} was run while it was running", schedule_name(s)));
    queues_.push_back(std::make_unique<detail::CommandQueue>());
    g.running = true;
    schedules_->run(s, *this);
    // Cleared before the commands are applied, so that a command may add systems to this schedule
    // or run it again.
    g.running = false;
    queues_.back()->apply(*this);
    queues_.pop_back();
}

void World::run_fixed_tick() {
    const FixedTime* fixed = get_resource<FixedTime>();
    Time* time = get_resource_mut<Time>();
    if (!fixed || !time) fatal("a fixed tick needs the Time and FixedTime resources");
    // The frame's clock is kept by value, to be put back after the tick.
    Time frame = *time;
    *time = Time{fixed->timestep, fixed->elapsed};
    // Each schedule applies its commands before the next one starts.
    for (Schedule s : {Schedule::FixedFirst, Schedule::FixedPreUpdate, Schedule::FixedUpdate,
                       Schedule::FixedPostUpdate, Schedule::FixedLast})
        run_schedule(s);
    // Looked up again, because a system or command may have removed or replaced the resource.
    if (Time* after = get_resource_mut<Time>()) *after = frame;
}

// Runs a past tick again under its own number and clock. Only the clock is rewound here, no other
// state.
base::Status World::replay_fixed_tick(std::uint64_t tick) {
    FixedTime* fixed = get_resource_mut<FixedTime>();
    if (!fixed) fatal("a fixed tick needs the Time and FixedTime resources");
    if (tick == 0 || tick > fixed->tick)
        return base::error(log::format("tick {} cannot be replayed: the last tick run is {}", tick, fixed->tick));
    const FixedTime saved = *fixed;
    // The check above keeps the difference from going below zero. With 10 as the last tick,
    // replaying 7 takes three time steps off elapsed.
    fixed->elapsed -= fixed->timestep * static_cast<Duration::rep>(saved.tick - tick);
    fixed->tick = tick;
    // Makes not_in_rollback false for the systems of this tick.
    fixed->rollback = true;
    run_fixed_tick();
    if (FixedTime* after = get_resource_mut<FixedTime>()) {
        // Puts back the three fields set above; a new timestep written during the tick stays.
        after->elapsed = saved.elapsed;
        after->tick = saved.tick;
        after->rollback = saved.rollback;
    }
    return {};
}

}  // namespace engine
