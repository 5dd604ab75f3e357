// The picture-size reader on any first bytes of a file: never reads past them, and gives either
// the fallback or half the two header numbers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/world_view/map_view_art.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view head(reinterpret_cast<const char*>(data), size);
    engine::Vec2 got = client::map_view::art_size_of(head, {-1, -1});
    if (got.x != -1 && (size < 24 || got.x < 0 || got.y < 0)) __builtin_trap();
    return 0;
}
