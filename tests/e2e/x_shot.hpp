// Pictures of a window taken from the X server, for runs in which the program under test takes
// none of its own at the moment that matters (it cannot know when the world has been entered).
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "window/image.hpp"

namespace e2e {

// The pixels of the mapped window titled `title` on $DISPLAY (alpha 255). Fails when there is
// no display, no such window, or the server's pixel layout is not 24-bit colour in 32-bit words.
[[nodiscard]] base::Result<window::image::Image> capture_window(std::string_view title);

}  // namespace e2e
