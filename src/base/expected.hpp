// A value or an error of a given type.
#pragma once

#include <utility>
#include <variant>

namespace base {

// Keeps a T or an E in one variant, index 0 for the value and 1 for the error. The constructors
// are implicit, so a function can return either directly; T and E must differ, or the two would
// clash.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T v) : v_(std::in_place_index<0>, std::move(v)) {}
    Expected(E e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when an error is held.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const E& error() const { return std::get<1>(v_); }
    E take_error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

}  // namespace base
