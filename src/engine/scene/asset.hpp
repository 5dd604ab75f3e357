// Assets: typed stores of shared values (images, meshes, materials) addressed by handles, and
// the asset server that loads files under the assets folder on a worker thread.
//
// A handle is an index and a generation: a removed asset's slot is reused under a new
// generation, so an old handle then finds nothing instead of the newcomer. Handles are plain
// values (no reference counting); an asset lives until removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

template <class T>
struct Handle {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    constexpr bool is_null() const { return index == std::numeric_limits<std::uint32_t>::max(); }
    constexpr bool operator==(const Handle&) const = default;
    constexpr auto operator<=>(const Handle&) const = default;
};

template <class T>
class Assets {
public:
    // A new asset; never fails.
    Handle<T> add(T value) {
        Handle<T> h = reserve();
        slots_[h.index].value = std::move(value);
        ++slots_[h.index].version;
        return h;
    }
    // A handle whose value arrives later (set); get() finds nothing until then.
    Handle<T> reserve() {
        if (!free_.empty()) {
            std::uint32_t i = free_.back();
            free_.pop_back();
            slots_[i].live = true;
            return {i, slots_[i].generation};
        }
        slots_.push_back(Slot{});
        return {static_cast<std::uint32_t>(slots_.size() - 1), 0};
    }
    // Gives a reserved (or existing) asset its value. False when the handle is stale.
    bool set(Handle<T> h, T value) {
        Slot* s = slot(h);
        if (!s) return false;
        s->value = std::move(value);
        ++s->version;
        return true;
    }
    const T* get(Handle<T> h) const {
        const Slot* s = slot(h);
        return s && s->value ? &*s->value : nullptr;
    }
    // Access for writing: the asset counts as modified (its GPU copy is made again).
    T* get_mut(Handle<T> h) {
        Slot* s = slot(h);
        if (!s || !s->value) return nullptr;
        ++s->version;
        return &*s->value;
    }
    // Frees the slot; the handle and its copies become stale.
    bool remove(Handle<T> h) {
        Slot* s = slot(h);
        if (!s) return false;
        s->value.reset();
        s->live = false;
        ++s->generation;
        ++s->version;
        free_.push_back(h.index);
        return true;
    }
    bool contains(Handle<T> h) const { return get(h) != nullptr; }
    // Grows by one on every change of the asset: the renderer re-uploads when it moved.
    std::uint64_t version(Handle<T> h) const {
        const Slot* s = slot(h);
        return s ? s->version : 0;
    }
    // Reads without counting as a change; for the renderer, which may drop CPU copies.
    T* get_untracked(Handle<T> h) {
        Slot* s = slot(h);
        return s && s->value ? &*s->value : nullptr;
    }
    std::size_t len() const { return slots_.size() - free_.size(); }

private:
    struct Slot {
        std::optional<T> value;
        std::uint32_t generation = 0;
        std::uint64_t version = 0;
        bool live = true;
    };
    Slot* slot(Handle<T> h) {
        if (h.index >= slots_.size()) return nullptr;
        Slot& s = slots_[h.index];
        return s.live && s.generation == h.generation ? &s : nullptr;
    }
    const Slot* slot(Handle<T> h) const { return const_cast<Assets*>(this)->slot(h); }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

}  // namespace engine
