// The world: entities, their components, resources, messages, observers and the schedules.
// Single-threaded. Structural changes made while a schedule runs go through Commands and take
// effect when the schedule ends; direct calls act at once (tests, exclusive systems).
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "engine/change.hpp"
#include "engine/entity.hpp"
#include "engine/log.hpp"
#include "engine/message.hpp"
#include "engine/storage.hpp"

namespace engine {

class World;
template <class... Ts>
class Query;

using ComponentId = std::uint32_t;

// The schedules, in the order a frame runs them. The three start-up schedules run once, before
// the first frame. The five fixed ones form one fixed tick, run as many times per frame as the
// fixed clock is due (none, one or several) between Update and PostUpdate, so a tick takes in
// the input handled in Update of the same frame. Gui is the slot of the immediate-mode windows.
enum class Schedule : std::uint8_t {
    PreStartup,
    Startup,
    PostStartup,
    First,
    PreUpdate,
    Update,
    FixedFirst,
    FixedPreUpdate,
    FixedUpdate,
    FixedPostUpdate,
    FixedLast,
    PostUpdate,
    Gui,
    Last,
};
inline constexpr std::size_t kScheduleCount = 14;
const char* schedule_name(Schedule s);

// Hierarchy. Insert ChildOf on a child (or call add_child, insert_child); the parent's Children
// list follows by itself, in the order children arrived unless insert_child or reorder_children
// placed them. Despawning an entity despawns its descendants.
struct ChildOf {
    Entity parent;
    bool operator==(const ChildOf&) const = default;
};
// Read-only: only the world writes it, so it always matches the children's ChildOf.
class Children {
public:
    std::span<const Entity> entities() const { return list_; }
    bool operator==(const Children&) const = default;

private:
    friend class World;
    explicit Children(std::vector<Entity> list) : list_(std::move(list)) {}
    std::vector<Entity> list_;
};

// Lifecycle events for observers: Trigger<OnAdd<C>> runs when an entity gains C, OnInsert<C>
// on every insertion (also replacing a value), OnRemove<C> before C leaves (also on despawn),
// while the value can still be read.
template <class C>
struct OnAdd {};
template <class C>
struct OnInsert {};
template <class C>
struct OnRemove {};

// Internal hooks a component type may carry; they run before its observers.
struct ComponentHooks {
    void (*on_add)(World&, Entity) = nullptr;
    void (*on_insert)(World&, Entity) = nullptr;
    void (*on_replace)(World&, Entity) = nullptr;  // before a value is overwritten or removed
    void (*on_remove)(World&, Entity) = nullptr;
};

namespace detail {

enum class Lifecycle : std::uint8_t { Add, Insert, Remove };

struct TriggerContext {
    void* event = nullptr;  // the event, or the component value of a lifecycle event
    Entity target;
    Entity original;
    bool propagate = true;
};

struct RunContext {
    TriggerContext* trigger = nullptr;
};

class Command {
public:
    virtual ~Command() = default;
    virtual void apply(World& world) = 0;
};

template <class F>
class FnCommand final : public Command {
public:
    explicit FnCommand(F f) : f_(std::move(f)) {}
    void apply(World& world) override { f_(world); }

private:
    F f_;
};

class CommandQueue {
public:
    template <class F>
    void push(F f) {
        commands_.push_back(std::make_unique<FnCommand<F>>(std::move(f)));
    }
    bool empty() const { return commands_.empty(); }
    // Applies in order, including commands queued by the ones applied (through observers).
    void apply(World& world);

private:
    std::vector<std::unique_ptr<Command>> commands_;
};

struct ResourceSlot {
    virtual ~ResourceSlot() = default;
    Tick added = 0;
    Tick changed = 0;
};

template <class T>
struct ResourceBox final : ResourceSlot {
    template <class... A>
    explicit ResourceBox(A&&... args) : value(std::forward<A>(args)...) {}
    T value;
};

class Schedules;
class EntityObservers;

template <class E>
struct LifecycleOf {
    static constexpr bool is_lifecycle = false;
};
template <class C>
struct LifecycleOf<OnAdd<C>> {
    static constexpr bool is_lifecycle = true;
    static constexpr Lifecycle kind = Lifecycle::Add;
    using Component = C;
};
template <class C>
struct LifecycleOf<OnInsert<C>> {
    static constexpr bool is_lifecycle = true;
    static constexpr Lifecycle kind = Lifecycle::Insert;
    using Component = C;
};
template <class C>
struct LifecycleOf<OnRemove<C>> {
    static constexpr bool is_lifecycle = true;
    static constexpr Lifecycle kind = Lifecycle::Remove;
    using Component = C;
};

// Events whose type declares `static constexpr bool bubbles = true;` travel from the target
// up through its ancestors after the target's observers ran.
template <class E>
constexpr bool bubbles() {
    if constexpr (requires { E::bubbles; })
        return E::bubbles;
    else
        return false;
}

}  // namespace detail

// Something the engine runs against a world: a system, a run condition or an observer.
class System {
public:
    virtual ~System() = default;
    // Resolves what the parameters need (component storages, message queues) once.
    virtual void init(World& world) = 0;
    // Runs once. Empty when a parameter could not be had (an exactly-one query without
    // exactly one match): the system was skipped and its last run stays where it was.
    // Otherwise the result of a run condition, or true.
    virtual std::optional<bool> run(World& world, detail::RunContext& ctx) = 0;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    Tick last_run() const { return last_run_; }

protected:
    std::string name_;
    Tick last_run_ = 0;
};

namespace detail {

// What the type-erased entry points can do with a value of one component type. A null entry
// means the type cannot: it is not copyable, not copy-assignable or has no operator==.
struct ValueOps {
    void (*destroy)(void*) = nullptr;
    void* (*clone)(const void*) = nullptr;
    void (*assign)(void* to, const void* from) = nullptr;
    bool (*equal)(const void*, const void*) = nullptr;
};

template <class C>
constexpr ValueOps value_ops() {
    ValueOps ops;
    ops.destroy = [](void* p) { delete static_cast<C*>(p); };
    if constexpr (std::is_copy_constructible_v<C>)
        ops.clone = [](const void* p) -> void* { return new C(*static_cast<const C*>(p)); };
    if constexpr (std::is_copy_assignable_v<C>)
        ops.assign = [](void* to, const void* from) { *static_cast<C*>(to) = *static_cast<const C*>(from); };
    if constexpr (std::equality_comparable<C>)
        ops.equal = [](const void* a, const void* b) { return *static_cast<const C*>(a) == *static_cast<const C*>(b); };
    return ops;
}
template <class C>
inline constexpr ValueOps kValueOps = value_ops<C>();

}  // namespace detail

// An owned component value of a type known only by its id. Copies and comparisons go through
// the World (clone_box, equal_boxes), which knows whether the type allows them.
class ComponentBox {
public:
    ComponentBox() = default;
    template <class C>
    static ComponentBox make(ComponentId id, C value) {
        ComponentBox b;
        b.id_ = id;
        b.ptr_ = new C(std::move(value));
        b.ops_ = &detail::kValueOps<C>;
        return b;
    }
    ComponentBox(ComponentBox&& o) noexcept : id_(o.id_), ptr_(std::exchange(o.ptr_, nullptr)), ops_(o.ops_) {}
    ComponentBox& operator=(ComponentBox&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = o.id_;
            ptr_ = std::exchange(o.ptr_, nullptr);
            ops_ = o.ops_;
        }
        return *this;
    }
    ComponentBox(const ComponentBox&) = delete;
    ComponentBox& operator=(const ComponentBox&) = delete;
    ~ComponentBox() { reset(); }

