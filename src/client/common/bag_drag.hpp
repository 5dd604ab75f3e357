// The bag's drag in progress, which the forge, shop and trade windows take drops from, and whether
// the pointer is over the interface, which the combat display reads before a click counts in the
// world. The bag windows that set both are in inventory/inventory_ui.hpp.
#pragma once

#include <cstdint>
#include <optional>

namespace client::inventory_ui {

// Where a slot's item lies.
enum class SlotSource : std::uint8_t { Bag = 0, Equipment = 1, MallBag = 2 };

// A drag of a bag or mall-bag item (equipment cannot be dragged).
struct DragRecord {
    SlotSource source = SlotSource::Bag;
    std::uint8_t index = 0;  // absolute slot index within the source
    bool moved = false;      // the pointer has gone 4 pixels from where the drag began
    bool operator==(const DragRecord&) const = default;
};

// The drag in progress; only a moving drag can be dropped.
struct Dragging {
    std::optional<DragRecord> drag;
    bool moving() const { return drag && drag->moved; }
    bool operator==(const Dragging&) const = default;
};

// True while a drag is in progress or the pointer is over a visible interface panel; the combat
// display ignores clicks into the world then.
struct PointerOverUi {
    bool over = false;
    bool operator==(const PointerOverUi&) const = default;
};

}  // namespace client::inventory_ui
