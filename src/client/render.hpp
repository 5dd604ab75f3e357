// The pixel camera's view of the world.
#pragma once

#include <cstdint>

namespace client::render {

// Resource: the pixel view. `zoom` is 1..8 once chosen, 0 until the camera picks one in its
// first frames.
struct PixelView {
    std::uint32_t zoom = 0;
};

}  // namespace client::render
