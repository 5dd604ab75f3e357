/*
 * Keeps entities in reusable slots and their components in one storage per type, with a row of
 * bits per slot that says which components the entity has. On the way in, a component's hook runs
 * before its observers; on the way out, Remove observers run first, then the hooks, then the value
 * is erased and its bit cleared. ChildOf is the link callers set, and its two hooks keep the
 * parent's Children list in step with it. Hooks and observers get the world itself and may change
 * it, so positions in the storages are looked up again after they run. Changes that must wait go
 * into a command queue, which is drained once the running operation allows it.
 */
#include "engine/world.hpp"

#include <algorithm>
#include <memory>

#include "engine/schedule.hpp"

namespace engine {

namespace detail {

// Observers that belong to one entity, kept on it as a hidden component so they go with it.
class EntityObservers {
public:
    // Can be moved but not copied, since the list owns its observers.
    EntityObservers() = default;
    EntityObservers(EntityObservers&&) = default;
    EntityObservers& operator=(EntityObservers&&) = default;
    EntityObservers(const EntityObservers&) = delete;
    EntityObservers& operator=(const EntityObservers&) = delete;
    // Pairs of key and observer, in the order they were added, which is also the order they run
    // in. Keys have the form that add_global_observer takes apart.
    std::vector<std::pair<std::uint64_t, std::unique_ptr<System>>> list;
};

// Runs the commands in the order they were queued and leaves the queue empty.
void CommandQueue::apply(World& world) {
    // Commands may queue more (through the observers they fire); those run in this pass too.
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        // Moved out first, so the command is freed at the end of its own round and does not depend
        // on commands_, which may reallocate while it runs.
        std::unique_ptr<Command> command = std::move(commands_[i]);
        command->apply(world);
    }
    commands_.clear();
}

}  // namespace detail

// A value outside the enumeration gives "?" instead of failing.
const char* schedule_name(Schedule s) {
    switch (s) {
        case Schedule::PreStartup: return "PreStartup";
        case Schedule::Startup: return "Startup";
        case Schedule::PostStartup: return "PostStartup";
        case Schedule::First: return "First";
        case Schedule::PreUpdate: return "PreUpdate";
        case Schedule::Update: return "Update";
        case Schedule::FixedFirst: return "FixedFirst";
        case Schedule::FixedPreUpdate: return "FixedPreUpdate";
        case Schedule::FixedUpdate: return "FixedUpdate";
        case Schedule::FixedPostUpdate: return "FixedPostUpdate";
        case Schedule::FixedLast: return "FixedLast";
        case Schedule::PostUpdate: return "PostUpdate";
        case Schedule::Gui: return "Gui";
        case Schedule::Last: return "Last";
    }
    return "?";
}

// The order of the component_id calls matters: ids are handed out in order of registration, and
// code such as despawn_tree uses kChildrenId as a constant. Registering something earlier would
// shift the ids, which the check turns into a fatal error. The queue pushed first is the one
// flush_own_queue drains.
World::World() : schedules_(std::make_unique<detail::Schedules>()) {
    queues_.push_back(std::make_unique<detail::CommandQueue>());
    ComponentId child_of = component_id<ChildOf>();
    ComponentId children = component_id<Children>();
    ComponentId observers = component_id<detail::EntityObservers>();
    if (children != kChildrenId || observers != kEntityObserversId) fatal("component ids of the built-in components moved");
    components_[child_of]->hooks.on_insert = &World::child_of_inserted;
    components_[child_of]->hooks.on_replace = &World::child_of_replaced;
}

World::~World() {
    // Systems and observers first: their states point into the storages.
    schedules_.reset();
    event_observers_.clear();
    for (auto& info : components_) {
        for (auto& list : info->observers) list.clear();
    }
}

// ---- entities

Entity World::alloc_entity() {
    // The slot freed last is used first. Its generation was raised when it was freed, so the new
    // handle differs from the older ones with the same index.
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        // Indices stop at 0xFFFFFFFD, which leaves the two highest 32-bit values unused.
        if (slots_.size() >= 0xFFFFFFFEu) fatal("out of entity slots");
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        // A new slot brings its own row of words_ zeroed words. With words_ at 2, slot 3 owns
        // words 6 and 7 of bits_.
        bits_.resize(bits_.size() + words_, 0);
    }
    Slot& s = slots_[index];
    s.alive = true;
    s.despawning = false;
    ++alive_count_;
    return Entity(index, s.generation);
}

