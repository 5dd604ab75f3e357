// Change-detecting access to a component or resource value.
#pragma once

#include <utility>

#include "engine/entity.hpp"

namespace engine {

// Write access that records changes. Any mutable access (`*m`, `m->`) marks the value changed,
// even if nothing is written; `set_if_neq` marks only a real change; `read()` never marks.
// "Added" and "changed" are relative to the last run of the system holding it.
template <class T>
class Mut {
public:
    Mut() = default;  // empty: an optional component that is absent
    Mut(T* value, Tick* added, Tick* changed, Tick last_run, Tick this_run)
        : value_(value), added_(added), changed_(changed), last_run_(last_run), this_run_(this_run) {}

    explicit operator bool() const { return value_ != nullptr; }

    T& operator*() {
        set_changed();
        return *value_;
    }
    T* operator->() {
        set_changed();
        return value_;
    }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T& read() const { return *value_; }

    // Writes `value` and marks a change only when it differs from the current value.
    bool set_if_neq(T value) {
        if (*value_ == value) return false;
        *value_ = std::move(value);
        set_changed();
        return true;
    }
    void set_changed() { *changed_ = this_run_; }

    bool is_added() const { return *added_ > last_run_; }
    bool is_changed() const { return *changed_ > last_run_; }

private:
    T* value_ = nullptr;
    Tick* added_ = nullptr;
    Tick* changed_ = nullptr;
    Tick last_run_ = 0;
    Tick this_run_ = 0;
};

// Read access that can tell whether the value was added or changed since the holder last ran.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const T* value, Tick added, Tick changed, Tick last_run)
        : value_(value), added_(added), changed_(changed), last_run_(last_run) {}

    explicit operator bool() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T& read() const { return *value_; }

    bool is_added() const { return added_ > last_run_; }
    bool is_changed() const { return changed_ > last_run_; }

private:
    const T* value_ = nullptr;
    Tick added_ = 0;
    Tick changed_ = 0;
    Tick last_run_ = 0;
};

}  // namespace engine
