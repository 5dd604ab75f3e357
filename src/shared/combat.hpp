// Combat values the rules and the interface share.
#pragma once

#include "shared/enums.hpp"

namespace shared::combat {

struct Health {
    float hp = 0.0f;
    float max = 0.0f;
    bool operator==(const Health&) const = default;

    // hp / max clamped to 0..1, for bars; 0 for 0 / 0.
    float fraction() const;
};

}  // namespace shared::combat
