// The window's input events in the order they came, handed to a frame a few at a time so that
// nothing a frame samples is lost: a key pressed and released between two frames would
// otherwise be down in neither, and typed text would be applied before or after the editing
// keys around it depending on where the frame fell.
//
// A frame takes events from the front until the next one would undo or reorder something the
// frame already holds: a second change of the same key or mouse button, text after a change of
// an editing key (or the other way round), a move, wheel or key after a button change. The
// rest waits for the next frame, so a burst of ten quick presses takes ten frames and every
// press is seen down for a frame, in order.
#pragma once

#include <SDL_events.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace window::input {

class EventQueue {
public:
    void push(const SDL_Event& event) { events_.push_back(event); }
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    // The events of the next frame, oldest first: at least one when any wait.
    std::vector<SDL_Event> next_frame();

private:
    std::deque<SDL_Event> events_;
    std::bitset<SDL_NUM_SCANCODES> keys_down_;
    std::uint32_t buttons_down_ = 0;
};

// Whether a key edits text in a field (Backspace, Delete, arrows, Home, End, Enter, Tab,
// Escape...): its order against typed text matters.
bool editing_key(SDL_Scancode key);

}  // namespace window::input
