// What the frame benchmarks share: the wall time of each measured app.update(), and the figures
// they print from it. Include as "../frame_times.hpp".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <numeric>
#include <vector>

namespace bench {

struct FrameTimes {
    std::size_t warmup = 0;  // how many more calls of time() run their frame untimed
    std::vector<double> ms;  // one entry per measured frame, in the order run

    // The first `warmup_frames` calls of time() run untimed, while caches fill and first builds run.
    explicit FrameTimes(std::size_t warmup_frames = 0) : warmup(warmup_frames) {}

    // Runs `frame` once and keeps its wall time in milliseconds, once the warm-up is over.
    template <class F>
    void time(F&& frame) {
        if (warmup > 0) {
            --warmup;
            frame();
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The figures need at least one measured frame; with none they are 0.
    [[nodiscard]] double mean() const {
        return ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    }
    [[nodiscard]] double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    // The time that `share` (0..1) of the frames stay within: 0.5 the median, 0.99 the p99.
    [[nodiscard]] double within(double share) const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const auto i = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1));
        return sorted[std::min(i, sorted.size() - 1)];
    }
};

}  // namespace bench
