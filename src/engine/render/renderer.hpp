// The GL renderer behind RenderPlugin (internal to the render library): GPU copies of images
// and meshes, material programs, and the per-frame camera passes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl.hpp"
#include "engine/render/render.hpp"

namespace engine::render {

class Renderer {
public:
    // Needs the window's GL context current; fails with the driver's message.
    static base::Result<std::unique_ptr<Renderer>> create();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws every active camera into its target. Window cameras draw straight into the default
    // framebuffer of `width` x `height` physical pixels when it encodes sRGB itself, else into an
    // sRGB frame of the renderer's that is then copied in (DM_WINDOW_COPY=1 forces the copy).
    void draw(World& world, int width, int height, float scale_factor);
    // The texture of an image, uploaded now if it is not yet; 0 when there is no such image.
    std::uint32_t texture_of(World& world, Handle<Image> image);

private:
    Renderer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The running renderer, for gui_texture_id; set by the window runner.
struct RendererSlot {
    Renderer* renderer = nullptr;
};

}  // namespace engine::render
