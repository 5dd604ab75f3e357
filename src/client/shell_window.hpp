// The game's window until the engine's own drawing takes over: runs the application's frames in
// a window-host window and paints what the shell shows (the status line, the loading curtain)
// in its immediate-mode pass, and saves the screenshots the application asks for.
#pragma once

#include "engine/app.hpp"

namespace client::shell_window {

// The application's runner: "Dunmarsh Online", 1280 x 720. Returns the exit code an AppExit
// carried, 0 when the window was closed, 1 when it cannot open.
int run(engine::App& app);

}  // namespace client::shell_window
