// The state of the player's fishing round, which the fishing module keeps and the player's pose
// and the combat display's clicks read.
#pragma once

#include "shared/data.hpp"

namespace client::fishing {

struct FishingView {
    bool cast_out = false;  // the bobber is flying to or lying at `spot`
    shared::Vec2 spot{};
    bool reeling = false;  // the bobber is flying back to the rod
    shared::Vec2 reel_from{};
    float reel = 0;
    bool drawn = false;
    shared::Vec2 bobber{}, tip{};
    float slack = 0;
    float flight = 0;
    bool bite = false;
};

}  // namespace client::fishing
