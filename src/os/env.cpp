/*
 * Copies a variable's value out, so later changes to the environment cannot alter it.
 */
#include "os/env.hpp"

#include <cstdlib>

#include "base/utf8.hpp"

namespace os::env {

std::optional<std::string> text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !base::valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace os::env
