// The drawing platform: a window (SDL2 + OpenGL 3.3 core through the shared window host) that
// runs the app's frame loop, reads input and draws the cameras, sprites, meshes, gizmo lines
// and GUI quads of the world each frame.
//
//   int main() {
//       engine::App app;
//       app.add_plugins(engine::DefaultPlugins{.window = {.title = "Demo", .width = 800, .height = 600}});
//       app.add_systems(engine::Schedule::Startup, systems(spawn_things));
//       return app.run();  // 0, the AppExit code, or 1 when no window can be opened
//   }
//
// A frame: the host waits for the display and hands over window events; the app runs its
// schedules (First .. Last, with the immediate-mode GUI open during Gui); then the renderer
// draws every active camera in ascending order — for each, its world items in painter's order
// (layer, z, entity), then its GUI quads (UiDrawList) — the Dear ImGui windows go on top, and
// the frame is shown. Colours blend in linear space: window and sRGB-image targets are sRGB
// encoded on write, sRGB pictures are decoded when sampled, tints are converted.
//
// Everything here is in namespace engine; the GL internals live in engine::render.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/app.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/ui_draw.hpp"
#include "engine/scene/window.hpp"

namespace window::host {
class Host;
}

namespace engine {

struct WindowSettings {
    std::string title = "Dunmarsh Online";
    float width = 1280;  // logical pixels
    float height = 720;
    std::optional<float> scale_factor_override;
    bool vsync = true;
    bool resizable = true;
    WindowMode mode = WindowMode::Windowed;
};

// Figures of the last frame drawn.
struct RenderStats {
    std::uint32_t draw_calls = 0;
    std::uint32_t sprites = 0;
    std::uint32_t culled_quads = 0;  // sprite and GUI quads wholly outside their camera's view, not drawn
    std::uint32_t meshes = 0;
    std::uint32_t cameras = 0;
    double frame_seconds = 0;  // CPU time of the last draw, submission included
};

// The GPU's time for each pass of a frame, from timer queries, while a benchmark asks for it.
// Insert the resource with `enabled` set; the renderer then brackets each camera's world items,
// its GUI quads and the copy to the window with a query each, and reads them back a few frames
// later (so nothing waits on the GPU), each time replacing `passes` and counting `frames`.
enum class GpuPart : std::uint8_t { World, Gui, Present };
struct GpuPassTime {
    Entity camera;  // null for the copy to the window
    GpuPart part = GpuPart::World;
    double ms = 0;
};
struct GpuTiming {
    bool enabled = false;
    std::vector<GpuPassTime> passes;  // of the newest frame read back
    std::uint64_t frames = 0;         // frames read back so far
};

// The window host of the running app: the ImGui context, its fonts, screenshots. Present from
// the first frame on while the window is open; absent in headless tests.
struct WindowHost {
    window::host::Host* host = nullptr;
};

// Spawns the primary window entity and sets the runner that opens it and drives the frames.
// The loop ends on an AppExit message (its code is returned) or when the window is closed
// (WindowCloseRequested, then exit code 0). When no window can be opened, the runner writes
// "cannot open the window: <reason>" to standard error and returns 1.
struct WindowPlugin {
    WindowSettings window;
    void build(App& app) const;
};

// The renderer's resources and systems: RenderStats, ClearColor, UiDrawList, gizmo drawing.
struct RenderPlugin {
    void build(App& app) const;
};

// Transform, input, assets, gizmos, window and renderer plugins in that order.
struct DefaultPlugins {
    WindowSettings window;
    std::filesystem::path asset_root = "assets";
    ImageSampler default_sampler = ImageSampler::nearest();
    void build(App& app) const;
};

// The GL texture name of an uploaded image, as Dear ImGui takes it; null when the image is not
// on the GPU yet (it is uploaded by the next frame drawn once it exists).
void* gui_texture_id(World& world, Handle<Image> image);

}  // namespace engine
