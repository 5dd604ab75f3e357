// Picking and the pointer's state machine.
#include "engine/ui/pointer.hpp"

namespace engine::ui {

// Scans every target once, so the list needs no sorting. A point must lie in both the drawn
// rectangle and the clip, and the null entity comes back when nothing matches.
Entity pick(std::span<const PickTarget> targets, Vec2 point) {
    Entity best;
    std::uint32_t best_stack = 0;
    for (const auto& t : targets) {
        if (!t.pickable || !t.rect.contains(point) || !t.clip.contains(point)) continue;
        // On equal stack values the later target in the list wins.
        if (!best || t.stack >= best_stack) {
            best = t.entity;
            best_stack = t.stack;
        }
    }
    return best;
}

void PointerMachine::update(Entity hovered, Vec2 position, std::array<bool, kPointerButtons> down,
                            std::vector<TargetedEvent>& out) {
    if (hovered != hovered_) {
        if (hovered_) out.push_back({hovered_, PointerOut{position}});
        if (hovered) out.push_back({hovered, PointerOver{position}});
        hovered_ = hovered;
    }
    const bool moved = has_last_ && (position.x != last_.x || position.y != last_.y);
    // The first update has no earlier position, so it reports no movement.
    const Vec2 delta{has_last_ ? position.x - last_.x : 0, has_last_ ? position.y - last_.y : 0};
    for (std::size_t b = 0; b < kPointerButtons; ++b) {
        Button& s = buttons_[b];
        const auto button = static_cast<PointerButton>(b);
        // The press keeps whatever was hovered, even nothing. A press on empty space therefore
        // makes no click or drag events, whatever it is released over.
        if (down[b] && !s.down) {
            s = Button{true, hovered, position, false};
            continue;
        }
        if (!s.down) continue;
        const Vec2 distance{position.x - s.start.x, position.y - s.start.y};
        // Pressed at (10,10) and moved to (13,14), this sends DragStart at (10,10), then Drag with
        // distance (3,4). A further move to (13,20) gives distance (3,10) and delta (0,6).
        if (moved && s.target) {
            if (!s.dragging) {
                s.dragging = true;
                out.push_back({s.target, DragStart{button, s.start}});
            }
            out.push_back({s.target, Drag{button, distance, delta}});
        }
        if (!down[b]) {
            if (s.target) {
                // Dragging does not cancel the click: releasing on the pressed node sends Click as
                // well.
                if (hovered == s.target) out.push_back({s.target, Click{button, position}});
                if (s.dragging && hovered) out.push_back({hovered, DragDrop{button, s.target, position}});
                if (s.dragging) out.push_back({s.target, DragEnd{button, distance}});
            }
            s = Button{};
        }
    }
    last_ = position;
    has_last_ = true;
}

bool PointerMachine::any_pressed() const {
    for (const auto& b : buttons_)
        if (b.down) return true;
    return false;
}

// A held button stays down with a null target, so it makes no further events until it is released
// and pressed again.
void PointerMachine::forget(Entity e) {
    if (hovered_ == e) hovered_ = Entity();
    for (auto& b : buttons_)
        if (b.target == e) b.target = Entity();
}

}  // namespace engine::ui
