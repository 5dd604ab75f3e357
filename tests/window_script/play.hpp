// The game's whole application in this process's window with the game stand-in beside it, on
// the stand-in's stepped clock, and a script of steps played in it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game_server.hpp"
#include "window_script.hpp"

namespace window_script {

// Starts the stand-in with `options` (its address on loopback, its clock stepped a frame at a
// time) and points the client at it, builds the game as the client program does, and runs the
// script `make_script` writes for that stand-in. Ends the process: 0 when every step was done,
// 10 + the step that did not come about, 3 when the stand-in did not start.
[[noreturn]] void play_game(standins::GameOptions options,
                            const std::function<std::vector<Step>(std::shared_ptr<standins::GameServer>)>& make_script,
                            int max_frames);

// Whether the game has the keys and the picture: the loading curtain faded out (it takes the keys
// while it shows, at least half a second, longer while pictures load) and no text field or screen
// holding the keyboard. A script's first step waits on it, not on a number of frames.
[[nodiscard]] bool curtain_down(engine::World& w);

}  // namespace window_script
