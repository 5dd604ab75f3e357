/*
 * Reads a window's pixels from the X server, measures the white text in such a picture, and plays
 * a mouse on a window. Capture and mouse each open their own display connection, then walk the
 * window tree down from the root for a viewable window of the wanted title. The capture closes its
 * connection on return, while the mouse keeps its own in a shared Link, together with the
 * pointer's place and the held buttons, until the last copy is gone. Button events carry the place
 * stored by the last move, so a move has to come before a press.
 */
#include "x_shot.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <string>

// Last: Xlib defines macros (Status, None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {
namespace {

// A window may vanish between finding and reading it; Xlib's default handler would end the
// process for that.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
    void operator()(XImage* i) const { XDestroyImage(i); }
};

// The whole name must match, not a part of it. A window without a name counts as no match, and the
// string Xlib hands out has to be freed here.
bool titled(Display* d, Window w, std::string_view title) {
    char* name = nullptr;
    if (!XFetchName(d, w, &name) || !name) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

// IsViewable means that the window and all its ancestors are mapped; XGetImage would fail on a
// window that is not.
bool viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Depth first, testing a window before its children, so an outer window wins over an inner one of
// the same title. A window whose tree cannot be read ends only that branch of the search.
std::optional<Window> find(Display* d, Window under, std::string_view title) {
    if (titled(d, under, title) && viewable(d, under)) return under;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &n)) return std::nullopt;
    std::optional<Window> found;
    // Children come bottom first: the topmost of several windows of that title is the one seen.
    for (unsigned int i = n; i > 0 && !found; --i) found = find(d, children[i - 1], title);
    if (children) XFree(children);
    return found;
}

// Scales one colour channel to 0..255 whatever its width. Mask 0x3ff00000 with all ten bits set
// gives v = 1023 and top = 1023, so 255; mask 0xff00 on pixel 0x8000 gives 128 * 255 / 255 = 128.
// A zero mask returns early, as it would otherwise divide by zero.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const unsigned long v = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long top = mask >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(v * 255 / top);
}

}  // namespace

base::Result<window::image::Image> capture_window(std::string_view title) {
    // The handler holds for the whole process and stays in place after the return. With it, a
    // failed request shows up as a zero or null result, which the checks below turn into errors.
    XSetErrorHandler(ignore_errors);
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return base::error("no X display to read");
    Display* d = display.get();
    auto w = find(d, XDefaultRootWindow(d), title);
    if (!w) return base::error("no window titled \"" + std::string(title) + "\"");
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, *w, &a)) return base::error("the window has gone");
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(d, *w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap));
    if (!image) return base::error("the window's pixels cannot be read");
    // Deeper layouts such as 30-bit colour pass as well, since channel scales by the masks.
    if (image->bits_per_pixel != 32 || image->depth < 24) return base::error("not 24-bit colour in 32-bit words");
    window::image::Image out;
    out.width = image->width;
    out.height = image->height;
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    // Filled row by row, four bytes a pixel, which is the layout status_text indexes.
    std::uint8_t* px = out.rgba.data();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(image.get(), x, y);
            *px++ = channel(p, image->red_mask);
            *px++ = channel(p, image->green_mask);
            *px++ = channel(p, image->blue_mask);
            *px++ = 255;
        }
    return out;
}

// Goes column by column, so the first white pixel met gives the leftmost column and the last one
// met the rightmost. White in columns 10 to 14 gives a span of 14 - 10 + 1 = 5; without any white
// both numbers stay 0.
StatusText status_text(const window::image::Image& img) {
    StatusText text;
    int first = -1, last = -1;
    for (int x = 0; x < img.width; ++x)
        for (int y = 0; y < std::min(img.height, 50); ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x);
            const std::uint8_t* p = &img.rgba[at * 4];
            if (p[0] < 248 || p[1] < 248 || p[2] < 248) continue;
            ++text.pixels;
            if (first < 0) first = x;
            last = x;
        }
    text.span = first < 0 ? 0 : last - first + 1;
    return text;
}

// ---- the mouse

struct XMouse::Link {
    std::unique_ptr<Display, DisplayCloser> display;
    Window window = 0;
    int x = 0, y = 0;
    unsigned int held = 0;  // the button masks of the buttons down
};

// The window is looked up once and kept by its id, so a window that opens later under the same
// title is not followed.
base::Result<XMouse> XMouse::over(std::string_view title) {
    XSetErrorHandler(ignore_errors);
    auto link = std::make_shared<Link>();
    link->display.reset(XOpenDisplay(nullptr));
    if (!link->display) return base::error("no X display to point at");
    Display* d = link->display.get();
    auto w = find(d, XDefaultRootWindow(d), title);
    if (!w) return base::error("no window titled \"" + std::string(title) + "\"");
    link->window = *w;
    return XMouse(std::move(link));
}

void XMouse::move_to(int x, int y) {
    link_->x = x;
    link_->y = y;
    // The source window is 0, so the pointer moves wherever it was before; x and y count from the
    // target window's corner. XSync then sends the buffered request and waits until the server has
    // handled it.
    XWarpPointer(link_->display.get(), 0, link_->window, 0, 0, 0, 0, x, y);
    XSync(link_->display.get(), False);
}

void XMouse::button(bool down, unsigned int button) {
    Display* d = link_->display.get();
    // Button 1 gives 1 << 8 and button 3 gives 1 << 10, the masks X uses in an event's state. Only
    // buttons 1 to 5 have such masks, and 0 would make the shift count wrap.
    const unsigned int mask = Button1Mask << (button - 1);
    XEvent e{};
    e.xbutton.type = down ? ButtonPress : ButtonRelease;
    e.xbutton.display = d;
    e.xbutton.window = link_->window;
    e.xbutton.root = XDefaultRootWindow(d);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = link_->x;
    e.xbutton.y = link_->y;
    int root_x = 0, root_y = 0;
    Window child = 0;
    // An event holds its place twice, relative to the window and to the root, so the stored place
    // is converted for the second.
    XTranslateCoordinates(d, link_->window, e.xbutton.root, link_->x, link_->y, &root_x, &root_y, &child);
    e.xbutton.x_root = root_x;
    e.xbutton.y_root = root_y;
    e.xbutton.state = link_->held;  // as the server reports it: the buttons down before this one
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    // Changed only after the state was filled in: a lone press of button 1 reports no buttons
    // held, and its release reports button 1.
    link_->held = down ? link_->held | mask : link_->held & ~mask;
    XSendEvent(d, link_->window, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
    XSync(d, False);
}

}  // namespace e2e
