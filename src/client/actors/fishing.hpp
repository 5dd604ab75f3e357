// Fishing on screen: the server's fish states into FishingView, the bobber's cast arc, bob,
// bite twitch and reel-in, and the line with its rings on the water. It sends nothing: the
// combat display's clicks cast and reel.
//
// FishingPlugin takes the answers in Update; the bobber flight and then the line run in
// PostUpdate's Overlays stage, after the player's sprite was placed for the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app.hpp"
#include "shared/data.hpp"
#include "shared/enums.hpp"

namespace client::fishing {

// The state of the player's fishing round, which the fishing module keeps and the player's pose
// and the combat display's clicks read.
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

// Marker of the two bobber sprites (cap and body).
struct Float {};

// The rod tip's offset from the player during the cast animation's frame (frames past 5 hold 5).
[[nodiscard]] shared::Vec2 cast_tip_offset(std::uint64_t frame, shared::Facing facing);

// The line's points from the rod tip to the bobber's top, at clock `t`; empty when they are
// less than a unit apart.
[[nodiscard]] std::vector<shared::Vec2> line_points(const FishingView& view, double t);

// A ring on the water at clock `t`: its half-width and its alpha; `second` is the ring half a
// period behind.
struct Ring {
    float half_width = 0;
    float alpha = 0;
};
[[nodiscard]] Ring ring_at(double t, bool biting, bool second);

struct FishingPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::fishing
