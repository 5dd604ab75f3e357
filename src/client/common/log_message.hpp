// The message that adds a line to the on-screen log; the log itself is in actors/loot.hpp.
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