    ComponentId id() const { return id_; }
    void* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    friend class World;
    void reset() {
        if (ptr_) ops_->destroy(ptr_);
        ptr_ = nullptr;
    }
    ComponentId id_ = 0;
    void* ptr_ = nullptr;
    const detail::ValueOps* ops_ = nullptr;
};

template <class C>
using Encoder = std::function<void(const C&, std::vector<std::uint8_t>&)>;
template <class C>
using Decoder = std::function<base::Result<C>(std::span<const std::uint8_t>)>;

// One registered component type.
struct ComponentInfo {
    ComponentId id = 0;
    // The compiler's name of the type ("game::Hp"), which differs between compilers, or the
    // name it was registered under (register_component), which anything on the wire uses.
    std::string name;
    bool named = false;  // `name` was given at registration
    std::size_t size = 0;
    bool is_marker = false;  // an empty type: only its presence means anything
    const detail::ValueOps* ops = nullptr;
    std::unique_ptr<detail::StorageBase> storage;
    ComponentHooks hooks;
    std::function<void(const void*, std::vector<std::uint8_t>&)> encode;
    std::function<base::Result<ComponentBox>(std::span<const std::uint8_t>)> decode;
    std::array<std::vector<std::unique_ptr<System>>, 3> observers;  // by detail::Lifecycle

