// Image constructors and sizes.
#include "engine/scene/image.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

// Builds images and keeps the length of their pixel data in step with size and format. Pictures
// hold a full buffer of width * height * bytes per pixel, while render targets are made without
// one. Resizing keeps to whichever of the two it finds.
std::uint32_t bytes_per_pixel(ImageFormat format) {
    switch (format) {
        case ImageFormat::Rgba8Srgb:
        case ImageFormat::Rgba8Unorm: return 4;
        case ImageFormat::Rgba16Float: return 8;
        case ImageFormat::R8Unorm: return 1;
        case ImageFormat::Rg8Unorm: return 2;
        case ImageFormat::Rg11B10Float: return 4;
    }
    return 4;
}

Image Image::rgba8(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels) {
    Image im;
    im.width = width;
    im.height = height;
    im.data = std::move(pixels);
    // Short input is padded with zeros (transparent black) and long input is cut. The cast widens
    // the product where size_t has 64 bits; in 32 bits, 32768 x 32768 x 4 would wrap to 0.
    im.data.resize(static_cast<std::size_t>(width) * height * 4);
    return im;
}

Image Image::solid(std::uint32_t width, std::uint32_t height, Srgba c) {
    // Clamped before the cast so that the value fits a byte, and rounded to the nearest step: 0.5
    // becomes 127.5 and then 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = byte(c.red);
        px[i + 1] = byte(c.green);
        px[i + 2] = byte(c.blue);
        px[i + 3] = byte(c.alpha);
    }
    return rgba8(width, height, std::move(px));
}

Image Image::target(std::uint32_t width, std::uint32_t height, ImageFormat format) {
    Image im;
    im.width = width;
    im.height = height;
    im.format = format;
    im.render_target = true;
    im.keep_cpu = false;
    return im;
}

void Image::resize(std::uint32_t w, std::uint32_t h) {
    // Must be read before the clear below, which would make it false for every image.
    bool had_data = !data.empty();
    width = w;
    height = h;
    // Without the clear, resize would keep the old bytes and zero only the added ones.
    data.clear();
    if (had_data) data.resize(static_cast<std::size_t>(w) * h * bytes_per_pixel(format));
}

}  // namespace engine
