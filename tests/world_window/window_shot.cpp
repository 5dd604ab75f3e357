// Golden pictures and the composite's parameters for the world view's window tests.
#include "window_shot.hpp"

#include "../golden/golden.hpp"

namespace world_window {

// Replaces the composite material's whole uniform block, so fields the caller leaves at their
// defaults overwrite earlier values too.
void set_composite(World& w, const client::render::CompositeParams& params) {
    auto& view = w.resource<client::render::PixelView>();
    Material* m = w.resource_mut<Assets<Material>>().get_mut(view.composite);
    // CompositeParams must fill a whole number of Vec4s: this division rounds down, while the copy
    // below writes every byte.
    m->uniforms.resize(sizeof(params) / sizeof(Vec4));
    std::memcpy(static_cast<void*>(m->uniforms.data()), &params, sizeof(params));
}

::testing::AssertionResult matches_golden(const Shot& shot, const std::string& name, int tolerance) {
    const window::image::Image picture{static_cast<int>(shot.image.width), static_cast<int>(shot.image.height), shot.image.data};
    // The name alone picks the stored picture: "scene_fog_off" is compared with scene_fog_off.png
    // in DM_GOLDEN_DIR.
    return golden::matches(picture, fs::path(DM_GOLDEN_DIR) / (name + ".png"), DM_SHOT_DIR, tolerance);
}

}  // namespace world_window
