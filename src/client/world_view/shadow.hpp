// The soft ground shadow every prop and character stands on: one 64 x 32 picture, painted once
// before start-up (so every spawner finds it) and stretched under each owner.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"

namespace client::shadow {

inline constexpr std::uint32_t kWidth = 64;
inline constexpr std::uint32_t kHeight = 32;

struct ShadowImage {
    engine::Handle<engine::Image> image;
};

// Alpha of pixel (column, row): three soft rings by the distance to the centre in ellipse units.
[[nodiscard]] std::uint8_t shadow_alpha(std::uint32_t column, std::uint32_t row);
// The picture's RGBA bytes, rows from the top.
[[nodiscard]] std::vector<std::uint8_t> shadow_pixels();

// Paints the picture in pre-start-up and inserts ShadowImage.
struct ShadowPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::shadow
