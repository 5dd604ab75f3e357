// The world view benchmarks' frame timing: runs a windowed app for a warm-up and then a number
// of measured frames, and prints the fastest, median, mean and worst frame with the process's
// CPU time a frame and the renderer's figures of the last frame (its draw's CPU time, draw calls,
// sprites, meshes). On a busy machine the fastest frame and the CPU time a frame show the cost
// best.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include <sys/resource.h>

#include "engine/render/render.hpp"

namespace bench_world_view {

struct FrameRun {
    std::vector<double> frames_ms;  // every measured frame, from one Last stage to the next
    double cpu_ms = 0;              // the process's CPU time over the measured frames, all threads
    engine::RenderStats stats;      // the renderer's figures of the last frame drawn
};

// CPU time of the whole process so far (every thread, the software rasteriser's included).
inline double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs `app` (its window plugins added) for `warmup` frames and then `measured` frames, and
// ends it. Empty frames when the window did not run.
inline FrameRun time_frames(engine::App& app, int warmup, int measured) {
    auto run = std::make_shared<FrameRun>();
    using Clock = std::chrono::steady_clock;
    app.add_systems(engine::Schedule::Last,
                    engine::systems([run, warmup, measured](engine::Local<int> frame, engine::Local<Clock::time_point> last,
                                                            engine::Res<engine::RenderStats> stats,
                                                            engine::MessageWriter<engine::AppExit> exit) {
                        const auto now = Clock::now();
                        if (*frame > warmup) run->frames_ms.push_back(std::chrono::duration<double, std::milli>(now - *last).count());
                        if (*frame == warmup) run->cpu_ms = -cpu_ms();
                        *last = now;
                        if (++*frame > warmup + measured) {
                            run->cpu_ms += cpu_ms();
                            run->stats = *stats;
                            exit.write(engine::AppExit{0});
                        }
                    }));
    if (app.run() != 0) run->frames_ms.clear();
    return *run;
}

// One line: `what`, then the frame figures; or a note on standard error when nothing ran.
inline void print_frames(const char* what, const FrameRun& run) {
    if (run.frames_ms.empty()) {
        std::fprintf(stderr, "%s: the window did not run\n", what);
        return;
    }
    std::vector<double> sorted = run.frames_ms;
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(sorted.size());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / n;
    std::printf("%-52s fastest %6.2f  median %6.2f  mean %6.2f  worst %6.2f ms  CPU %6.2f ms/frame  "
                "last draw %5.2f ms: %u draws, %u sprites, %u meshes\n",
                what, sorted.front(), sorted[sorted.size() / 2], mean, sorted.back(), run.cpu_ms / n,
                run.stats.frame_seconds * 1000, run.stats.draw_calls, run.stats.sprites, run.stats.meshes);
}

}  // namespace bench_world_view
