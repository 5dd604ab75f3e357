// Clocks. Each frame the source clock (the real clock, or a fixed manual step in tests) moves
// the virtual clock, which may be paused, slowed or sped up and is capped per frame; the fixed
// clock then runs as many fixed ticks as the virtual time covers. `Time` is what systems read:
// the virtual clock in frame schedules, the fixed clock inside the fixed-tick schedules.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace engine {

using Duration = std::chrono::nanoseconds;

inline constexpr Duration kDefaultFixedTimestep{33'333'333};  // 30 ticks a second

struct Time {
    Duration delta{};
    Duration elapsed{};
    float delta_secs() const { return std::chrono::duration<float>(delta).count(); }
    double elapsed_secs() const { return std::chrono::duration<double>(elapsed).count(); }
};

// Where each frame's raw delta comes from. With `manual_step` set, every frame lasts exactly
// that long and the real clock is ignored: tests step frames deterministically.
struct TimeSource {
    std::optional<Duration> manual_step;
};

struct VirtualTime {
    bool paused = false;
    double relative_speed = 1.0;
    // A long stall (a breakpoint, a dragged window) counts as this much at most, so the fixed
    // loop never has to catch up more than a few ticks.
    Duration max_delta = std::chrono::milliseconds(250);
    Duration delta{};
    Duration elapsed{};

    // Moves the clock by a raw frame delta.
    void advance(Duration raw);
};

struct FixedTime {
    Duration timestep = kDefaultFixedTimestep;
    Duration overstep{};  // virtual time not yet consumed by ticks
    Duration elapsed{};   // fixed clock: timestep times the ticks run by the loop
    // The number of ticks the loop has run; inside the fixed schedules, the number of the tick
    // running (the first is 1, a replayed one shows its own number).
    std::uint64_t tick = 0;
    // Set while World::replay_fixed_tick re-runs a tick that already ran: systems with side
    // effects (sounds, messages to the interface, spawned effects) leave them out.
    bool rollback = false;

    // Adds virtual time; then each successful `expend` is one tick due.
    void accumulate(Duration virtual_delta) { overstep += virtual_delta; }
    bool expend() {
        if (overstep < timestep) return false;
        overstep -= timestep;
        elapsed += timestep;
        ++tick;
        return true;
    }
    // How far the virtual clock is into the next tick, in [0, 1): for interpolation.
    double overstep_fraction() const {
        return std::chrono::duration<double>(overstep) / std::chrono::duration<double>(timestep);
    }
};

}  // namespace engine