    bool reacts() const {
        return hooks.on_add || hooks.on_insert || hooks.on_replace || hooks.on_remove || !observers[0].empty() ||
               !observers[1].empty() || !observers[2].empty();
    }
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities
    Entity spawn();
    template <class... C>
    Entity spawn(C&&... components);
    // Despawns the entity and its descendants; false when it was not alive.
    bool despawn(Entity e);
    bool alive(Entity e) const {
        return e.index() < slots_.size() && slots_[e.index()].alive && slots_[e.index()].generation == e.generation();
    }
    std::size_t entity_count() const { return alive_count_; }

    // ---- components (typed)
    // Adds or replaces; observers run after all values are in place. False when not alive.
    template <class... C>
    bool insert(Entity e, C&&... components);
    // Removes those of the listed components the entity has. False when not alive.
    template <class... C>
    bool remove(Entity e);
    template <class C>
    bool has(Entity e) const;
    template <class C>
    const C* get(Entity e) const;
    // Empty when absent; writing through it marks the component changed.
    template <class C>
    Mut<C> get_mut(Entity e);
    // A query seeing every component as added and changed; for tests and exclusive systems.
    template <class... Ts>
    Query<Ts...> query();

    // ---- hierarchy
    void add_child(Entity parent, Entity child) { insert(child, ChildOf{parent}); }
    Entity parent(Entity e) const;
    std::span<const Entity> children(Entity e) const;
    // Makes `child` the child of `parent` at `index` (past the end: last), moving it there when
    // it is a child already. False, changing nothing, when either is not alive or the link
    // would make a loop.
    bool insert_child(Entity parent, std::size_t index, Entity child);
    // Puts the children in the given order, which must hold each of them once and nothing else.
    base::Status reorder_children(Entity parent, std::span<const Entity> order);

    // ---- resources: one value per type
    template <class T>
    T& insert_resource(T value);  // adds or replaces
    template <class T>
    T& init_resource();  // adds a default value unless one exists
    template <class T>
    bool remove_resource();
    template <class T>
    bool has_resource() const;
    template <class T>
    const T& resource() const;  // fatal when absent
    template <class T>
    T& resource_mut();  // fatal when absent; marks it changed
    template <class T>
    const T* get_resource() const;
    template <class T>
    T* get_resource_mut();  // marks it changed when present

    // ---- messages
    template <class T>
    Messages<T>& add_message();  // registers the type (idempotent)
    template <class T>
    void write_message(T message) {
        add_message<T>().write(std::move(message));
    }
    // Every registered queue drops its older buffer (App::update decides when).
    void update_messages();

    // ---- observers and events (defined in system.hpp)
    // An observer is a function whose parameters include one Trigger<E>.
    template <class F>
    void add_observer(F observer);
    // An observer that only runs for events targeting this entity; it goes with the entity.
    template <class F>
    void observe(Entity e, F observer);
    // Runs the observers of E: the global ones once, then the target's; a bubbling event goes
    // on to each ancestor's own observers until an observer stops it.
    template <class E>
    void trigger(E event, Entity target = Entity());

