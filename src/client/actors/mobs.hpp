// The monsters' bodies: each monster the server replicates gets its kind's sheet with a walk
// animation when its kind arrives. MobViewPlugin has one observer and no systems: the walk
// animation places and animates the bodies, the effects leave the corpses.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/app.hpp"
#include "shared/enums.hpp"

namespace client::mobs {

// A kind's sheet: 4 x 4 square cells (rows Down, Left, Right, Up; columns the walk frames).
struct MobSheet {
    std::string_view path;
    std::uint32_t cell = 32;
    bool animate_idle = false;  // keeps cycling while standing
};
[[nodiscard]] MobSheet mob_sheet(shared::combat::MobKind kind);

struct MobViewPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::mobs