Entity World::spawn() { return alloc_entity(); }

// Takes the entity's descendants with it. A handle that is no longer alive gives false and changes
// nothing.
bool World::despawn(Entity e) {
    if (!alive(e)) return false;
    OpScope scope(*this);
    despawn_tree(e);
    return true;
}

// Remove observers of the entity run first, with everything still in place; then its children
// go the same way; then its components are dropped and the slot freed.
void World::despawn_tree(Entity e) {
    const std::uint32_t index = e.index();
    // From here on child_of_inserted refuses this entity as a parent, and child_of_replaced leaves
    // its child list alone, so the children going down below do not edit a list that is about to
    // be dropped.
    slots_[index].despawning = true;
    const bool own_observers = has_entity_observers(e);
    const auto remove_kind = static_cast<std::size_t>(detail::Lifecycle::Remove);
    for (std::uint32_t w = 0; w < words_; ++w) {
        // Walks a copy of the word from the lowest set bit up, dropping that bit each round. The
        // bits 101 in word 1 give the ids 64 and 66. A component that an observer adds to the same
        // word meanwhile is not visited.
        for (std::uint64_t bits = bits_[index * words_ + w]; bits != 0; bits &= bits - 1) {
            ComponentId id = w * 64 + static_cast<ComponentId>(__builtin_ctzll(bits));
            if (own_observers || !components_[id]->observers[remove_kind].empty())
                fire(detail::Lifecycle::Remove, id, e);
        }
    }
    if (test_bit(index, kChildrenId)) {
        // A copy, because observers and hooks run by the recursion may change or move the parent's
        // list. For the same reason a child is checked again before its turn: it may be gone
        // already, or be on its way out further up the call stack.
        std::vector<Entity> kids = storage<Children>().get(index)->list_;
        for (Entity kid : kids) {
            if (alive(kid) && !slots_[kid.index()].despawning) despawn_tree(kid);
        }
    }
    // Hooks may touch other entities' bits (a parent's Children) or add component types, so
    // each word is read afresh and this entity's bits are cleared one by one.
    for (std::uint32_t w = 0; w < words_; ++w) {
        for (std::uint64_t bits = bits_[index * words_ + w]; bits != 0; bits &= bits - 1) {
            ComponentId id = w * 64 + static_cast<ComponentId>(__builtin_ctzll(bits));
            ComponentInfo& info = *components_[id];
            // Both hooks run while the value is still stored; child_of_replaced reads the old
            // parent from it. This is also how a despawned child leaves the list of a parent that
            // lives on.
            if (info.hooks.on_replace) info.hooks.on_replace(*this, e);
            if (info.hooks.on_remove) info.hooks.on_remove(*this, e);
            info.storage->erase(index);
            clear_bit(index, id);
        }
    }
    Slot& s = slots_[index];
    s.alive = false;
    s.despawning = false;
    // Handles given out before carry the old number, so they do not match the next entity in this
    // slot.
    ++s.generation;
    free_.push_back(index);
    --alive_count_;
}

// ---- components

ComponentId World::add_component_info(std::uint32_t key, std::string_view name, std::size_t size, bool marker,
                                      const detail::ValueOps* ops, std::unique_ptr<detail::StorageBase> storage) {
    // Ids are dense and follow the order of registration, so an id is also the type's index in
    // components_.
    auto id = static_cast<ComponentId>(components_.size());
    // Ids grow by one, so a single doubling is enough. With one word per slot, ids 0 to 63 fit and
    // id 64 widens the rows to two words.
    if (id >= words_ * 64) relayout_bits(words_ * 2);
    auto info = std::make_unique<ComponentInfo>();
    info->id = id;
    info->name = name;
    info->size = marker ? 0 : size;
    info->is_marker = marker;
    info->ops = ops;
    info->storage = std::move(storage);
    components_.push_back(std::move(info));
    // Keys may arrive with gaps; the entries in between are filled with kNone until their types
    // are registered.
    if (key >= component_by_key_.size()) component_by_key_.resize(key + 1, detail::kNone);
    component_by_key_[key] = id;
    return id;
}

