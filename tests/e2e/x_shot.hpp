// Pictures of a window taken from the X server, for runs in which the program under test takes
// none of its own at the moment that matters (it cannot know when the world has been entered);
// and a mouse on that window, for runs that play the program by hand.
#pragma once

#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "window/image.hpp"

namespace e2e {

// The pixels of the mapped window titled `title` on $DISPLAY (alpha 255). Fails when there is
// no display, no such window, or the server's pixel layout is not 24-bit colour in 32-bit words.
[[nodiscard]] base::Result<window::image::Image> capture_window(std::string_view title);

// The white text of a window's status line (its top 50 rows): how many pixels are white, and the
// width from the first column holding one to the last. Nothing in the world is that light, and the
// loading curtain covers the line until the player has arrived, so text there means the world
// shows.
struct StatusText {
    int pixels = 0;
    int span = 0;
};
[[nodiscard]] StatusText status_text(const window::image::Image& img);

// A hand on the mouse over the mapped window titled `title`, in the window's own pixels: moves
// warp the X server's pointer, so the server itself reports the motion and the crossings as it
// does for a real mouse; presses and releases are sent to the window at the pointer's place.
// Keep the program's frames running between calls: each step is one event to it.
class XMouse {
public:
    // Fails when there is no display or no such window.
    [[nodiscard]] static base::Result<XMouse> over(std::string_view title);
    void move_to(int x, int y);
    // Button 1 is the left (primary) one, 3 the right.
    void button(bool down, unsigned int button = 1);

private:
    struct Link;
    explicit XMouse(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    std::shared_ptr<Link> link_;
};

}  // namespace e2e
