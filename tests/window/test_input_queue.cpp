// The window's event queue: bursts of input shorter than a frame are spread over frames so that
// every press is seen down for a frame and text keeps its place among the editing keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "window/input_queue.hpp"

namespace {

using window::input::EventQueue;

SDL_Event key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // Only the scancode is filled in; the key symbol stays zero.
    e.key.keysym.scancode = code;
    // Marks a key-down that the system sends while the key is already held.
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event starts zeroed and the last byte is never written, so the text stays terminated;
    // longer text is cut.
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    return e;
}
SDL_Event button(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    return e;
}
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event wheel(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // Only the precise amount is set; the whole-number wheel fields stay zero.
    e.wheel.preciseY = y;
    return e;
}

// One letter per event, frames apart with '|': "Kb k|Kb k" is a Backspace down and up over
// two frames (K/k: a key down/up, T: text, B/b: the button down/up, M: a move, W: the wheel).
std::string describe(const SDL_Event& e) {
    switch (e.type) {
        // Just the first letter of SDL's key name is kept: Backspace gives KB, Left Ctrl gives KL
        // and F11 gives KF. Two keys sharing a first letter would look the same in a case.
        case SDL_KEYDOWN: return "K" + std::string(SDL_GetScancodeName(e.key.keysym.scancode)).substr(0, 1);
        case SDL_KEYUP: return "k" + std::string(SDL_GetScancodeName(e.key.keysym.scancode)).substr(0, 1);
        case SDL_TEXTINPUT: return "T" + std::string(e.text.text);
        case SDL_MOUSEBUTTONDOWN: return "B";
        case SDL_MOUSEBUTTONUP: return "b";
        case SDL_MOUSEMOTION: return "M";
        case SDL_MOUSEWHEEL: return "W";
        default: return "?";
    }
}

// Pushes all events before taking the first frame, as a burst between two frames would arrive,
// then drains the queue and writes down what each frame received.
std::string frames_of(const std::vector<SDL_Event>& events) {
    EventQueue queue;
    for (const SDL_Event& e : events) queue.push(e);
    std::string out;
    // The guard ends the loop after 100 frames, so a queue that never empties fails the comparison
    // instead of hanging the test.
    for (int guard = 0; !queue.empty() && guard < 100; ++guard) {
        if (!out.empty()) out += "|";
        std::string frame;
        for (const SDL_Event& e : queue.next_frame()) frame += (frame.empty() ? "" : " ") + describe(e);
        out += frame;
    }
    return out;
}

TEST(EventQueue, BurstsAreSpreadOverFramesSoThatEveryPressIsSeenInOrder) {
    const SDL_Scancode bs = SDL_SCANCODE_BACKSPACE, a = SDL_SCANCODE_A, ctrl = SDL_SCANCODE_LCTRL, m = SDL_SCANCODE_M;
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::string frames;
    };
    // The cases show what splits a frame: a second change of the same key or button, a move or
    // wheel turn after a press, a press after the wheel, and text on either side of an editing
    // key. In "M B|M b" the second move waits for the press to be seen, then shares a frame with
    // the release, which had to wait anyway. Repeats change nothing and so stay together, and a
    // letter key keeps its text beside it.
    const std::vector<Case> cases = {
        {"a key pressed and released between two frames", {key(bs, true), key(bs, false)}, "KB|kB"},
        {"three quick presses take six frames",
         {key(bs, true), key(bs, false), key(bs, true), key(bs, false), key(bs, true), key(bs, false)},
         "KB|kB|KB|kB|KB|kB"},
        {"a quick click", {motion(5, 5), button(true), button(false)}, "M B|b"},
        {"a move after a press waits, so the press lands where the pointer was",
         {motion(5, 5), button(true), motion(50, 50), button(false)}, "M B|M b"},
        {"text before an editing key keeps its place", {text("x"), key(bs, true), key(bs, false)}, "Tx|KB|kB"},
        {"an editing key before text keeps its place", {key(bs, true), text("x"), key(bs, false)}, "KB|Tx|kB"},
        {"typing: a letter key and its text go together", {key(a, true), text("a"), key(a, false)}, "KA Ta|kA"},
        {"Ctrl and M together in one frame", {key(ctrl, true), key(m, true)}, "KL KM"},
        {"the system's repeats do not split a frame", {key(bs, true), key(bs, true, true), key(bs, true, true)},
         "KB KB KB"},
        {"the wheel after a press waits a frame", {motion(5, 5), button(true), wheel(1), wheel(1)}, "M B|W W"},
        {"a press after the wheel waits a frame", {wheel(1), button(true)}, "W|B"},
        {"text after a key that edits nothing goes with it", {key(SDL_SCANCODE_F11, true), text("x"), motion(1, 1)},
         "KF Tx M"},
        {"text runs together", {text("a"), text("b"), text("c")}, "Ta Tb Tc"},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.events), c.frames) << c.what;
}

// The queue remembers which keys are down from frame to frame, and losing focus must clear that,
// since the release may go to another window. Were A still counted as held, the new key-down would
// pass for a repeat and its release could join the same frame.
TEST(EventQueue, AKeyLetGoWhileTheWindowHadNoFocusIsNotHeldAfterwards) {
    EventQueue queue;
    queue.push(key(SDL_SCANCODE_A, true));
    // Taking this frame delivers the press, so A counts as held when the focus is lost.
    EXPECT_EQ(queue.next_frame().size(), 1u);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    queue.push(lost);
    queue.push(key(SDL_SCANCODE_A, true));
    queue.push(key(SDL_SCANCODE_A, false));
    // The two events are the focus loss and the new press; the release is left for the next frame.
    EXPECT_EQ(queue.next_frame().size(), 2u) << "the new press is a change, seen down for a frame";
    EXPECT_EQ(queue.next_frame().size(), 1u);
}

}  // namespace
