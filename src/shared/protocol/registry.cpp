#include "shared/protocol/registry.hpp"

namespace shared::protocol {

// Written as x1 t + x0 (1 - t) so that t = 0 and t = 1 give the end values exactly.
Position interpolate(const Position& from, const Position& to, float t) {
    return {to.x * t + from.x * (1.0f - t), to.y * t + from.y * (1.0f - t)};
}

}  // namespace shared::protocol
