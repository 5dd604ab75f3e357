#include "shared/combat.hpp"

#include <algorithm>
#include <cmath>

namespace shared::combat {

float Health::fraction() const {
    const float f = hp / max;
    if (std::isnan(f)) return 0.0f;  // 0 / 0, or a NaN from the wire
    return std::clamp(f, 0.0f, 1.0f);
}

}  // namespace shared::combat
