// PNG pictures in memory: decoding images and writing screenshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace window::image {

// 8-bit pixels, rows top to bottom, 4 channels (RGBA, straight alpha).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes an 8-bit RGB or RGBA PNG; RGB gets alpha 255. Refuses other colour types, and images
// whose decoded size would exceed `memory_limit` bytes.
base::Result<Image> decode_png(std::span<const std::byte> bytes, std::size_t memory_limit);

// How write_png trades file size for time. Screenshots are Fast (a 1280 x 720 frame in a few
// milliseconds instead of a tenth of a second); files that ship, such as generated art, Compact.
enum class PngEncoding : std::uint8_t { Fast, Compact };

// Writes RGBA pixels as an 8-bit RGBA PNG, creating or truncating the file.
base::Status write_png(const std::filesystem::path& path, const Image& image,
                       PngEncoding encoding = PngEncoding::Fast);

}  // namespace window::image