// Fixes the name of a component type. Repeating the same name is harmless, while a second,
// different name is an error.
base::Result<ComponentId> World::give_name(ComponentId id, std::string_view name) {
    ComponentInfo& info = *components_[id];
    if (info.named) {
        if (info.name == name) return id;
        return base::error(log::format("component {} cannot also be named {}", info.name, name));
    }
    for (const auto& other : components_) {
        // Compares only with names that were given explicitly, so a name that another type merely
        // got at registration can still be claimed.
        if (other->named && other->name == name)
            return base::error(log::format("the component name {} is taken by another type", name));
    }
    info.name = name;
    info.named = true;
    return id;
}

base::Status World::check_id(ComponentId id) const {
    if (id >= components_.size()) return base::error("no component with id " + std::to_string(id));
    return {};
}

// Changes the number of words per slot, which must not shrink. Going from 1 to 2, the word of slot
// 3 moves from position 3 to 6, and position 7 starts out zero.
void World::relayout_bits(std::uint32_t words) {
    std::vector<std::uint64_t> bits(slots_.size() * words, 0);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        std::copy_n(bits_.begin() + static_cast<std::ptrdiff_t>(i * words_), words_,
                    bits.begin() + static_cast<std::ptrdiff_t>(i * words));
    }
    bits_ = std::move(bits);
    // Set last, since the copying above still needs the old row width.
    words_ = words;
}

// Reports components already stored on the entity; added runs parallel to ids and tells new ones
// from overwritten ones. The Add round finishes for the whole batch before the Insert round
// starts, so a reaction to one component already finds the others in place.
void World::after_insert(Entity e, const ComponentId* ids, const bool* added, std::size_t n) {
    bool own_observers = has_entity_observers(e);
    for (std::size_t i = 0; i < n; ++i) {
        if (!added[i]) continue;
        ComponentInfo& info = *components_[ids[i]];
        // The bit is tested again because an earlier hook or observer may have removed the
        // component. The observers need no such test here, as fire looks the value up itself.
        if (info.hooks.on_add && test_bit(e.index(), ids[i])) info.hooks.on_add(*this, e);
        if (!info.observers[static_cast<int>(detail::Lifecycle::Add)].empty() || own_observers)
            fire(detail::Lifecycle::Add, ids[i], e);
    }
    for (std::size_t i = 0; i < n; ++i) {
        ComponentInfo& info = *components_[ids[i]];
        if (info.hooks.on_insert && test_bit(e.index(), ids[i])) info.hooks.on_insert(*this, e);
        if (!info.observers[static_cast<int>(detail::Lifecycle::Insert)].empty() || own_observers)
            fire(detail::Lifecycle::Insert, ids[i], e);
    }
}

// Fires the Remove observers for the whole batch before dropping anything, so they still see the
// components together. The entity must be alive on entry, because the first round reads its bits
// without asking; remove_by_id checks that beforehand.
void World::remove_ids(Entity e, const ComponentId* ids, std::size_t n) {
    OpScope scope(*this);
    bool own_observers = has_entity_observers(e);
    for (std::size_t i = 0; i < n; ++i) {
        if (test_bit(e.index(), ids[i]) &&
            (!components_[ids[i]]->observers[static_cast<int>(detail::Lifecycle::Remove)].empty() || own_observers))
            fire(detail::Lifecycle::Remove, ids[i], e);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Observers from the first round may have despawned the entity or removed the component
        // themselves, so both are checked again.
        if (!alive(e) || !test_bit(e.index(), ids[i])) continue;
        ComponentInfo& info = *components_[ids[i]];
        if (info.hooks.on_replace) info.hooks.on_replace(*this, e);
        if (info.hooks.on_remove) info.hooks.on_remove(*this, e);
        info.storage->erase(e.index());
        clear_bit(e.index(), ids[i]);
    }
}

// A name given through give_name wins over an equal name from registration. Where there is no such
// name, the type registered first is returned.
std::optional<ComponentId> World::find_component(std::string_view name) const {
    std::optional<ComponentId> found;
    for (const auto& info : components_) {
        if (info->name != name) continue;
        if (info->named) return info->id;
        if (!found) found = info->id;
    }
    return found;
}

// Lists the ids in ascending order, including the hidden component that holds the entity's
// observers. A dead entity gives an empty list.
std::vector<ComponentId> World::components_of(Entity e) const {
    std::vector<ComponentId> ids;
    if (!alive(e)) return ids;
    const std::uint64_t* words = &bits_[e.index() * words_];
    for (std::uint32_t w = 0; w < words_; ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
            ids.push_back(w * 64 + static_cast<ComponentId>(__builtin_ctzll(bits)));
    }
    return ids;
}

