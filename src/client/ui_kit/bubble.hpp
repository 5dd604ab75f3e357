// Speech bubbles over speaking characters: the node a chat line or a townsfolk's or worker's
// chatter spawns. Placing and removing them is the social module's (panels/social_ui.hpp,
// place_bubbles in PostUpdate's Overlays stage).
#pragma once

#include <string>

#include "engine/app.hpp"

namespace client::social_ui {

// Component of a speech-bubble node: whose words it shows and for how long it has.
struct Bubble {
    engine::Entity speaker;
    float age = 0;  // seconds
};
inline constexpr float kBubbleSecs = 4.5f;

// Spawns one speech bubble showing `text` over `speaker`, hidden and in the world layer under
// the interface; place_bubbles places and shows it once it has been laid out, and removes it.
void spawn_bubble(engine::Commands& commands, engine::Entity speaker, std::string text);

}  // namespace client::social_ui
