/*
 * Runs the world frame by frame: start-up schedules once, then the clocks, the message swap and
 * the frame's schedules, with fixed ticks between Update and PostUpdate. The swap depends on flags
 * left by earlier frames, because ticks run after it. run either hands the loop to the runner or
 * repeats update until an exit is read.
 */
#include "engine/app.hpp"

namespace engine {

App::App() {
    world_.insert_resource(Time{});
    world_.insert_resource(VirtualTime{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(TimeSource{});
    world_.add_message<AppExit>();
}

App& App::add_systems(Schedule s, SystemConfigs systems) {
    world_.schedules().add_systems(s, std::move(systems), world_);
    return *this;
}

App& App::configure_sets(Schedule s, SetConfigs sets) {
    world_.schedules().configure_sets(s, std::move(sets), world_);
    return *this;
}

void App::advance_time() {
    Duration raw{};
    // A manual step leaves last_frame_ alone, so the steady clock is not consulted at all.
    if (const auto& step = world_.resource<TimeSource>().manual_step) {
        raw = *step;
    } else {
        auto now = std::chrono::steady_clock::now();
        // The first frame has no earlier time point and so a raw step of zero; start-up work is
        // not counted either, as it runs before this.
        if (last_frame_) raw = std::chrono::duration_cast<Duration>(now - *last_frame_);
        last_frame_ = now;
    }
    VirtualTime& clock = world_.resource_mut<VirtualTime>();
    clock.advance(raw);
    // Time and the fixed clock take the virtual clock's delta, not the raw one, so both follow
    // what advance made of it.
    world_.resource_mut<Time>() = Time{clock.delta, clock.elapsed};
    world_.resource_mut<FixedTime>().accumulate(clock.delta);
}

void App::update() {
    if (!started_) {
        started_ = true;
        world_.run_schedule(Schedule::PreStartup);
        world_.run_schedule(Schedule::Startup);
        world_.run_schedule(Schedule::PostStartup);
    }
    advance_time();
    if (ticked_since_swap_ || ++frames_since_swap_ >= kMaxMessageHoldFrames) {
        world_.update_messages();
        ticked_since_swap_ = false;
        frames_since_swap_ = 0;
    }
    world_.run_schedule(Schedule::First);
    world_.run_schedule(Schedule::PreUpdate);
    world_.run_schedule(Schedule::Update);
    // A frame may run no tick, one or several, depending on the time accumulated.
    while (world_.resource_mut<FixedTime>().expend()) {
        world_.run_fixed_tick();
        ticked_since_swap_ = true;
    }
    world_.run_schedule(Schedule::PostUpdate);
    world_.run_schedule(Schedule::Gui);
    world_.run_schedule(Schedule::Last);
}

int App::run() {
    int code = 0;
    if (runner_) {
        code = runner_(*this);
    } else {
        for (;;) {
            update();
            if (auto exit = exit_requested()) {
                code = exit->code;
                break;
            }
        }
    }
    finished_ = true;
    return code;
}

App& App::set_runner(std::function<int(App&)> runner) {
    runner_ = std::move(runner);
    return *this;
}

std::optional<AppExit> App::exit_requested() {
    std::optional<AppExit> first;
    // Reading goes through to the end so that the cursor passes later exits too; they are dropped,
    // not returned by the next call.
    for (const AppExit& exit : exit_cursor_.read(world_.resource<Messages<AppExit>>())) {
        if (!first) first = exit;
    }
    return first;
}

}  // namespace engine
