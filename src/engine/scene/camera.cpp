// Camera conversions and the painter's order.
#include "engine/scene/camera.hpp"

#include "engine/query.hpp"
#include "engine/scene/window.hpp"

#include <algorithm>
#include <tuple>

namespace engine {

// Gathers a camera's position, scale and target size into one CameraView, converts points between
// world and target with it, and sorts draw keys into painting order. The conversions work from the
// view alone and never go back to the world, so a view must be taken anew once the camera moves or
// its target is resized. They are inverses of each other: a change to one needs the matching
// change in the other.
std::optional<CameraView> camera_view(const World& world, Entity e) {
    const Camera* cam = world.get<Camera>(e);
    const GlobalTransform* g = world.get<GlobalTransform>(e);
    if (!cam || !g) return std::nullopt;
    const OrthographicProjection* proj = world.get<OrthographicProjection>(e);
    CameraView v{g->affine.t.xy(), proj ? proj->scale : 1.0f, {}};
    if (cam->target.is_window()) {
        bool found = false;
        // Queries are made on a mutable world; this one only reads.
        for (const Window& w : const_cast<World&>(world).query<const Window, With<PrimaryWindow>>()) {
            // With several matching windows, the last one visited sets the size.
            v.target_size = w.logical_size();
            found = true;
        }
        if (!found) return std::nullopt;
    } else {
        const auto* images = world.get_resource<Assets<Image>>();
        const Image* im = images ? images->get(cam->target.image) : nullptr;
        if (!im) return std::nullopt;
        v.target_size = {static_cast<float>(im->width), static_cast<float>(im->height)};
    }
    return v;
}

Vec2 world_to_viewport(const CameraView& v, Vec2 world) {
    // With translation (100, 50), scale 2 and an 800 x 600 target, world (300, 150) gives rel
    // (100, 50) and so the viewport point (500, 250).
    Vec2 rel = (world - v.translation) / v.scale;
    return {v.target_size.x / 2 + rel.x, v.target_size.y / 2 - rel.y};
}

Vec2 viewport_to_world(const CameraView& v, Vec2 p) {
    Vec2 rel{p.x - v.target_size.x / 2, v.target_size.y / 2 - p.y};
    return v.translation + rel * v.scale;
}

void sort_draw_keys(std::vector<DrawKey>& keys) {
    std::sort(keys.begin(), keys.end(), [](const DrawKey& a, const DrawKey& b) {
        // std::sort is not stable, so `item` settles what is still equal after `entity`.
        return std::tie(a.camera_order, a.layer, a.z, a.entity, a.item) <
               std::tie(b.camera_order, b.layer, b.z, b.entity, b.item);
    });
}

}  // namespace engine
