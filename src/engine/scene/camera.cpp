// Camera conversions and the painter's order.
#include "engine/scene/camera.hpp"

#include <algorithm>
#include <tuple>

namespace engine {

Vec2 world_to_viewport(const CameraView& v, Vec2 world) {
    Vec2 rel = (world - v.translation) / v.scale;
    return {v.target_size.x / 2 + rel.x, v.target_size.y / 2 - rel.y};
}

Vec2 viewport_to_world(const CameraView& v, Vec2 p) {
    Vec2 rel{p.x - v.target_size.x / 2, v.target_size.y / 2 - p.y};
    return v.translation + rel * v.scale;
}

void sort_draw_keys(std::vector<DrawKey>& keys) {
    std::sort(keys.begin(), keys.end(), [](const DrawKey& a, const DrawKey& b) {
        return std::tie(a.camera_order, a.layer, a.z, a.entity, a.item) <
               std::tie(b.camera_order, b.layer, b.z, b.entity, b.item);
    });
}

}  // namespace engine
