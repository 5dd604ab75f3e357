// The engine's application: a world, the plugins that filled it and the frame loop. Include
// this header to write game code against the engine.
//
// A plugin is a type with `void build(App&)`; its build runs when it is added:
//
//   struct MapViewPlugin {
//       void build(App& app) const {
//           app.init_resource<MapView>()
//               .add_systems(Schedule::Update, systems(rebuild_map_view, stream_props)
//                                                  .chain()
//                                                  .in_set(MapViewSystems{})
//                                                  .run_if(resource_exists_and_changed<WorldMap>))
//               .add_observer(on_prop_removed);
//       }
//   };
//
// A system is a function or lambda whose parameters the engine supplies by type (system.hpp):
//
//   void move_bodies(Query<Position, const Velocity, Without<Frozen>> bodies, Res<Time> time) {
//       for (auto [pos, vel] : bodies) pos->x += vel.x * time->delta_secs();  // marks pos changed
//   }
//   void follow(Single<const Position, With<LocalPlayer>> player, Query<Camera> cameras);
//   void label(Query<Entity, const Name, Changed<Name>> names, Commands commands) {
//       for (auto [e, name] : names) commands.entity(e).insert(Label{name.text});
//   }
//
// An observer is a system with one Trigger parameter:
//
//   void on_prop_removed(Trigger<OnRemove<Prop>> t, ResMut<PropIndex> index) {
//       index->erase(t.target(), t.value().id);  // the value is still readable
//   }
//   commands.entity(button).observe([](Trigger<Click> t, MessageWriter<Sfx> sfx) { ... });
//
// Tests drive an App with `update()`, one frame per call, after setting
// `world().resource_mut<TimeSource>().manual_step` for a fixed frame length.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

#include "engine/change.hpp"
#include "engine/entity.hpp"
#include "engine/log.hpp"
#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/schedule.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"

namespace engine {

// Written by any system to end the main loop after the current frame.
struct AppExit {
    int code = 0;
};

class App;

template <class P>
concept Plugin = requires(P& plugin, App& app) { plugin.build(app); };

class App {
public:
    // A new app has the clocks (Time, VirtualTime, FixedTime, TimeSource) and AppExit messages.
    App();

    World& world() { return world_; }

    // Adds plugins in order; each build runs at once. Adding a plugin type twice, or after the
    // main loop ended, is fatal.
    template <Plugin... P>
    App& add_plugins(P... plugins) {
        (add_plugin(std::move(plugins)), ...);
        return *this;
    }
    template <class P>
    bool has_plugin() const {
        return plugins_.contains(type_key<P>());
    }

    App& add_systems(Schedule s, SystemConfigs systems);
    App& configure_sets(Schedule s, SetConfigs sets);
    template <class F>
    App& add_observer(F observer) {
        world_.add_observer(std::move(observer));
        return *this;
    }
    template <class T>
    App& insert_resource(T value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_.init_resource<T>();
        return *this;
    }
    template <class T>
    App& add_message() {
        world_.add_message<T>();
        return *this;
    }

    // One frame. The first call runs the start-up schedules first.
    //
    // Message buffers swap at the start of a frame only when a fixed tick ran since the last
    // swap, so a reader in the fixed schedules sees every message the frames between two ticks
    // wrote, once and in order, however fast frames run. When no tick runs for
    // kMaxMessageHoldFrames frames (paused virtual time) they swap anyway to bound memory.
    void update();
    static constexpr std::uint32_t kMaxMessageHoldFrames = 256;
    // The main loop: the runner when one is set (a window plugin sets one), else frames until
    // an AppExit is written. Returns the exit code.
    int run();
    App& set_runner(std::function<int(App&)> runner);
    // The first AppExit written since the last call, if any.
    std::optional<AppExit> exit_requested();

private:
    template <class P>
    void add_plugin(P plugin) {
        if (finished_) fatal(log::format("plugin {} was added after the app finished", type_name<P>()));
        if (!plugins_.insert(type_key<P>()).second) fatal(log::format("plugin {} was added twice", type_name<P>()));
        plugin.build(*this);
    }
    void advance_time();

    World world_;
    std::unordered_set<std::uint32_t> plugins_;
    std::function<int(App&)> runner_;
    bool started_ = false;
    bool finished_ = false;
    bool ticked_since_swap_ = false;
    std::uint32_t frames_since_swap_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_frame_;
    MessageCursor<AppExit> exit_cursor_;
};

}  // namespace engine
