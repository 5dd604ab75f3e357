// Stored golden pictures for the window tests: a screenshot matches its picture when every colour
// channel is within a tolerance, save a few stray pixels (noise rounding differently on another
// CPU). With DM_UPDATE_GOLDENS=1 in the environment the picture is written instead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "window/image.hpp"

namespace golden {

// Whether this run rewrites the stored pictures.
inline bool updating() {
    const char* update = std::getenv("DM_UPDATE_GOLDENS");
    return update && std::string(update) == "1";
}

// Compares `shot` with the stored picture `path`: at most one pixel in a thousand with a channel
// more than `tolerance` away. `kept_in` names where the shot was kept, for the failure message.
inline ::testing::AssertionResult matches(const window::image::Image& shot, const std::filesystem::path& path,
                                          const std::filesystem::path& kept_in, int tolerance = 3) {
    if (shot.rgba.empty()) return ::testing::AssertionFailure() << "no shot was taken";
    if (updating()) {
        std::filesystem::create_directories(path.parent_path());
        if (auto written = window::image::write_png(path, shot); !written)
            return ::testing::AssertionFailure() << "cannot write " << path << ": " << written.error();
        return ::testing::AssertionSuccess() << "written " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "no golden picture " << path << " (DM_UPDATE_GOLDENS=1 writes it)";
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto stored = window::image::decode_png(std::as_bytes(std::span(chars)), 64u << 20);
    if (!stored) return ::testing::AssertionFailure() << path << ": " << stored.error();
    if (stored->width != shot.width || stored->height != shot.height)
        return ::testing::AssertionFailure() << path << " is " << stored->width << " x " << stored->height << ", the shot "
                                             << shot.width << " x " << shot.height;
    // A pixel is off when any colour channel differs by more than the tolerance.
    std::size_t off = 0, first = 0;
    int worst = 0;
    const std::size_t pixels = stored->rgba.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int{stored->rgba[i * 4 + c]} - int{shot.rgba[i * 4 + c]}));
        if (d > tolerance) {
            if (off++ == 0) first = i;
            worst = std::max(worst, d);
        }
    }
    if (off * 1000 <= pixels) return ::testing::AssertionSuccess();
    const auto w = static_cast<std::size_t>(shot.width);
    return ::testing::AssertionFailure() << off << " of " << pixels << " pixels differ from " << path << " by more than "
                                         << tolerance << " (worst " << worst << ", first at " << first % w << ", " << first / w
                                         << "); the shot is in " << kept_in;
}

}  // namespace golden
