// The item icon atlas and the checked look-ups of items the server names, which every window and
// actor that shows an item uses; the inventory module loads the atlas (inventory_plugin.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/scene/image.hpp"
#include "shared/items.hpp"

namespace client::inventory {

// How the icon picture is cut: square cells numbered row by row from the top left.
struct AtlasGrid {
    int cell = 32;  // pixels
    int columns = 4;
    int rows = 38;
    int cells() const { return columns * rows; }
};

inline constexpr const char* kIconsPath = "game/items/icons.png";

// Resource: the item icon picture and its grid; an item's icon is the cell its `icon` names.
struct ItemIcons {
    engine::Handle<engine::Image> image;  // null in an app without an asset server
    AtlasGrid grid;
};

// The definition of an item the server named, or null when it lies beyond the item table (a
// server with newer data). The first time each such item is met a warning is logged.
const shared::items::ItemDef* known_item(const shared::items::ItemDb& db, std::uint16_t item);
// The icon cell of an item, or none when the item is unknown or its cell lies beyond the atlas
// (warned once per item, as above).
std::optional<int> icon_cell(const shared::items::ItemDb& db, std::uint16_t item, const AtlasGrid& grid = {});

}  // namespace client::inventory
