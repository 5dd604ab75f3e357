// The bag and mall-bag windows: retained-UI windows built once after start-up and then shown,
// hidden and refilled; their slots answer the pointer (hover, click, drag and drop), a tooltip
// follows the hovered slot, a ghost the dragged item, and two HUD buttons open them.
//
// InventoryUiPlugin spawns everything in PostStartup (the icons and the interface art exist by
// then), tracks the pointer in PreUpdate after the engine's picking, and runs its window systems
// in Update as one chain, so a page change or a new snapshot shows in the same frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "client/common/bag_drag.hpp"
#include "engine/app.hpp"
#include "engine/scene/image.hpp"

namespace client::inventory_ui {

inline constexpr std::size_t kPageCells = 24;  // 4 columns by 6 rows
inline constexpr std::size_t kBagTabs = 10;
inline constexpr std::size_t kMallTabs = 4;

// Which window: the bag (with the equipment) or the mall bag.
enum class WindowId : std::uint8_t { Bag = 0, MallBag = 1 };
// Which grid of cells.
enum class Grid : std::uint8_t { Bag = 0, MallBag = 1 };

// ---- resources

// The page each grid shows: page p shows slots 24p to 24p + 23.
struct Pages {
    std::array<std::uint32_t, 2> page{};  // by Grid
    std::uint32_t& of(Grid g) { return page[static_cast<std::size_t>(g)]; }
    std::uint32_t of(Grid g) const { return page[static_cast<std::size_t>(g)]; }
    bool operator==(const Pages&) const = default;
};

// The slot node under the pointer, if any.
struct Hovered {
    std::optional<engine::Entity> slot;
    bool operator==(const Hovered&) const = default;
};

// Dragging (the drag in progress) and PointerOverUi: common/bag_drag.hpp.

// ---- components

struct BagWindow {  // the full-screen root of each window
    WindowId window = WindowId::Bag;
};
struct InventoryWindow {};  // the bag window's root
struct InventoryPanel {};   // the bag window's panel
struct CloseButton {
    WindowId window = WindowId::Bag;
};

// Every slot node: its picture and count nodes, the equipment slot's name label, and which
// slot it shows (a grid cell's index is rewritten when its page changes).
struct SlotView {
    engine::Entity icon;
    engine::Entity count;
    std::optional<engine::Entity> label;
    SlotSource source = SlotSource::Bag;
    std::uint8_t index = 0;
};
// Grid cells only: the position on the page.
struct Cell {
    std::uint32_t index = 0;
    Grid grid = Grid::Bag;
};
struct SlotFrame {
    engine::Handle<engine::Image> normal;
    engine::Handle<engine::Image> lit;
};
struct PageButton {
    std::uint32_t page = 0;
    Grid grid = Grid::Bag;
};
struct PageLabel {  // on each tab and on its text
    std::uint32_t page = 0;
    Grid grid = Grid::Bag;
};
enum class FooterKind : std::uint8_t { BagCount = 0, MallCount = 1, Gold = 2, MallBalance = 3 };
struct FooterText {
    FooterKind kind = FooterKind::BagCount;
};
enum class Stat : std::uint8_t { Attack = 0, Defense = 1, Health = 2, Speed = 3 };
struct StatText {
    Stat stat = Stat::Attack;
};
struct SortButton {};
struct MallShopButton {};
struct Tooltip {};
struct DragGhost {};
struct BagButton {};
struct BagButtonIcon {};
struct BagButtonCount {};
struct MallBagButton {};
struct MallBagButtonIcon {};

struct InventoryUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::inventory_ui
