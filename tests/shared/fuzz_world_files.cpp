// Any bytes through the readers of map files, the world list, buildings and houses: a value or
// a reading error, never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/housing.hpp"
#include "shared/world_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)shared::world::parse_map_file(text);
    (void)shared::world::parse_world_file(text);
    (void)shared::world::parse_buildings_file(text);
    (void)shared::housing::parse_houses_file(text);
    return 0;
}
