// Sections: checked construction; the per-character step; the system and plugin.
#include "client/world_view/anim.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "client/common/sfx.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/movement.hpp"

namespace client::anim {

// ---- checked construction

base::Result<WalkAnim> WalkAnim::make(WalkAnim fields) {
    if (fields.frames.empty()) return base::error("walk animation: the walk cycle has no frames");
    // The negated comparison also refuses NaN, for which every ordered comparison is false;
    // isfinite then refuses infinity.
    if (!(fields.fps > 0) || !std::isfinite(fields.fps))
        return base::error("walk animation: walk steps per second must be a positive number, not " +
                           std::to_string(fields.fps));
    if (fields.action) {
        if (fields.action->frames == 0) return base::error("walk animation: the action strip has no frames");
        if (!(fields.action->fps > 0) || !std::isfinite(fields.action->fps))
            return base::error("walk animation: action frames per second must be a positive number, not " +
                               std::to_string(fields.action->fps));
    }
    return fields;
}

base::Result<Action> Action::make(const WalkAnim& anim, std::uint8_t block, shared::Facing facing, bool hold) {
    // Without an action strip the call succeeds even when held, because advance ignores the action
    // of such a character.
    if (hold && anim.action && anim.action->frames < 2)
        return base::error("held action: the action strip has " + std::to_string(anim.action->frames) +
                           " frame(s); holding alternates the last two");
    return Action{0, 0, block, facing, hold};
}

// ---- the per-character step

namespace {
// floor(x) as a step number: 0 for a negative or NaN value, the largest number past it.
std::uint64_t to_steps(float x) {
    // Converting a float outside the integer's range is undefined, so the bound is tested first.
    // 2^64 is exact as a float, while the largest 64-bit integer is not.
    constexpr float kBig = 18446744073709551616.0f;  // 2^64
    if (!(x > 0)) return 0;
    if (x >= kBig) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}
}  // namespace

FacingRow facing_row(shared::Facing facing, bool diagonal, bool mirror_right) {
    using shared::Facing;
    // The sheet has one row per vertical view here, and mirroring supplies the other side: Down
    // and Right share row 1, Left and Up share row 3.
    if (diagonal) {
        switch (facing) {
            case Facing::Down: return {1, false};
            case Facing::Left: return {3, false};
            case Facing::Right: return {1, true};
            case Facing::Up: return {3, true};
        }
    }
    switch (facing) {
        case Facing::Down: return {0, false};
        case Facing::Left: return {1, false};
        case Facing::Right: return mirror_right ? FacingRow{1, true} : FacingRow{2, false};
        case Facing::Up: return {3, false};
    }
    return {0, false};
}

Frame advance(WalkAnim& anim, Action* action, engine::Vec2 p, shared::Facing facing, float dt) {
    // 1. Movement: a character counts as moving until it has stood still for 0.12 s.
    bool moving = false;
    // The distance is measured from the previous call, not over time. The first call has no last
    // position and takes the idle branch, yet still counts as moving because idle starts at 0.
    if (anim.last_pos && std::hypot(p.x - anim.last_pos->x, p.y - anim.last_pos->y) > 0.01f) {
        anim.idle = 0;
        moving = true;
    } else {
        anim.idle += dt;
        moving = anim.idle < 0.12f;
    }
    anim.last_pos = p;
    // 2. Walk clock.
    anim.phase = moving || anim.animate_idle ? anim.phase + dt : 0.0f;

    // 3. Action.
    Frame out;
    bool action_mode = false;
    if (action && anim.action) {
        const std::uint64_t n = anim.action->frames;
        const float r = anim.action->fps;
        action->timer += dt;
        std::uint64_t i = to_steps(action->timer * r);
        // Walking cancels only after 0.15 s. That is longer than the 0.12 s standstill delay, so a
        // character that stops just as it acts is no longer "moving" when this test begins to
        // apply.
        if (moving && action->timer > 0.15f) {
            out.remove_action = true;
        } else if (i < n) {
            action->frame = i;
            action_mode = true;
        } else if (!action->hold) {
            out.remove_action = true;
        } else if (n < 2) {
            // Held with no two frames to alternate (refused by Action::make): keep the last.
            action->frame = n == 0 ? 0 : n - 1;
            action_mode = true;
        } else {
            // Each of the two held cells shows for 0.4 s. With 4 frames at 8 per second the strip
            // ends at 0.5 s; at 0.95 s held is 0.45, to_steps(1.125) is 1, and cell 2 + 1 = 3 is
            // shown.
            float held = action->timer - static_cast<float>(n) / r;
            action->frame = n - 2 + to_steps(held * 2.5f) % 2;
            action_mode = true;
        }
    }
    // 4. Facing.
    FacingRow fr = facing_row(action_mode ? action->facing : facing, anim.diagonal, anim.mirror_right);
    // 5. Step (an empty cycle, refused by WalkAnim::make, stays on step 0).
    const std::uint64_t cycle = anim.frames.size();
    // The test for an empty cycle prevents a modulo by zero. At 8 steps per second, a phase of 0.3
    // s gives 2.4, hence step 2 of a four-step cycle.
    std::uint64_t step = cycle == 0 ? 0 : to_steps(anim.phase * anim.fps) % cycle;
    // 6. Cell.
    if (action_mode) {
        // Action blocks start below the first four rows: facing row 2 in block 1 lands on row 2 +
        // 4 + 4 = 10. row_base plays no part here.
        out.row = fr.row + 4 * std::uint64_t{action->block} + 4;
        out.column = action->frame;
    } else {
        out.row = fr.row + anim.row_base;
        // A standing character shows column 0 itself, not the column listed for step 0.
        out.column = (moving || anim.animate_idle) && cycle != 0 ? anim.frames[step] : 0;
    }
    out.mirror = fr.mirror;
    // 7. Footstep, once per step change.
    bool on_beat = anim.step_every == 0 ? step == 0 : step % anim.step_every == 0;
    // Standing resets the step to 0 unless idle animation is on, so setting off makes no sound at
    // step 0. With step_every 2 and four steps, the first footstep comes at step 2, the next at
    // step 0.
    out.footstep = anim.footsteps && moving && step != anim.last_step && on_beat;
    // 8.
    anim.last_step = step;
    return out;
}

float snap(float v, float shown_zoom, bool iso) {
    if (iso) return v;
    // The lower limit of 1 avoids dividing by zero and keeps the grid no coarser than one unit. At
    // zoom 3, 10.4 becomes round(31.2) / 3 = 10.33.
    float z = std::max(shown_zoom, 1.0f);
    return std::round(v * z) / z;
}

// ---- the system

namespace {

void animate(engine::Res<engine::Time> time, engine::OptRes<render::PixelView> view,
             engine::Query<engine::Entity, const shared::Position, const shared::Facing, WalkAnim, engine::Sprite,
                           engine::Transform, render::YSort, engine::Opt<Action>>
                 characters,
             engine::MessageWriter<audio::Footstep> footsteps, engine::Commands commands) {
    const float dt = time->delta_secs();
    const float zoom = view ? view->shown_zoom : 1.0f;
    const bool iso = iso::enabled();
    for (auto [e, pos, facing, anim, sprite, transform, ysort, action] : characters) {
        Action* act = action ? &*action : nullptr;
        Frame f = advance(*anim, act, {pos.x, pos.y}, facing, dt);
        if (f.remove_action) commands.entity(e).remove<Action>();
        if (f.footstep) footsteps.write(audio::Footstep{e, {pos.x, pos.y}});

        // Values are compared through read() first, and the mutable access is used only where
        // something differs.
        const engine::Sprite& s = sprite.read();
        if (s.flip_x != f.mirror) sprite->flip_x = f.mirror;
        if (s.atlas) {
            // Cells are numbered row by row: row 10, column 3 on a sheet of 8 columns is index 83.
            auto index = static_cast<std::uint32_t>(f.row * anim.read().columns + f.column);
            if (s.atlas->index != index) sprite->atlas->index = index;
        }
        engine::Vec3 at{snap(pos.x, zoom, iso), snap(pos.y, zoom, iso), transform.read().translation.z};
        if (transform.read().translation != at) transform->translation = at;
        // The sort key uses the unsnapped position, so the depth order does not depend on the
        // zoom.
        if (ysort.read().key != pos.y) ysort->key = pos.y;
    }
}

}  // namespace

void AnimPlugin::build(engine::App& app) const {
    app.add_message<audio::Footstep>().add_systems(engine::Schedule::PostUpdate,
                                                   engine::systems(animate).in_set(render::DrawPhase::Bodies));
}

}  // namespace client::anim
