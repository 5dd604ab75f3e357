// The pixel camera: off-screen cameras render the world into an image of the window's logical
// size, its lights (and with the high fog its heights, in the same pass) into images of one texel
// per world pixel, and the fog's soft parts (density, the fires' bleed) into one an eighth of the
// window's size each way; the canvas combines them through the composite material and the window
// camera shows it. Zoom (keys, wheel, default, developer override) and the full-screen toggle run
// in update; the depth sort and the light camera's following run in post-update between the
// drawing stages and transform propagation, so they see this frame's moves and the renderer sees
// their result.
#pragma once

#include <cstdint>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/mesh.hpp"

namespace client::render {

struct WorldCamera {};
struct LightCamera {};
struct FogPassCamera {};
struct FogPassQuad {};
struct WindowCamera {};
struct Canvas {};

// Feet y of a sprite, world units; the depth sort turns it into the transform's z.
struct YSort {
    float key = 0;
};

// The collision overlay (F3).
struct DebugView {
    bool on = false;
};

// The drawing stages of post-update, in this order.
enum class DrawPhase : std::uint8_t { Bodies, Camera, Overlays };

struct PixelView {
    engine::Handle<engine::Image> world_image, light_image, height_image, fog_image;
    engine::Handle<engine::Image> fog_pass_image;  // rgb the fires' bleed, a the fog density
    // The fog pass draws the composite's fog values, mirrored into it before each frame is drawn.
    engine::Handle<engine::Material> composite, fog_pass;
    std::uint32_t width = 64, height = 64;  // of the world image; the light and height images are light_size of it
    std::uint32_t zoom = 0;                 // 1..8 once decided; 0 until then
    float shown_zoom = 0;                   // eased toward zoom; window pixels per world unit
};

// Render layers.
inline constexpr int kCanvasLayer = 1;
inline constexpr int kLightLayer = 2;
inline constexpr int kHeightLayer = 3;
inline constexpr int kFogPassLayer = 4;

// The fog pass image is this many times smaller each way: the fog is soft (its finest noise spans
// tens of world units), its noise costly.
inline constexpr std::uint32_t kFogPassDivisor = 8;
[[nodiscard]] constexpr std::uint32_t fog_pass_size(std::uint32_t full) { return (full + kFogPassDivisor - 1) / kFogPassDivisor; }

// The light and height images have one texel per world pixel at the chosen zoom (the window's size
// divided by it each way): the lights are soft gradients, sampled smoothly, and the heights keep
// the sprites' outlines; at zoom 2 each is a quarter of the fill. `zoom` 0 (not chosen yet)
// counts as 1.
[[nodiscard]] constexpr std::uint32_t light_divisor(std::uint32_t zoom) { return zoom < 1 ? 1 : zoom > 8 ? 8 : zoom; }
[[nodiscard]] constexpr std::uint32_t light_size(std::uint32_t full, std::uint32_t zoom) {
    return (full + light_divisor(zoom) - 1) / light_divisor(zoom);
}

// Cameras, canvas, zoom, drawing stages. Needs the scene plugins (transforms, input, assets).
struct PixelCameraPlugin {
    void build(engine::App& app) const;
};
// Depth sort and the collision overlay.
struct WorldRenderPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::render
