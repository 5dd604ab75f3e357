// The one frame every panel window opens through: a borderless, auto-sized toolkit window with
// the painted chrome (frame, title plate, divider, close square) under its content, and the
// inset box the windows put groups of content in. Each window's settings (identity, placement,
// default width, close button) are fixed constants below; a window exists in the frames whose
// draw system calls panel_window, so the frame keeps no open or closed state of its own.
//
// No plugin: the functions run inside the draw systems of the immediate-mode pass (Schedule::Gui)
// on the main thread, with the current GUI context.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "client/ui_kit/egui_kit.hpp"
#include "engine/imgui/gui.hpp"

namespace client::panel_kit {

// The frame, title plate, inset, divider and close images as toolkit textures, registered at
// start by the UI kit.
using PanelArt = egui_kit::EguiArt;

// A point or an offset in toolkit points, x to the right, y downwards.
struct Point {
    float x = 0, y = 0;
};

enum class Horizontal : std::uint8_t { Left, Centre, Right };
enum class Vertical : std::uint8_t { Top, Centre, Bottom };

enum class Placement : std::uint8_t {
    Anchored,  // aligned on the screen plus `offset`, placed there every frame, not draggable
    Movable,   // top-left at `offset` until the player drags it; the toolkit remembers where
};

enum class CloseButton : std::uint8_t { No, Yes };

// One window's fixed settings.
struct PanelSettings {
    std::string_view identity;  // the toolkit's key for the window's place and size; empty: the title
    Placement placement = Placement::Anchored;
    Horizontal horizontal = Horizontal::Centre;  // Anchored only
    Vertical vertical = Vertical::Centre;        // Anchored only
    Point offset;
    float default_width = 0;  // margins included: the window is never narrower; 0: as its content
    CloseButton close = CloseButton::Yes;
};

// The panel windows of the game.
inline constexpr PanelSettings LAND_OFFICE{};
inline constexpr PanelSettings PLOT{{}, Placement::Anchored, Horizontal::Right, Vertical::Centre, {-20, 0}};
inline constexpr PanelSettings MALL{"mall", Placement::Anchored, Horizontal::Centre, Vertical::Centre, {0, -20}, 560};
inline constexpr PanelSettings MALL_CONFIRM{"mall_confirm", Placement::Anchored, Horizontal::Centre,
                                            Vertical::Centre, {0, 0}, 420};
inline constexpr PanelSettings MARKET{{}, Placement::Anchored, Horizontal::Centre, Vertical::Centre, {0, -20}, 760};
inline constexpr PanelSettings GUILD{"guild", Placement::Movable, Horizontal::Left, Vertical::Top, {520, 120}};
inline constexpr PanelSettings FRIENDS{"friends", Placement::Movable, Horizontal::Left, Vertical::Top, {250, 140}};
inline constexpr PanelSettings PARTY_INVITE{
    {}, Placement::Anchored, Horizontal::Centre, Vertical::Top, {0, 90}, 0, CloseButton::No};
inline constexpr PanelSettings GUILD_INVITE{
    "guild invite", Placement::Anchored, Horizontal::Centre, Vertical::Top, {0, 170}, 0, CloseButton::No};
inline constexpr PanelSettings TRAVEL{};
inline constexpr PanelSettings ACCOUNT_BIND{{}, Placement::Anchored, Horizontal::Centre, Vertical::Centre, {0, -20}, 360};
inline constexpr PanelSettings STATS{"stats", Placement::Anchored, Horizontal::Centre, Vertical::Centre, {0, 0}};

// Shape of the chrome, in points. P is the content area's top-left corner (inside the margins).
inline constexpr float MARGIN_LEFT = egui_kit::SIDE_MARGIN, MARGIN_RIGHT = egui_kit::SIDE_MARGIN;
inline constexpr float MARGIN_TOP = egui_kit::TOP_MARGIN, MARGIN_BOTTOM = egui_kit::BOTTOM_MARGIN;
inline constexpr float CONTENT_TOP = egui_kit::HEADER_HEIGHT;  // the window's own content starts here below P
inline constexpr float CLOSE_SIZE = egui_kit::CLOSE_SIZE;
inline constexpr float INSET_MARGIN = egui_kit::CARD_MARGIN;

// Opens the toolkit window of `settings` titled `title` and sets up the frame's layout; false
// when the toolkit does not lay the window out this frame (nothing to draw). Pair every call
// with end_panel, whatever it returned. Use through panel_window.
// A window too large for the game's window (less a margin) is drawn at the zoom that fits it
// whole, everything in it alike (engine::imgui::zoom() tells the content), until end_panel;
// one that fits is drawn as designed. Either way it is kept inside, its top-left first.
[[nodiscard]] bool begin_panel(std::string_view title, const PanelSettings& settings);
void end_panel();

// The window of `settings` with `title` on its plate and `content()` laid out inside it.
// Returns true when its close button was clicked this frame (never without one); the caller
// decides what closing means. Call once per frame while the window is open.
template <class F>
[[nodiscard]] bool panel_window(const PanelArt& art, std::string_view title, const PanelSettings& settings,
                                F&& content) {
    bool clicked = false;
    if (begin_panel(title, settings)) {
        // A default width is met by the content, so the chrome spans the whole window.
        const float min_content = settings.default_width > 0
                                      ? engine::imgui::zoomed(settings.default_width - MARGIN_LEFT - MARGIN_RIGHT)
                                      : 0;
        egui_kit::DecoratedFrame frame(title, settings.close == CloseButton::Yes, min_content);
        std::forward<F>(content)();
        clicked = frame.finish(art);
    }
    end_panel();
    return clicked;
}

// `content()` in a box of the inset image with 16 points of margin on every side, painted under
// it; returns what content returns.
template <class F>
decltype(auto) inset_panel(const PanelArt& art, F&& content) {
    egui_kit::CardFrame frame;
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        std::forward<F>(content)();
        frame.finish(art);
    } else {
        auto result = std::forward<F>(content)();
        frame.finish(art);
        return result;
    }
}

// A section heading: one line at 18 points in the title gold.
inline void section_heading(std::string_view text) { egui_kit::section_heading(text); }

}  // namespace client::panel_kit
