// Images: pixel data with a format and a sampler, as CPU values in Assets<Image>. The renderer
// uploads each image (again whenever it is modified) and renders into render-target images.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"

namespace engine {

struct AlphaCoverage;  // sprite.hpp

enum class ImageFormat : std::uint8_t {
    Rgba8Srgb,    // colour pictures; sampling returns linear values
    Rgba8Unorm,   // data that is not colour
    Rgba16Float,  // linear, high dynamic range
    R8Unorm,      // one channel, read as red
    Rg8Unorm,     // two channels of data, read as red and green
    Rg11B10Float, // linear, high dynamic range, no alpha: half the bytes of Rgba16Float
};
std::uint32_t bytes_per_pixel(ImageFormat format);

enum class FilterMode : std::uint8_t { Nearest, Linear };

// Always clamped to the edge; no mipmaps.
struct ImageSampler {
    FilterMode mag = FilterMode::Nearest;
    FilterMode min = FilterMode::Nearest;
    bool operator==(const ImageSampler&) const = default;
    static constexpr ImageSampler nearest() { return {}; }
    static constexpr ImageSampler linear() { return {FilterMode::Linear, FilterMode::Linear}; }
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ImageFormat format = ImageFormat::Rgba8Srgb;
    // Rows top to bottom, bytes_per_pixel(format) each pixel. Empty for a render target (it
    // starts zero-filled on the GPU) and for an image whose CPU copy was dropped after upload.
    std::vector<std::uint8_t> data;
    std::optional<ImageSampler> sampler;  // none: the app's default sampler (ImageSettings)
    // Keep `data` after upload (CPU pixel access); otherwise the renderer drops it.
    bool keep_cpu = true;
    // Cameras may render into it.
    bool render_target = false;
    // Where the picture has any alpha, worked out by the renderer before it drops the CPU copy
    // (or when a sprite first shows a picture that keeps it); null before then and for render
    // targets.
    std::shared_ptr<const AlphaCoverage> coverage = nullptr;

    // A picture from straight-alpha sRGB RGBA8 pixels (width * height * 4 bytes).
    static Image rgba8(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels);
    static Image solid(std::uint32_t width, std::uint32_t height, Srgba colour);
    // A zero-filled target for cameras.
    static Image target(std::uint32_t width, std::uint32_t height, ImageFormat format);
    // New size; the pixels are zero-filled again (kept on the CPU only when data was there).
    void resize(std::uint32_t w, std::uint32_t h);
};

// The sampler of images that name none: nearest and clamped unless the app says otherwise.
struct ImageSettings {
    ImageSampler default_sampler = ImageSampler::nearest();
};

// The 1 x 1 opaque white image every Assets<Image> holds from the start (sprites without a
// picture, untextured meshes).
inline constexpr Handle<Image> kWhiteImage{0, 0};

}  // namespace engine
