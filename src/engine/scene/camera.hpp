// Cameras as entities. A camera with a GlobalTransform draws, in ascending `order`, the
// visible sprites, meshes and gizmo lines that share a render layer with it, into the primary
// window or into an image, then the GUI quads queued for it (ui_draw.hpp). Within a camera,
// items are painted by layer, then by z, then by entity (stable for equal z).
//
// The projection is orthographic, centred on the camera's translation, y up: one world unit
// per target pixel (logical pixels for the window) at scale 1; a larger scale shows more.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/entity.hpp"
#include "engine/world.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"
#include "engine/scene/transform.hpp"

namespace engine {

// Where a camera draws: the primary window (an empty image handle) or a render-target image.
struct RenderTarget {
    Handle<Image> image;
    bool is_window() const { return image.is_null(); }
    static RenderTarget window() { return {}; }
    static RenderTarget to_image(Handle<Image> h) { return {h}; }
    bool operator==(const RenderTarget&) const = default;
};

enum class ClearMode : std::uint8_t {
    Default,  // ClearColor resource
    Custom,   // `clear_color`
    None,     // keep what the target holds
};

struct Camera {
    int order = 0;
    bool is_active = true;
    RenderTarget target;
    ClearMode clear = ClearMode::Default;
    Color clear_color = Srgba::BLACK;
    // With an image target: drawn with a depth buffer, so where sprites overlap the one of greater
    // z shows whatever order they are drawn in (equal z: the later), and sprites batch by picture
    // alone. For opaque and cut-out sprites; a blended one would blend over what happened to be
    // drawn first. Additive materials neither test nor write depth: light adds up the same in any
    // order. Ignored for the window.
    bool depth_sorted = false;
    // With an image target: a second image of the same size drawn in the same pass. Materials
    // whose `target` is ColorTarget::Second write it alone; every other draw writes the first
    // alone. Cleared with the first, to the same colour. Null, of another size or for the window:
    // none, and Second materials draw nothing.
    Handle<Image> second_target{};
};

struct OrthographicProjection {
    float scale = 1;
};

// The clear colour of cameras with ClearMode::Default.
struct ClearColor {
    Color color = Srgba{0.17f, 0.17f, 0.17f, 1};
};

// Everything the conversions need to know of one camera.
struct CameraView {
    Vec2 translation;     // the camera's global translation
    float scale = 1;      // the projection scale
    Vec2 target_size;     // the target in its own units: logical pixels for the window
};

// The view of a camera entity: its global translation, its projection scale and its target's
// size (the primary window's logical size, or the image's). Empty when the entity is no camera
// with a GlobalTransform, or its target is gone.
std::optional<CameraView> camera_view(const World& world, Entity camera);

// A world position to a position in the target, origin top-left, y down, in target units.
Vec2 world_to_viewport(const CameraView& view, Vec2 world);
// The inverse: a target position (a cursor) to the world.
Vec2 viewport_to_world(const CameraView& view, Vec2 viewport);
// world_to_viewport divided by the GUI scale: a position for GUI nodes.
inline Vec2 world_to_ui(const CameraView& view, Vec2 world, float ui_scale) {
    return world_to_viewport(view, world) / ui_scale;
}

// The painter's order of what a frame draws.
struct DrawKey {
    int camera_order = 0;
    int layer = 0;
    float z = 0;
    std::uint32_t entity = 0;  // spawn index: stable among equal z
    std::uint32_t item = 0;    // caller's index of the item
};
// Sorts by camera order, then layer, then z, then entity.
void sort_draw_keys(std::vector<DrawKey>& keys);

}  // namespace engine
