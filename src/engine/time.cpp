/*
 * Turns raw frame time into virtual time, capping before scaling: capped at 250 ms, a 300 ms frame
 * at speed 2 adds 500 ms.
 */
#include "engine/time.hpp"

#include <algorithm>

namespace engine {

void VirtualTime::advance(Duration raw) {
    Duration capped = std::min(raw, max_delta);
    if (paused) {
        delta = Duration::zero();
    } else if (relative_speed == 1.0) {
        delta = capped;
    } else {
        delta = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::nano>(
            static_cast<double>(capped.count()) * relative_speed));
    }
    elapsed += delta;
}

}  // namespace engine