    // ---- runtime component registry
    // Entry points taking a ComponentId return an error for an id no type was registered under.
    template <class C>
    ComponentId component_id();  // registers on first use under the compiler's name
    // Registers C under a stable name (a protocol's full type name such as "shared::Position"),
    // or gives an already registered C that name. Fails when the name belongs to another type
    // or C already carries another given name; the same call again returns the same id.
    template <class C>
    base::Result<ComponentId> register_component(std::string_view name);
    std::size_t component_count() const { return components_.size(); }
    const ComponentInfo& component_info(ComponentId id) const { return *components_[id]; }  // id < count
    // A given name first, else the first type whose compiler name matches.
    std::optional<ComponentId> find_component(std::string_view name) const;
    std::vector<ComponentId> components_of(Entity e) const;
    bool has_by_id(Entity e, ComponentId id) const;
    const void* get_by_id(Entity e, ComponentId id) const;  // null when absent or unknown
    void* get_mut_by_id(Entity e, ComponentId id);  // marks it changed; null when absent or unknown
    template <class C>
    ComponentBox make_box(C value) {
        return ComponentBox::make(component_id<C>(), std::move(value));
    }
    // Adds or replaces each value (moved out of the boxes); observers run after all are in.
    // Fails, writing nothing, when the entity is not alive or a box is empty or of no known id.
    base::Status insert_boxes(Entity e, std::span<ComponentBox> values);
    base::Status insert_box(Entity e, ComponentBox value) { return insert_boxes(e, std::span<ComponentBox>(&value, 1)); }
    // Whether the entity had the component; fails for an unknown id.
    base::Result<bool> remove_by_id(Entity e, ComponentId id);

    // Copies, comparisons and restores of values whose type is known only by its id, for a
    // history of predicted values. Each fails for an unknown id or a type without the copy or
    // operator== it needs; clone_component also when the entity lacks the component.
    base::Result<ComponentBox> clone_component(Entity e, ComponentId id) const;
    base::Result<ComponentBox> clone_box(const ComponentBox& value) const;
    // Equal when both hold the same type and equal values; boxes of two types are unequal.
    base::Result<bool> equal_boxes(const ComponentBox& a, const ComponentBox& b) const;
    // False when the entity lacks the component.
    base::Result<bool> component_equals(Entity e, const ComponentBox& value) const;
    // Writes a copy of `value` into the entity. A component the entity has is overwritten in
    // place and marked changed: its hooks run, OnAdd/OnInsert observers do not (a restored value
    // is not a new arrival). A missing one is inserted as by insert_boxes, observers included.
    // Fails when the entity is not alive, the id is unknown or the type is not copyable.
    base::Status restore_component(Entity e, const ComponentBox& value);

    // Gives a type its wire form; the networking layer replicates through these.
    template <class C>
    void set_codec(Encoder<C> encode, Decoder<C> decode);
    // Appends the entity's value; fails for an unknown id, a missing component or no codec.
    base::Status encode(Entity e, ComponentId id, std::vector<std::uint8_t>& out) const;
    base::Result<ComponentBox> decode(ComponentId id, std::span<const std::uint8_t> bytes) const;
    // Fails for an unknown id.
    base::Status set_hooks(ComponentId id, ComponentHooks hooks);

    // ---- schedules
    void run_schedule(Schedule s);
    // One fixed tick (FixedFirst to FixedLast) with Time showing the fixed clock, which it does
    // not advance: the frame loop advances it first.
    void run_fixed_tick();
    // Runs the fixed schedules again as tick `tick` (1 to FixedTime::tick), with Time showing
    // that tick's clock and FixedTime::rollback set; FixedTime comes back afterwards. A rollback
    // restores the values of tick N, then replays N+1 up to the current tick in order. Call it
    // outside the fixed schedules (a fixed schedule cannot run inside itself: fatal). Fails
    // for a tick that has not run.
    base::Status replay_fixed_tick(std::uint64_t tick);
    detail::Schedules& schedules() { return *schedules_; }

