// Speech bubbles over characters.
#pragma once

#include <string>

#include "engine/app.hpp"

namespace client::social_ui {

// A bubble's owner and age; the bubble systems place it over its owner and remove it.
struct Bubble {
    engine::Entity owner;
    float age = 0;  // seconds
};

// Spawns one speech bubble showing `text` over `owner`: dark text on a light background,
// wrapped at 220 px.
void spawn_bubble(engine::Commands& commands, engine::Entity owner, std::string text);

}  // namespace client::social_ui
