/*
 * Backs the type_key and type_name templates: one function numbers types from a shared counter,
 * the other cuts a type's name out of a compiler-made function signature.
 */
#include "engine/entity.hpp"

#include <atomic>

namespace engine::detail {

std::uint32_t next_type_key() {
    // Atomic, so two types first used on different threads at once still get different numbers.
    static std::atomic<std::uint32_t> next{0};
    return next.fetch_add(1);
}

// g++: "... type_name() [with T = shared::Position; std::string_view = ...]"
// clang: "... type_name() [T = shared::Position]"
std::string_view parse_type_name(std::string_view pretty) {
    std::size_t start = pretty.find("T = ");
    // An unknown signature format yields the whole text rather than an empty name.
    if (start == std::string_view::npos) return pretty;
    start += 4;
    std::size_t end = pretty.find_first_of(";]", start);
    return pretty.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace engine::detail
