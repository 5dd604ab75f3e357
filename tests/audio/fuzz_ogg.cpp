// Any bytes through the Ogg Vorbis decoder: an error or a clip, never a crash or a hang.
#include <cstddef>
#include <cstdint>

#include "engine/audio/clip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto clip = engine::audio::decode_ogg({data, size});
    if (clip && clip->channels != 1 && clip->channels != 2) __builtin_trap();
    return 0;
}
