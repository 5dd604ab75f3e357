// Handing window events to frames without losing short presses.
#include "window/input_queue.hpp"

namespace window::input {

// Letters, digits and space answer false, so a letter's key press and the text it types can share
// a frame.
bool editing_key(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_BACKSPACE:
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_TAB:
        case SDL_SCANCODE_ESCAPE: return true;
        default: return false;
    }
}

// Looks at the front event and takes it off only once it is accepted; an early return leaves it to
// open the next frame. The flags start clear on each call, so the first event is accepted, while
// held keys and buttons carry over between calls. A down, A up, A down come out as three frames.
std::vector<SDL_Event> EventQueue::next_frame() {
    std::vector<SDL_Event> frame;
    std::bitset<SDL_NUM_SCANCODES> keys_changed;
    bool editing_key_changed = false, text = false, wheeled = false;
    std::uint32_t buttons_changed = 0;
    while (!events_.empty()) {
        const SDL_Event& e = events_.front();
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Scancode k = e.key.keysym.scancode;
                if (k < 0 || k >= SDL_NUM_SCANCODES) break;
                const bool down = e.type == SDL_KEYDOWN;
                // This leaves the switch, not the loop: the event is still delivered but changes
                // no state.
                if (keys_down_[k] == down) break;  // a repeat, or a release of a key never seen down
                const bool editing = editing_key(k);
                if (keys_changed[k] || buttons_changed != 0 || (text && editing)) return frame;
                keys_changed[k] = true;
                keys_down_[k] = down;
                editing_key_changed = editing_key_changed || editing;
                break;
            }
            case SDL_TEXTINPUT:
                if (editing_key_changed || buttons_changed != 0) return frame;
                text = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // A button number of 32 or more gets no bit, since the shift would be undefined,
                // and is not tracked as held.
                const std::uint32_t bit = e.button.button < 32 ? 1u << e.button.button : 0u;
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                if (((buttons_down_ & bit) != 0) == down) break;
                // A button change also waits when the frame holds a wheel turn. Two different
                // buttons may change in one frame.
                if ((buttons_changed & bit) != 0 || wheeled) return frame;
                buttons_changed |= bit;
                // The test above showed that the bit differs from the new state, so flipping it
                // records that state.
                buttons_down_ ^= bit;
                break;
            }
            case SDL_MOUSEMOTION:
                // The press and release land where the pointer was when they were made.
                if (buttons_changed != 0) return frame;
                break;
            case SDL_MOUSEWHEEL:
                if (buttons_changed != 0) return frame;
                wheeled = true;
                break;
            case SDL_WINDOWEVENT:
                // What was held when the focus went is let go by whoever sees the focus go.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Releases that come later then count as keys never seen down and hold back no
                    // frame.
                    keys_down_.reset();
                    buttons_down_ = 0;
                }
                if (e.window.event == SDL_WINDOWEVENT_LEAVE && buttons_changed != 0) return frame;
                break;
            default: break;
        }
        frame.push_back(e);
        events_.pop_front();
    }
    return frame;
}

}  // namespace window::input
