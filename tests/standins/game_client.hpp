// A small client of the networking layer for the game stand-in's tests and benchmark: the
// layer's client half with the game's protocol and a 30 Hz tick, its own player predicted with
// the shared movement step, and a ClientHello sent on connecting.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "shared/world.hpp"

namespace standins {

inline constexpr std::chrono::nanoseconds kGameTick{33'333'333};  // 30 ticks a second

struct GameClientOptions {
    std::uint32_t protocol = 37;  // sent in the hello
    std::optional<std::chrono::nanoseconds> manual_step;
};

// Fills a fresh `app` and spawns its link entity, dialling with the Base64 token; returns the
// link. Fails on a token that does not decode or a client that cannot be built.
[[nodiscard]] base::Result<engine::Entity> start_game_client(engine::App& app, std::string_view token_base64,
                                                             shared::world::CollisionMap collision,
                                                             const GameClientOptions& options = {});

}  // namespace standins
