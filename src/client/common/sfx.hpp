// The sound requests any module sends; the audio module's systems in the shell turn them into
// voices (mixer, banks and rules: shell/audio.hpp).
#pragma once

#include <optional>
#include <string_view>

#include "engine/app.hpp"
#include "shared/geometry.hpp"

namespace client::audio {

// Message: play a sound. Keys are literal text; `at` is a world position, absent for a sound
// heard at full loudness (interface sounds, the local player's own actions).
struct Sfx {
    std::string_view key;
    std::optional<shared::Vec2> at;
};

// Message: a walking entity's foot touched the ground.
struct Footstep {
    engine::Entity entity;
    shared::Vec2 at;
};

}  // namespace client::audio