bool World::has_by_id(Entity e, ComponentId id) const {
    // The order of the tests matters: the bit row may be read only for a live entity and a
    // registered id.
    return alive(e) && id < components_.size() && test_bit(e.index(), id);
}

const void* World::get_by_id(Entity e, ComponentId id) const {
    if (!has_by_id(e, id)) return nullptr;
    const auto& s = *components_[id]->storage;
    return components_[id]->storage->data(s.find(e.index()));
}

// Marks the component as changed when the pointer is handed out, whether or not the caller then
// writes. The pointer leads into the storage, so it should not be kept across operations that may
// move values.
void* World::get_mut_by_id(Entity e, ComponentId id) {
    if (!has_by_id(e, id)) return nullptr;
    auto& s = *components_[id]->storage;
    std::uint32_t d = s.find(e.index());
    s.mark_changed(d, change_tick());
    return s.data(d);
}

base::Status World::insert_boxes(Entity e, std::span<ComponentBox> values) {
    if (!alive(e)) return base::error(log::format("entity {} is not alive", e));
    // The whole batch is checked before the first write, so an error leaves the entity as it was.
    for (const ComponentBox& box : values) {
        if (!box) return base::error("an empty component box");
        if (auto known = check_id(box.id()); !known) return known;
    }
    OpScope scope(*this);
    std::vector<ComponentId> ids;
    // A plain array, because after_insert takes a pointer to bool, which a vector of bool cannot
    // give.
    std::unique_ptr<bool[]> added(new bool[values.size()]);
    bool reacts = has_entity_observers(e);
    for (ComponentBox& box : values) {
        ComponentInfo& info = *components_[box.id()];
        detail::StorageBase& s = *info.storage;
        std::uint32_t d = s.find(e.index());
        // Two boxes of the same type in one batch work: the first is pushed with added true, the
        // second overwrites it with added false. The last value stays, and the type gets one Add
        // and two Inserts.
        if (d != detail::kNone) {
            if (info.hooks.on_replace) {
                info.hooks.on_replace(*this, e);
                // The hook may have moved values within the storage, so the position found before
                // it is stale.
                d = s.find(e.index());
            }
            s.assign_moved(d, box.get());
            s.mark_changed(d, change_tick());
            // At this point ids.size() is the place this box's id is about to take, which keeps
            // the two arrays parallel.
            added[ids.size()] = false;
        } else {
            s.push_moved(e, box.get(), change_tick());
            set_bit(e.index(), box.id());
            added[ids.size()] = true;
        }
        ids.push_back(box.id());
        reacts = reacts || info.reacts();
    }
    // Without observers on the entity and without a type that reacts, the second walk over the
    // batch is skipped.
    if (reacts) after_insert(e, ids.data(), added.get(), ids.size());
    return {};
}

// An unknown id is an error, while a dead entity or an absent component is simply false.
base::Result<bool> World::remove_by_id(Entity e, ComponentId id) {
    if (auto known = check_id(id); !known) return std::move(known).take_error();
    if (!alive(e)) return false;
    // Read before the removal, which clears the bit.
    bool had = test_bit(e.index(), id);
    remove_ids(e, &id, 1);
    return had;
}

base::Result<ComponentBox> World::clone_box(const ComponentBox& value) const {
    if (!value) return base::error("an empty component box");
    if (auto known = check_id(value.id()); !known) return std::move(known).take_error();
    // Types without a copy operation have no clone function, so this is an error at run time and
    // not at compile time.
    if (!value.ops_->clone) return base::error(log::format("component {} cannot be copied", components_[value.id()]->name));
    ComponentBox copy;
    copy.id_ = value.id_;
    copy.ops_ = value.ops_;
    copy.ptr_ = value.ops_->clone(value.ptr_);
    return copy;
}

base::Result<ComponentBox> World::clone_component(Entity e, ComponentId id) const {
    if (auto known = check_id(id); !known) return std::move(known).take_error();
    const ComponentInfo& info = *components_[id];
    const void* value = get_by_id(e, id);
    if (!value) return base::error(log::format("entity {} has no {}", e, info.name));
    if (!info.ops->clone) return base::error(log::format("component {} cannot be copied", info.name));
    ComponentBox copy;
    copy.id_ = id;
    copy.ops_ = info.ops;
    copy.ptr_ = info.ops->clone(value);
    return copy;
}

