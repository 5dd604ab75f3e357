// What the actors' tests share: a headless client app with the networking layer's prediction
// and the protocol, frames of a fixed length, and a predicted player this client controls.
#pragma once

#include <chrono>

#include "engine/app.hpp"
#include "engine/scene/input.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace actors_app {

inline constexpr std::chrono::nanoseconds kTick{33'333'333};

struct ClientApp : engine::App {
    // Frames last one network tick, so every update runs exactly one fixed tick.
    explicit ClientApp(std::chrono::nanoseconds frame = kTick) {
        world().resource_mut<engine::TimeSource>().manual_step = std::chrono::duration_cast<engine::Duration>(frame);
        world().resource_mut<engine::FixedTime>().timestep = kTick;
        add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
        shared::register_protocol(*this);
        init_resource<engine::ButtonInput<engine::KeyCode>>();
    }
    // A player the server says this client controls, at `at`.
    engine::Entity spawn_local_player(shared::Position at) {
        engine::Entity e = world().spawn(net::Replicated{}, shared::Position{at}, shared::Facing{}, shared::PlayerId{});
        world().insert(e, net::Predicted{}, net::Controlled{});
        return e;
    }
    engine::ButtonInput<engine::KeyCode>& keys() { return world().resource_mut<engine::ButtonInput<engine::KeyCode>>(); }
    shared::MoveInput sent() { return world().resource<net::LocalInput<shared::MoveInput>>().value; }
};

// An open 2000 x 2000 field: one walkable rectangle, nothing in the way.
inline shared::world::CollisionMap open_field() {
    shared::world::CollisionMap map;
    map.walkable.push_back({{0, 0}, {2000, 2000}});
    return map;
}

}  // namespace actors_app
