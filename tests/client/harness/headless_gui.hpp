// A headless immediate-mode context for the client harness: the GUI pass (Schedule::Gui) of an
// app's frames runs inside a real toolkit frame, with the pointer and keys the test gives, so
// draw systems lay out and answer clicks as in the game. No text is drawn (widgets keep their
// behaviour and take no room for text), and nothing is rendered.
//
//   harness::ClientApp app;  app.add_plugins(...);
//   harness::HeadlessGui gui(app);        // makes the context current until it goes
//   gui.frame();                          // one app frame inside a toolkit frame
//   gui.click({640, 360});                // press and release there: two frames
//
// Toolkit keys are ImGuiKey values (the key map is the identity). press_key() presses a game key
// as the window reports it, to the game and, for the keys the toolkit knows, to the toolkit.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "client_app.hpp"
#include "engine/scene/input.hpp"

namespace harness {

// A window's rectangle as the toolkit laid it out last frame.
struct GuiRect {
    ImVec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

class HeadlessGui {
public:
    explicit HeadlessGui(ClientApp& app, ImVec2 display = {1280, 720});
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // One app frame with the pointer where it is, `keys` held and `typed` delivered.
    void frame(std::initializer_list<ImGuiKey> keys = {}, std::string_view typed = {});
    void frames(int n);
    // Moves the pointer (one frame).
    void move(ImVec2 at);
    // Presses or releases the left button where the pointer is (one frame).
    void press();
    void release();
    // Moves there, presses, releases: three frames.
    void click(ImVec2 at);
    // Moves onto `from`, presses, moves to `to` in `steps` even steps, releases.
    void drag(ImVec2 from, ImVec2 to, int steps = 10);
    // The same three frames with the mouse as the real window reports it: to the toolkit and, as
    // raw window events, to the game (the retained UI and the world) alike.
    void window_click(ImVec2 at);
    // Presses `key` for one frame, then one frame with it up.
    void key(ImGuiKey key);
    // Delivers typed text (UTF-8) in one frame.
    void type(std::string_view utf8);
    // A game key pressed in one frame and released in the next, as the window reports it.
    void press_key(engine::KeyCode key);

    // The window of that identity (the text after "###" in its name), as laid out last frame;
    // none when it was not shown.
    std::optional<GuiRect> window(std::string_view identity) const;
    // What that window painted last frame; null when it was not shown.
    const ImDrawList* paint(std::string_view identity) const;
    ImVec2 pointer() const { return pointer_; }

private:
    void hold(std::span<const ImGuiKey> keys, std::string_view typed = {});
    ClientApp& app_;
    ImGuiContext* context_;
    ImVec2 pointer_{-1, -1};
    bool down_ = false;
};

}  // namespace harness
