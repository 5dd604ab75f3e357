// A ground item that leaves the ground flies to the nearest player within 150 units: a short
// hop, a curved swoop 26 units above the player with a trail of specks, and a burst with a sound
// on arrival. Purely visual; the server already moved the item.
//
// LootFlyPlugin watches GroundItem's removal; the flight and the specks run in PostUpdate
// between Bodies and Camera, after the players were placed for the frame.
#pragma once

#include <cstdint>

#include "engine/app.hpp"
#include "engine/entity.hpp"
#include "shared/data.hpp"

namespace client::loot_fly {

inline constexpr float kFlyReach = 150.0f;
inline constexpr float kHopSecs = 0.16f;
inline constexpr float kSwoopSecs = 0.42f;
inline constexpr float kFlightSecs = kHopSecs + kSwoopSecs;

struct FlyRng {
    std::uint32_t state = 0x51F15EEDu;
    float next();
};

struct Flying {
    engine::Entity target;
    shared::Vec2 start;
    float side = 0;
    float elapsed = 0;
    float trail_timer = 0;
    bool to_local_player = false;
};

struct Speck {
    shared::Vec2 velocity;
    float age = 0;
    float life = 0;
};

// Where the copy is `e` seconds into a flight from `start` to the arrival point `g`.
[[nodiscard]] shared::Vec2 flight_point(shared::Vec2 start, shared::Vec2 g, float side, float e);

struct LootFlyPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::loot_fly
