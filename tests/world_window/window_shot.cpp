// Golden pictures and the composite's parameters for the world view's window tests.
#include "window_shot.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace world_window {

void set_composite(World& w, const client::render::CompositeParams& params) {
    auto& view = w.resource<client::render::PixelView>();
    Material* m = w.resource_mut<Assets<Material>>().get_mut(view.composite);
    m->uniforms.resize(sizeof(params) / sizeof(Vec4));
    std::memcpy(static_cast<void*>(m->uniforms.data()), &params, sizeof(params));
}

::testing::AssertionResult matches_golden(const Shot& shot, const std::string& name, int tolerance) {
    const fs::path path = fs::path(DM_GOLDEN_DIR) / (name + ".png");
    if (shot.image.data.empty()) return ::testing::AssertionFailure() << "no shot was taken";
    const char* update = std::getenv("DM_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        window::image::Image out{static_cast<int>(shot.image.width), static_cast<int>(shot.image.height), shot.image.data};
        if (auto written = window::image::write_png(path, out); !written)
            return ::testing::AssertionFailure() << "cannot write " << path << ": " << written.error();
        return ::testing::AssertionSuccess() << "written " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "no golden picture " << path << " (DM_UPDATE_GOLDENS=1 writes it)";
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto golden = window::image::decode_png(std::as_bytes(std::span(chars)), 64u << 20);
    if (!golden) return ::testing::AssertionFailure() << path << ": " << golden.error();
    if (golden->width != static_cast<int>(shot.image.width) || golden->height != static_cast<int>(shot.image.height))
        return ::testing::AssertionFailure() << path << " is " << golden->width << " x " << golden->height << ", the shot "
                                             << shot.image.width << " x " << shot.image.height;
    // A pixel is off when any colour channel differs by more than the tolerance.
    std::size_t off = 0, first = 0;
    int worst = 0;
    const std::size_t pixels = golden->rgba.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int{golden->rgba[i * 4 + c]} - int{shot.image.data[i * 4 + c]}));
        if (d > tolerance) {
            if (off++ == 0) first = i;
            worst = std::max(worst, d);
        }
    }
    if (off * 1000 <= pixels) return ::testing::AssertionSuccess();
    const std::size_t w = shot.image.width;
    return ::testing::AssertionFailure() << off << " of " << pixels << " pixels differ from " << path << " by more than "
                                         << tolerance << " (worst " << worst << ", first at " << first % w << ", " << first / w
                                         << "); the shot is in " << DM_SHOT_DIR;
}

}  // namespace world_window
