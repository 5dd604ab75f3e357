// The on-screen log's message: modules add a line to the log by writing it.
#pragma once

#include <string>

#include "engine/scene/color.hpp"

namespace client::loot {

// One line of the on-screen log, in its colour (sRGB with alpha).
struct LogMessage {
    std::string text;
    engine::Srgba colour;
};

}  // namespace client::loot
