// What the actors' tests share: the client harness's app with its game data and fake client,
// frames one network tick long (so every frame runs exactly one fixed tick), the keyboard held
// directly, and a predicted player this client controls.
#pragma once

#include <chrono>

#include "harness/client_app.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/input.hpp"
#include "net/prediction.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace actors_app {

// A hair over the tick, so that rounding never leaves a frame without its tick.
inline constexpr engine::Duration kTickFrame{33'333'334};

inline harness::Options actor_options(engine::Duration frame) {
    harness::Options o;
    o.frame = frame;
    o.ui = false;  // keys are held on ButtonInput itself, without the window's events
    o.fonts = false;
    return o;
}

struct ClientApp : harness::ClientApp {
    explicit ClientApp(engine::Duration frame = kTickFrame) : harness::ClientApp(actor_options(frame)) {
        init_resource<engine::ButtonInput<engine::KeyCode>>();
    }
    // A player the server says this client controls, at `at`.
    engine::Entity spawn_local_player(shared::Position at) {
        engine::Entity e = world().spawn(net::Replicated{}, shared::Position{at}, shared::Facing{}, shared::PlayerId{});
        world().insert(e, net::Predicted{}, net::Controlled{});
        return e;
    }
    engine::ButtonInput<engine::KeyCode>& keys() { return world().resource_mut<engine::ButtonInput<engine::KeyCode>>(); }
    shared::MoveInput input() { return world().resource<net::LocalInput<shared::MoveInput>>().value; }
};

// The three drawing stages of PostUpdate in their order, as the world view sets them up.
inline void chain_draw_phases(engine::App& app) {
    app.configure_sets(engine::Schedule::PostUpdate,
                       engine::sets(client::render::DrawPhase::Bodies, client::render::DrawPhase::Camera,
                                    client::render::DrawPhase::Overlays)
                           .chain());
}

// An open 2000 x 2000 field: one walkable rectangle, nothing in the way.
inline shared::world::CollisionMap open_field() {
    shared::world::CollisionMap map;
    map.walkable.push_back({{0, 0}, {2000, 2000}});
    return map;
}

}  // namespace actors_app
