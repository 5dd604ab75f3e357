// The client's entry and the one game application: the start-up checks, then every client
// plugin in a fixed order, the connection status line and the developer screenshot.
//
// The status systems run in Startup (the line is spawned once) and Update (answers and the
// screenshot clock), and its observers when the networking layer marks the client entity
// connected or disconnected. The engine's UI draws the line; the curtain paints over it.
#pragma once

#include "client/shell/app_status.hpp"
#include "client/shell/patcher.hpp"
#include "engine/app.hpp"
#include "net/prediction.hpp"

namespace client::app {

// Marker of the one status line: a retained-UI text node across the top of the window.
struct StatusText {};

// The network tick: 33,333,333 ns, about 30 a second.
inline constexpr engine::Duration kNetworkTick{33'333'333};

// The prediction manager's settings: roll back only on a difference (state and input), at most
// 20 ticks; visual correction halving every 0.2 s, over 0.5 s.
net::PredictionSettings prediction_settings();

// Step 1 of the plugin order: the engine's default plugins ("Dunmarsh Online", 1280 x 720, the
// assets folder, nearest-neighbour sampling) with the retained and immediate-mode UI.
void add_engine(engine::App& app);

// Fills a new application (steps 2 to 12 of the plugin order, the status systems) around the
// patch outcome. Step 1 is the caller's (run() adds it; headless tests leave it out).
void build(engine::App& app, patcher::PatchStatus status);

// The status line (Startup), the welcome handler and the developer screenshot (Update), and the
// connect and disconnect observers: the hello with protocol 37 whenever a connection comes up.
void add_status(engine::App& app);

// The program: the patch check, the data check (the broken-install window and its exit code
// when it fails), then the application until its window closes. Returns the exit code.
int run();

}  // namespace client::app
