// The window host: one SDL2 window with an OpenGL 3.3 core context and a Dear ImGui context,
// its frame loop with paced repaints, screenshots, and the shaped-text fonts.
//
// A frame: begin_frame() (waits until a frame is due, handles events, starts the GUI frame),
// then the caller's ImGui code (drawing text through fonts()), then end_frame() (renders and
// shows it). Only one Host may exist at a time, on the thread that made it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "base/result.hpp"
#include "window/image.hpp"
#include "window/text.hpp"

struct SDL_Window;
union SDL_Event;

namespace window::host {

struct Options {
    std::string title = "Dunmarsh Online";
    int width = 1280;  // inner size in logical pixels
    int height = 720;
    bool resizable = true;
    ImU32 clear_colour = IM_COL32(0, 0, 0, 255);
    bool vsync = true;
};

// The size a window asked for at `want_w` x `want_h` opens at on a screen whose usable room is
// `room_w` x `room_h`: the asked size when it fits, else the largest size of the same shape that
// fits inside the room (a window never opens past the screen's edges). No room known (0): as asked.
struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
[[nodiscard]] WindowSize fit_window(int want_w, int want_h, int room_w, int room_h);

// Starts loading the OpenGL libraries (the vendor-neutral one, Mesa's and Mesa's driver) on a
// thread of their own, so that their loading, a large part of opening the first window, runs
// while the program does its other start-up work. Call once, early; opening a window needs no
// call. Libraries that are missing are skipped, and ones the display turns out not to use stay
// loaded, unused.
void preload_gl();

class Host {
public:
    // Opens the window; fails with SDL's or OpenGL's message.
    static base::Result<std::unique_ptr<Host>> open(const Options& options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Waits for input or for the repaint time last asked for, handles the window's events and
    // starts a GUI frame. Returns false, without starting a frame, once the window should close.
    bool begin_frame();
    // Renders the frame (and the screenshot asked for, if any) and shows it.
    void end_frame();

    // The window closes after this frame.
    void request_close();
    // Paint the next frame after at most `seconds` (input events bring it forward). Without a
    // request, frames follow each other at the display's pace.
    void repaint_after(double seconds);
    // Captures the next rendered frame; take_screenshot() hands it over from the frame after.
    void request_screenshot();
    std::optional<image::Image> take_screenshot();

    // Seconds since the window opened.
    double time() const;
    // Inner size in logical pixels.
    ImVec2 size() const;
    text::Fonts& fonts();

    // For an engine drawing its own scene: each window event is handed to `on_event` as it is
    // handled; `draw_scene(width, height)` runs in end_frame after the clear and before the GUI
    // is drawn, with the drawable size in physical pixels and the default framebuffer bound.
    void set_event_hook(std::function<void(const SDL_Event&)> on_event);
    void set_draw_hook(std::function<void(int width, int height)> draw_scene);
    SDL_Window* sdl_window() const;

private:
    struct Impl;
    explicit Host(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace window::host