base::Result<bool> World::equal_boxes(const ComponentBox& a, const ComponentBox& b) const {
    if (!a || !b) return base::error("an empty component box");
    if (auto known = check_id(a.id()); !known) return std::move(known).take_error();
    if (auto known = check_id(b.id()); !known) return std::move(known).take_error();
    // Must come before the comparison, since equal takes untyped pointers and belongs to the type
    // of a. Different types count as unequal, not as an error.
    if (a.id() != b.id()) return false;
    if (!a.ops_->equal) return base::error(log::format("component {} has no operator==", components_[a.id()]->name));
    return a.ops_->equal(a.ptr_, b.ptr_);
}

// A missing component or a dead entity compares as false, but a type without operator== is an
// error even then.
base::Result<bool> World::component_equals(Entity e, const ComponentBox& value) const {
    if (!value) return base::error("an empty component box");
    if (auto known = check_id(value.id()); !known) return std::move(known).take_error();
    if (!value.ops_->equal)
        return base::error(log::format("component {} has no operator==", components_[value.id()]->name));
    const void* current = get_by_id(e, value.id());
    return current && value.ops_->equal(current, value.ptr_);
}

// Puts a saved value back and leaves the box intact for later use. The copy is made first, so a
// type that cannot be copied fails before anything changes.
base::Status World::restore_component(Entity e, const ComponentBox& value) {
    if (!alive(e)) return base::error(log::format("entity {} is not alive", e));
    auto copy = clone_box(value);
    if (!copy) return std::move(copy).take_error();
    ComponentInfo& info = *components_[value.id()];
    detail::StorageBase& s = *info.storage;
    std::uint32_t d = s.find(e.index());
    // An absent component goes in through insert_box; the quiet path below covers only the
    // overwriting of a present one.
    if (d == detail::kNone) return insert_box(e, std::move(*copy));
    OpScope scope(*this);
    // The hooks keep derived state (a parent's child list) right; observers stay quiet.
    if (info.hooks.on_replace) {
        info.hooks.on_replace(*this, e);
        d = s.find(e.index());
    }
    s.assign_moved(d, copy->get());
    s.mark_changed(d, change_tick());
    // Completes the on_replace above. For ChildOf the child leaves the old parent's list and joins
    // the end of the new one, even when the parent is the same: with children a, b, c, restoring
    // the link of a leaves b, c, a.
    if (info.hooks.on_insert) info.hooks.on_insert(*this, e);
    return {};
}

// Returns its errors before the codec is called, so out is not touched by them.
base::Status World::encode(Entity e, ComponentId id, std::vector<std::uint8_t>& out) const {
    if (auto known = check_id(id); !known) return known;
    const ComponentInfo& info = *components_[id];
    const void* value = get_by_id(e, id);
    if (!value) return base::error(log::format("entity {} has no {}", e, info.name));
    if (!info.encode) return base::error("component " + info.name + " has no codec");
    info.encode(value, out);
    return {};
}

base::Result<ComponentBox> World::decode(ComponentId id, std::span<const std::uint8_t> bytes) const {
    if (auto known = check_id(id); !known) return std::move(known).take_error();
    const ComponentInfo& info = *components_[id];
    if (!info.decode) return base::error("component " + info.name + " has no codec");
    auto box = info.decode(bytes);
    // Adds the component's name to the codec's own message.
    if (!box) return base::error("cannot decode " + info.name + ": " + box.error());
    return box;
}

// Replaces the full set of hooks. Doing this to ChildOf would drop the two hooks set in the
// constructor, and Children would no longer follow the links.
base::Status World::set_hooks(ComponentId id, ComponentHooks hooks) {
    if (auto known = check_id(id); !known) return known;
    components_[id]->hooks = hooks;
    return {};
}

// ---- hierarchy

Entity World::parent(Entity e) const {
    // A root gives the null entity, which is what ends the upward walks in insert_child and
    // dispatch_event.
    const ChildOf* c = get<ChildOf>(e);
    return c ? c->parent : Entity();
}

// The span views the list inside the component, so copy it before changing the hierarchy while
// walking it.
std::span<const Entity> World::children(Entity e) const {
    const Children* c = get<Children>(e);
    return c ? c->entities() : std::span<const Entity>();
}

