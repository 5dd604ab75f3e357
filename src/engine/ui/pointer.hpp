// Picking and pointer events as plain code: which node is under the pointer, and the events
// a pointer's moves, presses and releases make. The UI plugin feeds them from the world and
// triggers the events on the entities, where they bubble up the tree.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "engine/entity.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };
inline constexpr std::size_t kPointerButtons = 3;

// Entity events; each bubbles from its target to the root until an observer stops it.
struct PointerOver {
    Vec2 position;
    static constexpr bool bubbles = true;
};
struct PointerOut {
    Vec2 position;
    static constexpr bool bubbles = true;
};
// Released over the node it was pressed on.
struct Click {
    PointerButton button;
    Vec2 position;
    static constexpr bool bubbles = true;
};
// The first move with a button held, on the node pressed.
struct DragStart {
    PointerButton button;
    Vec2 position;  // where the press was
    static constexpr bool bubbles = true;
};
// Every move while dragging, on the node pressed.
struct Drag {
    PointerButton button;
    Vec2 distance;  // from the press to the pointer now
    Vec2 delta;     // since the last move
    static constexpr bool bubbles = true;
};
// On release after a drag, on the node under the pointer.
struct DragDrop {
    PointerButton button;
    Entity dropped;  // the node the drag started on
    Vec2 position;
    static constexpr bool bubbles = true;
};
// On release after a drag, on the node the drag started on, after the click and the drops.
struct DragEnd {
    PointerButton button;
    Vec2 distance;
    static constexpr bool bubbles = true;
};

using PointerEvent = std::variant<PointerOver, PointerOut, Click, DragStart, Drag, DragDrop, DragEnd>;
struct TargetedEvent {
    Entity target;
    PointerEvent event;
};

// A node as picking sees it, in screen coordinates.
struct PickTarget {
    Entity entity;
    Rect rect;  // what is drawn, after scale transforms
    Rect clip;
    std::uint32_t stack = 0;  // later on top
    bool pickable = true;     // false: neither blocks nor takes the pointer
};

// The top-most pickable target under the point, or the null entity.
Entity pick(std::span<const PickTarget> targets, Vec2 point);

// Pointer state from one frame to the next.
class PointerMachine {
public:
    // `hovered`: the node picked under the pointer now (null: none); `down`: the buttons held
    // now. Appends the events of this step in the order they are to be delivered: out and
    // over, then per button the drag of a move, then click, drops and drag end of a release.
    void update(Entity hovered, Vec2 position, std::array<bool, kPointerButtons> down, std::vector<TargetedEvent>& out);
    Entity hovered() const { return hovered_; }
    Entity pressed(PointerButton b) const { return buttons_[static_cast<std::size_t>(b)].target; }
    bool any_pressed() const;
    // Forgets a node that is gone (no events go to it any more).
    void forget(Entity e);

private:
    struct Button {
        bool down = false;
        Entity target;
        Vec2 start;
        bool dragging = false;
    };
    Entity hovered_;
    Vec2 last_;
    bool has_last_ = false;
    std::array<Button, kPointerButtons> buttons_{};
};

}  // namespace engine::ui
