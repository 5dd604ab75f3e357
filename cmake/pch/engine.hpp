// Precompiled for the engine's libraries and the networking layer: the application, the world and
// its query and system templates, which every engine source parses.
#pragma once

#include "pch/std.hpp"

#include "engine/app.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/transform.hpp"
