// The coachman's travel window: the other coach stops with the fare and a Ride button each, the
// server's answer to a ride, and a developer switch that rides without the window. receive and
// bot_ride run in Update (messages and the switch); draw runs in the immediate-mode pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.hpp"
#include "shared/geometry.hpp"
#include "shared/world.hpp"

namespace client::travel_ui {

inline constexpr std::uint32_t kFare = 15;      // gold; the server takes it
inline constexpr float kOwnStop = 160.0f;       // coaches nearer the coachman are his own stop
inline constexpr float kBotReach = 90.0f;       // the bot rides from this near a coachman

// One row of the window: the coach's index in the world's whole coach list (what a ride
// carries) and the language key of its stop's name ("region." and the section's name).
struct Stop {
    std::uint32_t coach = 0;
    std::string region_key;
    bool operator==(const Stop&) const = default;
};

// The stops the coachman standing at `coachman` offers: every coach at least 160 units from
// him, in the world's order.
[[nodiscard]] std::vector<Stop> stops(const shared::world::WorldMap& map, shared::Vec2 coachman);

// Whether the player's gold pays the fare.
[[nodiscard]] constexpr bool can_pay(std::uint32_t gold) { return gold >= kFare; }

// The coach index TOVEL_BOT_RIDE names: an optional '+' and digits within 32 bits; none
// otherwise.
[[nodiscard]] std::optional<std::uint32_t> bot_coach(std::string_view text);

struct TravelUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::travel_ui
