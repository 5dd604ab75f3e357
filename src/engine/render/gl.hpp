// OpenGL helpers of the renderer: shader programs with the driver's messages, textures made
// from images, and render-target framebuffers. Need the window's GL context current.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "engine/scene/image.hpp"

namespace engine::render {

// Compiles and links a vertex and a fragment stage. Fails with the stage's name and the
// driver's log.
base::Result<std::uint32_t> build_program(const std::string& vertex, const std::string& fragment);

// A texture with an optional framebuffer (render targets).
struct GpuImage {
    std::uint32_t texture = 0;
    std::uint32_t framebuffer = 0;
    std::uint32_t depth = 0;  // a depth buffer on the framebuffer, made on first need
    bool second = false;      // the framebuffer draws into a second texture too (attach_second)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageFormat format = ImageFormat::Rgba8Srgb;
    ImageSampler sampler;
    std::uint64_t version = 0;
};

// Makes or refreshes `gpu` from `image`: the storage is made again when the size or format
// changed, the pixels re-sent when there are any, the sampler applied.
void upload_image(GpuImage& gpu, const Image& image, ImageSampler sampler);
// Attaches a framebuffer to a target's texture once.
bool ensure_framebuffer(GpuImage& gpu);
// Adds a depth buffer the texture's size to its framebuffer once; needs ensure_framebuffer first.
// False (and none kept) when the driver cannot draw with it.
bool ensure_depth(GpuImage& gpu);
// Attaches `texture` (the same size) as the framebuffer's second colour target and draws into
// both, or with 0 draws into the first alone again; needs ensure_framebuffer first. Attaches
// each time it is called: a texture deleted and made again may come back under the same name.
// False (and the first alone drawn into) when the driver cannot draw so.
bool attach_second(GpuImage& gpu, std::uint32_t texture);
void release_image(GpuImage& gpu);

}  // namespace engine::render
