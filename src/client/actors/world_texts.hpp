// Every text placed at a world point (names, stall signs, plot and banner captions, speech
// bubbles) kept readable: moved apart where they would overlap, the nearest to the player
// staying where it was placed, kept off the HUD's own texts, and out of sight while a HUD piece
// covers the world (the full map).
//
// WorldTextsPlugin runs in PostUpdate after the Overlays stage (every text has been placed for
// the frame) and before the interface is laid out.
#pragma once

#include "engine/app.hpp"

namespace client::world_texts {

struct WorldTextsPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::world_texts