    // ---- change ticks
    // The tick a write made now records: the running system's, else the next one.
    Tick change_tick() const { return running_tick_ ? running_tick_ : tick_; }
    struct SystemRun {
        Tick this_run;
        Tick outer;
    };
    SystemRun begin_system_run() {
        SystemRun r{tick_++, running_tick_};
        running_tick_ = r.this_run;
        return r;
    }
    void end_system_run(const SystemRun& r) { running_tick_ = r.outer; }

    // ---- commands
    // Where Commands queue now: the running schedule's queue, else the world's own, which is
    // applied when the direct call that filled it (through observers) returns.
    detail::CommandQueue& command_queue() { return *queues_.back(); }
    Entity reserve_entity() { return alloc_entity(); }

    // ---- internals used by queries and system parameters
    template <class C>
    detail::SparseSet<C>& storage() {
        return static_cast<detail::SparseSet<C>&>(*components_[component_id<C>()]->storage);
    }
    std::size_t entity_slots() const { return slots_.size(); }
    Entity entity_at_slot(std::uint32_t index) const {
        const Slot& s = slots_[index];
        return s.alive ? Entity(index, s.generation) : Entity();
    }
    template <class T>
    detail::ResourceBox<T>* resource_box() const {
        std::uint32_t key = type_key<T>();
        if (key >= resources_.size() || !resources_[key]) return nullptr;
        return static_cast<detail::ResourceBox<T>*>(resources_[key].get());
    }
    template <class E>
    std::uint64_t observer_key();
    void add_global_observer(std::uint64_t key, std::unique_ptr<System> observer);
    void add_entity_observer(Entity e, std::uint64_t key, std::unique_ptr<System> observer);

private:
    struct Slot {
        std::uint32_t generation = 0;
        bool alive = false;
        bool despawning = false;
    };
    // Counts nested direct calls; the world's own command queue is applied when it drops to 0.
    struct OpScope {
        explicit OpScope(World& w) : world(w) { ++world.op_depth_; }
        ~OpScope() {
            if (--world.op_depth_ == 0) world.flush_own_queue();
        }
        World& world;
    };

    Entity alloc_entity();
    ComponentId add_component_info(std::uint32_t key, std::string_view name, std::size_t size, bool marker,
                                   const detail::ValueOps* ops, std::unique_ptr<detail::StorageBase> storage);
    base::Status check_id(ComponentId id) const;
    base::Result<ComponentId> give_name(ComponentId id, std::string_view name);
    void set_bit(std::uint32_t index, ComponentId id) { bits_[index * words_ + (id >> 6)] |= std::uint64_t{1} << (id & 63); }
    void clear_bit(std::uint32_t index, ComponentId id) {
        bits_[index * words_ + (id >> 6)] &= ~(std::uint64_t{1} << (id & 63));
    }
    bool test_bit(std::uint32_t index, ComponentId id) const {
        return (bits_[index * words_ + (id >> 6)] >> (id & 63)) & 1u;
    }
    void after_insert(Entity e, const ComponentId* ids, const bool* added, std::size_t n);
    void remove_ids(Entity e, const ComponentId* ids, std::size_t n);
    void despawn_tree(Entity e);
    void fire(detail::Lifecycle kind, ComponentId id, Entity e);
    void dispatch_event(std::uint32_t type, detail::TriggerContext& ctx, bool bubbles);
    void run_entity_observers(Entity e, std::uint64_t key, detail::TriggerContext& ctx);
    void flush_own_queue();
    detail::ResourceSlot* resource_slot(std::uint32_t key) const {
        return key < resources_.size() ? resources_[key].get() : nullptr;
    }
    void set_resource_slot(std::uint32_t key, std::unique_ptr<detail::ResourceSlot> slot);
    [[noreturn]] void missing_resource(std::string_view name) const;

