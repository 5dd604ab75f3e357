// Opening a web page in the user's browser.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace os::web {

// Whether `url` is an absolute http or https address that is safe to hand to the desktop
// opener: scheme http or https (any case), a host after "//", no spaces or control characters.
bool is_web_address(std::string_view url);

// Opens `url` with the desktop's opener (xdg-open), started directly without a shell. Anything
// that is not a web address by `is_web_address` is refused and nothing is started.
base::Status open_page(std::string_view url);

}  // namespace os::web
