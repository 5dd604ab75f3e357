/*
 * Paints the shadow picture pixel by pixel in memory and publishes its handle as a resource before
 * start-up.
 */
#include "client/world_view/shadow.hpp"

#include <cmath>

#include "engine/scene/asset.hpp"

namespace client::shadow {

std::uint8_t shadow_alpha(std::uint32_t column, std::uint32_t row) {
    // Adding a half samples the pixel's centre, so columns 0 and 63 give -0.984 and 0.984, evenly
    // about the middle. The divisors are half of kWidth and kHeight and must follow them.
    float dx = (static_cast<float>(column) + 0.5f) / 32.0f - 1.0f;
    float dy = (static_cast<float>(row) + 0.5f) / 16.0f - 1.0f;
    float d = std::sqrt(dx * dx + dy * dy);
    // The rings are tested from the inside out, so the first match wins. The corner pixel (0, 0)
    // has d about 1.38 and stays clear.
    if (d <= 0.46f) return 127;
    if (d <= 0.72f) return 91;
    if (d <= 1.0f) return 51;
    return 0;
}

std::vector<std::uint8_t> shadow_pixels() {
    std::vector<std::uint8_t> px;
    px.reserve(kWidth * kHeight * 4);
    for (std::uint32_t j = 0; j < kHeight; ++j) {
        for (std::uint32_t k = 0; k < kWidth; ++k) {
            px.insert(px.end(), {12, 16, 10, shadow_alpha(k, j)});
        }
    }
    return px;
}

namespace {
void paint_shadow(engine::ResMut<engine::Assets<engine::Image>> images, engine::Commands commands) {
    auto picture = engine::Image::rgba8(kWidth, kHeight, shadow_pixels());
    picture.sampler = engine::ImageSampler::nearest();
    picture.keep_cpu = false;  // only the renderer needs it
    commands.insert_resource(ShadowImage{images->add(std::move(picture))});
}
}  // namespace

void ShadowPlugin::build(engine::App& app) const {
    // The store is made here when no renderer did.
    app.init_resource<engine::Assets<engine::Image>>().add_systems(engine::Schedule::PreStartup, paint_shadow);
}

}  // namespace client::shadow
