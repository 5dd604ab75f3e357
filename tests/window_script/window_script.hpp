// Scripted input for the tests that play the game in a real window: events queued as the system
// would send them, for the window's next frame, and a script of steps that a test player takes
// one after another.
//
//   std::vector<window_script::Step> steps{{"open the chat", [](World&) { push_key(SDL_SCANCODE_RETURN); },
//                                           [](World& w) { return w.resource<Chat>().open; }}};
//   window_script::add_script(app, std::move(steps), 4000);
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.hpp"

namespace window_script {

// One edge of a key, or a press and its release.
void push_key(SDL_Scancode code, bool down);
void push_key(SDL_Scancode code);
// Typed text in events of a few whole characters each, as the system delivers it (an event holds
// at most 31 bytes, ten Thai letters).
void push_text(std::string_view text);
// The pointer to `at` (the real one too, for whoever samples it), then a press and a release of
// the left button.
void push_click(SDL_Window* window, ImVec2 at);

// One step of the player: what it does once, then what must hold before the next step (at least
// `settle` frames later, so the picture has caught up; the stand-in of play_game steps its clock
// a frame at a time, so these frames are also its time to answer). A state that passes by (a
// curtain between a drop and a rejoin) can come and go inside the settle or one slow frame: wait
// on what it leaves behind.
struct Step {
    std::string what;
    std::function<void(engine::World&)> act;
    std::function<bool(engine::World&)> ready;
    int settle = 10;
    // What must hold before it acts, such as the button it clicks drawn last frame; none: at once.
    // A state that `ready` saw can take a frame or two more to reach the picture.
    std::function<bool(engine::World&)> can_act = {};
};

// Runs `steps` in Update, each acting once and then waiting until it is ready, and logs each one
// done on standard error with its frame and the seconds since the script began. After the last,
// after `max_frames` frames, or when a step has waited two minutes, ends the app: 0 when every
// step was done, else 10 + the step that did not come about.
void add_script(engine::App& app, std::vector<Step> steps, int max_frames);

}  // namespace window_script
