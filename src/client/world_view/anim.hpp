// Walk animation of characters: each frame, in post-update's Bodies stage (after interpolation
// moved the positions, before the depth sort), every entity with WalkAnim gets its sprite-sheet
// cell from its walk cycle or its one-shot Action and its facing, is mirrored where the sheet
// asks, is placed on the screen's pixel grid, and sends footsteps.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "engine/scene/math.hpp"
#include "shared/enums.hpp"

namespace client::anim {

// The sheet's action strip: frames per action row and their rate.
struct ActionStrip {
    std::uint64_t frames = 0;
    float fps = 0;
};

// Component: a character's sheet layout and walk state. Made through `make`, which refuses what
// the animation cannot show.
struct WalkAnim {
    std::optional<ActionStrip> action;  // absent: the character ignores actions
    std::vector<std::uint64_t> frames;   // sheet column of each walk step
    std::uint64_t columns = 1;           // cells per sheet row
    std::uint64_t step_every = 0;        // a footstep on steps divisible by this (0: step 0 only)
    std::uint64_t last_step = 0;
    std::uint64_t row_base = 0;  // added to the facing's row in walk mode
    std::optional<engine::Vec2> last_pos;
    float fps = 8;    // walk steps per second
    float phase = 0;  // seconds of walking
    float idle = 0;   // seconds since the position last changed
    bool mirror_right = false;
    bool animate_idle = false;
    bool footsteps = false;
    bool diagonal = false;  // two views only: rows 1 and 3

    // The animation as given, or an error naming the fault: an empty walk cycle, an action
    // strip without frames, a rate that is not a positive number.
    [[nodiscard]] static base::Result<WalkAnim> make(WalkAnim fields);
};

// Component: a one-shot action, removed by the animation when it ends or walking cancels it.
struct Action {
    std::uint64_t frame = 0;  // the action cell shown
    float timer = 0;          // seconds since it started
    std::uint8_t block = 0;   // which block of four action rows
    shared::Facing facing = shared::Facing::Down;
    bool hold = false;  // after its frames, alternate the last two until the owner removes it

    // A fresh action for `anim`; refused when it is held and the strip has fewer than 2 frames
    // (there are no last two to alternate).
    [[nodiscard]] static base::Result<Action> make(const WalkAnim& anim, std::uint8_t block, shared::Facing facing,
                                                   bool hold);
};

// The sheet row of a facing and whether the row is shown mirrored.
struct FacingRow {
    std::uint64_t row = 0;
    bool mirror = false;
    bool operator==(const FacingRow&) const = default;
};
[[nodiscard]] FacingRow facing_row(shared::Facing facing, bool diagonal, bool mirror_right);

// One frame of one character: the cell shown, and what the system must do.
struct Frame {
    std::uint64_t row = 0, column = 0;
    bool mirror = false;
    bool footstep = false;       // send a footstep at the position
    bool remove_action = false;  // the action ended or walking cancelled it
};
// Advances the walk state (and the action, when given) by `dt` seconds at position `p`.
[[nodiscard]] Frame advance(WalkAnim& anim, Action* action, engine::Vec2 p, shared::Facing facing, float dt);

// Where a sprite at world coordinate `v` is drawn: on multiples of 1 / max(zoom, 1) world units,
// or `v` itself in the isometric view (which projects afterwards).
[[nodiscard]] float snap(float v, float shown_zoom, bool iso);

// Adds `animate` to post-update's Bodies stage and the footstep messages.
struct AnimPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::anim
