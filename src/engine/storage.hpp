// Component storage: one sparse set per component type. Values sit densely in insertion order
// (swap-removed), with the owning entity and the added and changed ticks beside each; a paged
// index maps an entity index to its dense position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "engine/entity.hpp"

namespace engine::detail {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Entity index -> dense position. Pages are allocated on first use, so a component that only
// a few late entities carry costs a page, not an array as long as the entity table.
class SparseIndex {
public:
    std::uint32_t find(std::uint32_t index) const {
        std::size_t page = index >> kPageBits;
        if (page >= pages_.size() || !pages_[page]) return kNone;
        return pages_[page][index & kPageMask];
    }
    void set(std::uint32_t index, std::uint32_t dense) {
        std::size_t page = index >> kPageBits;
        if (page >= pages_.size()) pages_.resize(page + 1);
        if (!pages_[page]) {
            pages_[page] = std::make_unique<std::uint32_t[]>(kPageSize);
            std::fill_n(pages_[page].get(), kPageSize, kNone);
        }
        pages_[page][index & kPageMask] = dense;
    }
    void clear(std::uint32_t index) { pages_[index >> kPageBits][index & kPageMask] = kNone; }

private:
    static constexpr std::uint32_t kPageBits = 10;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    static constexpr std::uint32_t kPageMask = kPageSize - 1;
    std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
};

class StorageBase {
public:
    virtual ~StorageBase() = default;

    std::size_t size() const { return entities_.size(); }
    std::uint32_t find(std::uint32_t index) const { return sparse_.find(index); }
    std::span<const Entity> entities() const { return entities_; }
    Tick added(std::uint32_t dense) const { return added_[dense]; }
    Tick changed(std::uint32_t dense) const { return changed_[dense]; }
    Tick* added_ptr(std::uint32_t dense) { return &added_[dense]; }
    Tick* changed_ptr(std::uint32_t dense) { return &changed_[dense]; }
    void mark_changed(std::uint32_t dense, Tick tick) { changed_[dense] = tick; }

    // Type-erased access for the component registry.
    virtual void* data(std::uint32_t dense) = 0;
    // Adds a value moved from `value` for an entity that has none.
    virtual void push_moved(Entity e, void* value, Tick tick) = 0;
    // Replaces the value at a dense position with one moved from `value`.
    virtual void assign_moved(std::uint32_t dense, void* value) = 0;
    // Removes the entity's value (it must have one).
    virtual void erase(std::uint32_t index) = 0;

protected:
    void push_slot(Entity e, Tick tick) {
        sparse_.set(e.index(), static_cast<std::uint32_t>(entities_.size()));
        entities_.push_back(e);
        added_.push_back(tick);
        changed_.push_back(tick);
    }
    // Moves the last slot into `dense` and drops the last; returns whether a move happened.
    bool pop_slot(std::uint32_t index, std::uint32_t dense) {
        std::uint32_t last = static_cast<std::uint32_t>(entities_.size() - 1);
        sparse_.clear(index);
        bool moved = dense != last;
        if (moved) {
            entities_[dense] = entities_[last];
            added_[dense] = added_[last];
            changed_[dense] = changed_[last];
            sparse_.set(entities_[dense].index(), dense);
        }
        entities_.pop_back();
        added_.pop_back();
        changed_.pop_back();
        return moved;
    }

private:
    SparseIndex sparse_;
    std::vector<Entity> entities_;
    std::vector<Tick> added_;
    std::vector<Tick> changed_;
};

template <class C>
class SparseSet final : public StorageBase {
public:
    C& at(std::uint32_t dense) { return data_[dense]; }
    const C& at(std::uint32_t dense) const { return data_[dense]; }
    C* get(std::uint32_t index) {
        std::uint32_t d = find(index);
        return d == kNone ? nullptr : &data_[d];
    }

    template <class V>
    void push(Entity e, V&& value, Tick tick) {
        data_.emplace_back(std::forward<V>(value));
        push_slot(e, tick);
    }

    void* data(std::uint32_t dense) override { return &data_[dense]; }
    void push_moved(Entity e, void* value, Tick tick) override { push(e, std::move(*static_cast<C*>(value)), tick); }
    void assign_moved(std::uint32_t dense, void* value) override { data_[dense] = std::move(*static_cast<C*>(value)); }
    void erase(std::uint32_t index) override {
        std::uint32_t d = find(index);
        if (pop_slot(index, d)) data_[d] = std::move(data_.back());
        data_.pop_back();
    }

private:
    std::vector<C> data_;
};

}  // namespace engine::detail
