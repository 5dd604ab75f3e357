// What ending play takes down: every module that leaves something on screen for the session
// (a world window, the status line) adds its own step here while its plugin is built, and the
// one place that ends play and shows the login screen (client::leave_play) runs them all. The
// list belongs to the modules, so a new window cannot be forgotten by the code that ends play.
//
// No plugin and no system: the steps run inside the command that ends play, with the whole world
// in hand, so no system of that frame sees one window closed and another still open.
#pragma once

#include <functional>
#include <vector>

#include "engine/app.hpp"
#include "engine/ui/node.hpp"

namespace client::play_end {

// One module's step: closes what it showed for the session. It must leave what the player saved
// or typed for later (settings, a kept tab) alone and stay harmless when nothing was open.
using Step = std::function<void(engine::World&)>;

// Resource: the steps, in the order the plugins added them.
struct Steps {
    std::vector<Step> steps;
};

// Adds `step` to what ending play does.
void on_end(engine::App& app, Step step);

// Adds the step that puts resource R back as it starts (a window state whose default is closed);
// writing it marks it changed, so the window's own systems take the window down.
template <class R>
void reset_on_end(engine::App& app) {
    on_end(app, [](engine::World& world) {
        if (world.get_resource<R>()) world.resource_mut<R>() = R{};
    });
}

// Adds the step that hides every retained window root marked `Marker` (a window shown and hidden
// by its root's visibility).
template <class Marker>
void hide_on_end(engine::App& app) {
    on_end(app, [](engine::World& world) {
        std::vector<engine::Entity> roots;
        for (auto [e, marker] : world.query<engine::Entity, const Marker>()) roots.push_back(e);
        for (engine::Entity e : roots)
            if (auto visibility = world.get_mut<engine::ui::Visibility>(e)) visibility.set_if_neq(engine::ui::Visibility::Hidden);
    });
}

// Runs every step in order.
void end(engine::World& world);

}  // namespace client::play_end
