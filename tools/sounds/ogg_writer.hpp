// Encodes float samples as an Ogg Vorbis file. The output depends only on the arguments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tools::ogg {

// samples: -1..1, interleaved when there are two channels; quality: Vorbis VBR quality, -0.1
// (smallest) to 1.
std::vector<std::uint8_t> encode(std::span<const float> samples, std::uint32_t rate, float quality = 0.0f,
                                 int serial = 1, int channels = 1);

}  // namespace tools::ogg
