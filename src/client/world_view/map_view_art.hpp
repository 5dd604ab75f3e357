// Small file helpers of the map view's prop art: whether a picture is installed, and the size a
// picture is shown at, read from its PNG header alone. Safe on any thread.
#pragma once

#include <string_view>

#include "engine/scene/math.hpp"

namespace client::map_view {

// True when the file system can read the metadata of `path` under the assets folder (a file or
// a folder); any error gives false.
[[nodiscard]] bool asset_exists(std::string_view path);

// Half the pixel size in the PNG header of `path` under the assets folder; `fallback` when the
// file cannot be read or its bytes 12..15 are not "IHDR". Reads 24 bytes.
[[nodiscard]] engine::Vec2 art_size(std::string_view path, engine::Vec2 fallback);
// The same for the first bytes of a file already in hand.
[[nodiscard]] engine::Vec2 art_size_of(std::string_view head, engine::Vec2 fallback);

}  // namespace client::map_view