// Links the child to the parent if needed and puts it at the given place among its siblings. It
// also moves a child that is already there.
bool World::insert_child(Entity parent, std::size_t index, Entity child) {
    if (!alive(parent) || !alive(child)) return false;
    // The walk starts at the parent itself, so it refuses both an entity under itself and an
    // entity under its own descendant.
    for (Entity a = parent; !a.is_null(); a = this->parent(a)) {
        if (a == child) return false;
    }
    OpScope scope(*this);
    const ChildOf* link = get<ChildOf>(child);
    // An existing link to this parent is kept, which spares the hooks and observers a pointless
    // round. A new one makes child_of_inserted append the child, and the steps below move it into
    // place.
    if (!link || link->parent != parent) insert(child, ChildOf{parent});
    Mut<Children> children = get_mut<Children>(parent);
    if (!children) return false;  // the link was refused
    auto& list = children->list_;
    auto at = std::find(list.begin(), list.end(), child);
    if (at == list.end()) return false;
    list.erase(at);
    // The index counts the list without the child. Moving a to index 2 in a, b, c first leaves b,
    // c and then gives b, c, a; an index past the end means last.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), child);
    return true;
}

base::Status World::reorder_children(Entity parent, std::span<const Entity> order) {
    if (!alive(parent)) return base::error(log::format("entity {} is not alive", parent));
    const Children* current = get<Children>(parent);
    std::vector<Entity> have = current ? current->list_ : std::vector<Entity>();
    std::vector<Entity> want(order.begin(), order.end());
    std::sort(have.begin(), have.end());
    std::sort(want.begin(), want.end());
    // Comparing sorted copies also catches repeats: a, a, b is refused for the children a, b, c. A
    // parent without children accepts only an empty order.
    if (have != want) return base::error(log::format("the new order does not hold each child of {} once", parent));
    if (current) get_mut<Children>(parent)->list_.assign(order.begin(), order.end());
    return {};
}

// Hook that runs once the ChildOf value is stored. It either records the child with its parent or
// has the link taken back.
void World::child_of_inserted(World& w, Entity child) {
    Entity parent = w.get<ChildOf>(child)->parent;
    bool bad = parent == child || !w.alive(parent) || w.slots_[parent.index()].despawning;
    // The new link is already in place, so a loop leads back to the child, where bad ends the
    // walk. If b is a child of a and a is now put under b, the walk goes from b to a and stops
    // there.
    for (Entity a = parent; !bad && !a.is_null(); a = w.parent(a)) bad = a == child;
    if (bad) {
        // The link is dropped (after this call) rather than left dangling or looping.
        log::warn("engine", "entity {} cannot be a child of {}; its ChildOf is removed", child, parent);
        w.command_queue().push([child, parent](World& world) {
            // The child may have got another parent before the command runs, and that newer link
            // must stay.
            const ChildOf* c = world.get<ChildOf>(child);
            if (c && c->parent == parent) world.remove<ChildOf>(child);
        });
        return;
    }
    if (Mut<Children> children = w.get_mut<Children>(parent)) {
        children->list_.push_back(child);
    } else {
        w.insert(parent, Children({child}));
    }
}

// Hook that runs while the old ChildOf value is still stored, before it is overwritten or removed.
void World::child_of_replaced(World& w, Entity child) {
    Entity parent = w.get<ChildOf>(child)->parent;
    // A dying parent needs no update: despawn_tree works from its own copy of the list and drops
    // the Children component itself.
    if (!w.alive(parent) || w.slots_[parent.index()].despawning) return;
    Mut<Children> children = w.get_mut<Children>(parent);
    if (!children) return;
    auto& list = children->list_;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    // An empty list is not kept; child_of_inserted creates the component again with the next
    // child. The list reference above must not be used after this.
    if (list.empty()) w.remove<Children>(parent);
}

// ---- resources

void World::set_resource_slot(std::uint32_t key, std::unique_ptr<detail::ResourceSlot> slot) {
    if (key >= resources_.size()) resources_.resize(key + 1);
    // Assigning over an existing slot destroys the resource that was in it.
    resources_[key] = std::move(slot);
}

void World::missing_resource(std::string_view name) const {
    fatal(log::format("resource {} does not exist", name));
}

void World::update_messages() {
    for (auto update : message_updaters_) update(*this);
}

// ---- observers