    template <class C, class V>
    bool write_component(Entity e, ComponentId id, V&& value);

    bool has_entity_observers(Entity e) const { return test_bit(e.index(), kEntityObserversId); }
    static void child_of_inserted(World& w, Entity child);
    static void child_of_replaced(World& w, Entity child);
    void relayout_bits(std::uint32_t words);

    friend class detail::Schedules;
    static constexpr ComponentId kChildrenId = 1;
    static constexpr ComponentId kEntityObserversId = 2;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_count_ = 0;
    std::vector<std::uint64_t> bits_;  // per entity slot, `words_` words of component bits
    std::uint32_t words_ = 1;

    std::vector<std::unique_ptr<ComponentInfo>> components_;
    std::vector<ComponentId> component_by_key_;  // type key -> id, or detail::kNone
    std::vector<std::unique_ptr<detail::ResourceSlot>> resources_;  // by type key
    std::vector<void (*)(World&)> message_updaters_;
    std::unordered_map<std::uint32_t, std::vector<std::unique_ptr<System>>> event_observers_;

    std::vector<std::unique_ptr<detail::CommandQueue>> queues_;
    int op_depth_ = 0;
    bool flushing_ = false;

    Tick tick_ = 1;
    Tick running_tick_ = 0;
    std::unique_ptr<detail::Schedules> schedules_;
};

// ---------------------------------------------------------------------------------------------

template <class C>
ComponentId World::component_id() {
    using D = std::remove_cvref_t<C>;
    std::uint32_t key = type_key<D>();
    if (key < component_by_key_.size() && component_by_key_[key] != detail::kNone) return component_by_key_[key];
    return add_component_info(key, type_name<D>(), sizeof(D), std::is_empty_v<D>, &detail::kValueOps<D>,
                              std::make_unique<detail::SparseSet<D>>());
}

template <class C>
base::Result<ComponentId> World::register_component(std::string_view name) {
    return give_name(component_id<C>(), name);
}

template <class C, class V>
bool World::write_component(Entity e, ComponentId id, V&& value) {
    ComponentInfo& info = *components_[id];
    auto& s = static_cast<detail::SparseSet<C>&>(*info.storage);
    std::uint32_t d = s.find(e.index());
    if (d != detail::kNone) {
        if (info.hooks.on_replace) {
            info.hooks.on_replace(*this, e);
            d = s.find(e.index());
        }
        s.at(d) = std::forward<V>(value);
        s.mark_changed(d, change_tick());
        return false;
    }
    s.push(e, std::forward<V>(value), change_tick());
    set_bit(e.index(), id);
    return true;
}

template <class... C>
bool World::insert(Entity e, C&&... components) {
    if (!alive(e)) {
        log::debug("engine", "insert on entity {}, which is not alive", e);
        return false;
    }
    OpScope scope(*this);
    constexpr std::size_t n = sizeof...(C);
    std::array<ComponentId, n> ids{component_id<C>()...};
    std::array<bool, n> added{};
    std::size_t i = 0;
    ((added[i] = write_component<std::remove_cvref_t<C>>(e, ids[i], std::forward<C>(components)), ++i), ...);
    bool reacts = false;
    for (ComponentId id : ids) reacts = reacts || components_[id]->reacts();
    if (reacts || has_entity_observers(e)) after_insert(e, ids.data(), added.data(), n);
    return true;
}

template <class... C>
Entity World::spawn(C&&... components) {
    Entity e = alloc_entity();
    if constexpr (sizeof...(C) > 0) insert(e, std::forward<C>(components)...);
    return e;
}

template <class... C>
bool World::remove(Entity e) {
    if (!alive(e)) return false;
    std::array<ComponentId, sizeof...(C)> ids{component_id<C>()...};
    remove_ids(e, ids.data(), ids.size());
    return true;
}

template <class C>
bool World::has(Entity e) const {
    std::uint32_t key = type_key<C>();
    if (!alive(e) || key >= component_by_key_.size() || component_by_key_[key] == detail::kNone) return false;
    return test_bit(e.index(), component_by_key_[key]);
}

