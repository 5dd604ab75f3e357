// What the world view's headless app tests share: an app whose frames last a fixed time, a
// count of the entities with given components, and a world map made of props alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>

#include "engine/app.hpp"
#include "shared/world.hpp"

namespace world_app {

struct SteppedApp : engine::App {
    // Every frame lasts `step`, so whatever moves with time moves alike in every run.
    explicit SteppedApp(std::chrono::milliseconds step) { world().resource_mut<engine::TimeSource>().manual_step = step; }
    // Entities matching the filters `F`, e.g. count<engine::With<Marker>>().
    template <class... F>
    std::size_t count() {
        return world().query<engine::Entity, F...>().count();
    }
};

inline shared::world::WorldMap map_with(std::initializer_list<shared::world::PropSpawn> props) {
    shared::world::WorldMap map;
    map.props = props;
    return map;
}

}  // namespace world_app
