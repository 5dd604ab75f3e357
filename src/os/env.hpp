// The process environment, read as text.
#pragma once

#include <optional>
#include <string>

namespace os::env {

// A variable's value; none when it is unset or not valid UTF-8 (an empty value is a value).
std::optional<std::string> text(const char* name);

}  // namespace os::env