template <class C>
const C* World::get(Entity e) const {
    std::uint32_t key = type_key<C>();
    if (!alive(e) || key >= component_by_key_.size() || component_by_key_[key] == detail::kNone) return nullptr;
    return static_cast<detail::SparseSet<C>&>(*components_[component_by_key_[key]]->storage).get(e.index());
}

template <class C>
Mut<C> World::get_mut(Entity e) {
    if (!alive(e)) return {};
    auto& s = storage<C>();
    std::uint32_t d = s.find(e.index());
    if (d == detail::kNone) return {};
    return Mut<C>(&s.at(d), s.added_ptr(d), s.changed_ptr(d), 0, change_tick());
}

template <class T>
T& World::insert_resource(T value) {
    if (auto* box = resource_box<T>()) {
        box->value = std::move(value);
        box->changed = change_tick();
        return box->value;
    }
    auto box = std::make_unique<detail::ResourceBox<T>>(std::move(value));
    box->added = box->changed = change_tick();
    T& ref = box->value;
    set_resource_slot(type_key<T>(), std::move(box));
    return ref;
}

template <class T>
T& World::init_resource() {
    if (auto* box = resource_box<T>()) return box->value;
    auto box = std::make_unique<detail::ResourceBox<T>>();
    box->added = box->changed = change_tick();
    T& ref = box->value;
    set_resource_slot(type_key<T>(), std::move(box));
    return ref;
}

template <class T>
bool World::remove_resource() {
    if (!resource_box<T>()) return false;
    set_resource_slot(type_key<T>(), nullptr);
    return true;
}

template <class T>
bool World::has_resource() const {
    return resource_box<T>() != nullptr;
}

template <class T>
const T& World::resource() const {
    if (auto* box = resource_box<T>()) return box->value;
    missing_resource(type_name<T>());
}

template <class T>
T& World::resource_mut() {
    if (auto* box = resource_box<T>()) {
        box->changed = change_tick();
        return box->value;
    }
    missing_resource(type_name<T>());
}

template <class T>
const T* World::get_resource() const {
    auto* box = resource_box<T>();
    return box ? &box->value : nullptr;
}

template <class T>
T* World::get_resource_mut() {
    auto* box = resource_box<T>();
    if (!box) return nullptr;
    box->changed = change_tick();
    return &box->value;
}

template <class T>
Messages<T>& World::add_message() {
    if (auto* box = resource_box<Messages<T>>()) return box->value;
    message_updaters_.push_back([](World& w) { w.resource_box<Messages<T>>()->value.update(); });
    return init_resource<Messages<T>>();
}

template <class C>
void World::set_codec(Encoder<C> encode, Decoder<C> decode) {
    ComponentId id = component_id<C>();
    ComponentInfo& info = *components_[id];
    info.encode = [enc = std::move(encode)](const void* value, std::vector<std::uint8_t>& out) {
        enc(*static_cast<const C*>(value), out);
    };
    info.decode = [id, dec = std::move(decode)](std::span<const std::uint8_t> bytes) -> base::Result<ComponentBox> {
        auto value = dec(bytes);
        if (!value) return base::error(value.error());
        return ComponentBox::make(id, std::move(*value));
    };
}

template <class E>
std::uint64_t World::observer_key() {
    using L = detail::LifecycleOf<E>;
    if constexpr (L::is_lifecycle) {
        return ((static_cast<std::uint64_t>(L::kind) + 1) << 32) | component_id<typename L::Component>();
    } else {
        return type_key<E>();
    }
}

template <class E>
void World::trigger(E event, Entity target) {
    static_assert(!detail::LifecycleOf<E>::is_lifecycle, "lifecycle events are triggered by the world itself");
    OpScope scope(*this);
    detail::TriggerContext ctx{&event, target, target, true};
    dispatch_event(type_key<E>(), ctx, detail::bubbles<E>());
}

}  // namespace engine
