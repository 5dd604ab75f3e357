// The client's entry and the one game application: the start-up checks, then every client
// plugin in a fixed order, the connection status line and the developer screenshot.
//
// The status systems run in Startup (the line is spawned once) and Update (answers and the
// screenshot clock); the window paints the line after each frame's systems.
#pragma once

#include <optional>
#include <string>

#include "client/app_status.hpp"
#include "client/patcher.hpp"
#include "engine/app.hpp"

namespace client::app {

// Marker of the one status line entity.
struct StatusText {};
// Its text; empty shows nothing.
struct StatusLine {
    std::string text;
};

// Resource: a screenshot the window should save from the next frame it shows.
struct ShotRequest {
    std::optional<std::string> path;
};

// Fills a new application (steps 2 to 12 of the plugin order, the status systems) around the
// patch outcome. Step 1, the engine's window and drawing, is the caller's: run() gives it one.
void build(engine::App& app, patcher::PatchStatus status);

// The program: the patch check, the data check (the broken-install window and its exit code
// when it fails), then the application until its window closes. Returns the exit code.
int run();

}  // namespace client::app
