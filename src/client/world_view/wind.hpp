// The wind: one velocity that turns and gusts slowly with the server's clock of the day, and the
// distance it has carried things since start. Computed in pre-update, before anything in update
// (plants, fog) reads it this frame.
#pragma once

#include "engine/app.hpp"
#include "engine/scene/math.hpp"

namespace client::wind {

// Resource, zero until the first frame.
struct Wind {
    engine::Vec2 velocity;  // world units per second
    engine::Vec2 offset;    // running sum of velocity x frame time
};

// The wind at `world_clock` (Unix seconds on the server's clock): clients sharing the clock blow
// alike. Speed 4..14 units per second, times a gust factor 0.65..1.35.
[[nodiscard]] engine::Vec2 wind_at(double world_clock);

// Adds Wind and its update in pre-update; reads the lighting's clock offset when present.
struct WindPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::wind