void World::add_global_observer(std::uint64_t key, std::unique_ptr<System> observer) {
    // The upper half of a key tells the two sorts apart: zero means an event type, otherwise it is
    // the lifecycle kind plus one, with the component id below. The key 0x200000005 gives kind 1
    // and component 5.
    if (key >> 32) {
        auto kind = static_cast<std::size_t>((key >> 32) - 1);
        components_[static_cast<ComponentId>(key)]->observers[kind].push_back(std::move(observer));
    } else {
        event_observers_[static_cast<std::uint32_t>(key)].push_back(std::move(observer));
    }
}

void World::add_entity_observer(Entity e, std::uint64_t key, std::unique_ptr<System> observer) {
    // For a dead entity the observer is discarded without a report.
    if (!alive(e)) return;
    if (auto* observers = storage<detail::EntityObservers>().get(e.index())) {
        observers->list.emplace_back(key, std::move(observer));
        return;
    }
    // The first observer creates the hidden component. Later ones join its list directly, without
    // another insertion.
    detail::EntityObservers observers;
    observers.list.emplace_back(key, std::move(observer));
    insert(e, std::move(observers));
}

void World::fire(detail::Lifecycle kind, ComponentId id, Entity e) {
    // The info sits behind its own pointer, so this reference and the list stay valid when an
    // observer registers a new type and components_ grows.
    ComponentInfo& info = *components_[id];
    auto& list = info.observers[static_cast<std::size_t>(kind)];
    detail::TriggerContext ctx{nullptr, e, e, false};
    // The value is looked up again before each observer: an earlier one may have moved it.
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::uint32_t d = info.storage->find(e.index());
        // An observer has removed the component, so there is no value left to show to the others,
        // the entity's own included.
        if (d == detail::kNone) return;
        ctx.event = info.storage->data(d);
        detail::RunContext run{&ctx};
        list[i]->run(*this, run);
    }
    if (!has_entity_observers(e)) return;
    // Builds the key that add_global_observer takes apart; the plus one keeps kind 0 distinct from
    // plain event types.
    std::uint64_t key = ((static_cast<std::uint64_t>(kind) + 1) << 32) | id;
    auto& observers = storage<detail::EntityObservers>();
    for (std::size_t i = 0;; ++i) {
        // Fetched afresh each round, because the observer before may have moved or removed the
        // component that holds the list.
        detail::EntityObservers* own = observers.get(e.index());
        if (!own || i >= own->list.size()) break;
        if (own->list[i].first != key) continue;
        std::uint32_t d = info.storage->find(e.index());
        if (d == detail::kNone) return;
        ctx.event = info.storage->data(d);
        detail::RunContext run{&ctx};
        own->list[i].second->run(*this, run);
    }
}

// Runs the entity's own observers for one key. Unlike fire, it passes the caller's context on
// unchanged, so what an observer sets there remains visible to dispatch_event.
void World::run_entity_observers(Entity e, std::uint64_t key, detail::TriggerContext& ctx) {
    if (!alive(e) || !has_entity_observers(e)) return;
    auto& observers = storage<detail::EntityObservers>();
    for (std::size_t i = 0;; ++i) {
        detail::EntityObservers* own = observers.get(e.index());
        if (!own || i >= own->list.size()) break;
        if (own->list[i].first != key) continue;
        detail::RunContext run{&ctx};
        own->list[i].second->run(*this, run);
    }
}

// Global observers run first and once, with the original target. Then come the target's own
// observers and, for a bubbling event, those of its ancestors, with ctx.target naming the entity
// being visited. A null target reaches the global observers alone.
void World::dispatch_event(std::uint32_t type, detail::TriggerContext& ctx, bool bubbles) {
    if (auto it = event_observers_.find(type); it != event_observers_.end()) {
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            detail::RunContext run{&ctx};
            it->second[i]->run(*this, run);
        }
    }
    while (!ctx.target.is_null()) {
        run_entity_observers(ctx.target, type, ctx);
        // Asked after the entity's observers have run, so stopping the event spares the ancestors
        // but not the remaining observers on the same entity.
        if (!bubbles || !ctx.propagate) break;
        ctx.target = parent(ctx.target);
    }
}

void World::flush_own_queue() {
    // Does nothing while more than one queue exists. The flag keeps a command's own operations
    // from starting a second pass, which would clear the queue under the running one; what they
    // queue is picked up by the loop in apply.
    if (queues_.size() != 1 || flushing_ || queues_[0]->empty()) return;
    flushing_ = true;
    queues_[0]->apply(*this);
    flushing_ = false;
}

}  // namespace engine
