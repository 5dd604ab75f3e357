// The retained UI in the engine: UiPlugin lays the tree out, computes visibility, clips, scale
// transforms and the drawing order, and turns the pointer into Interaction, relative cursor
// positions and pointer events.
//
// Picking runs in PreUpdate, so Update's systems see this frame's pointer against the layout
// they saw drawn; layout runs in PostUpdate, after the systems that changed the tree, and only
// when something it depends on changed.
#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "engine/app.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/pointer.hpp"

namespace engine::ui {

// Resource: the pointer in logical window pixels, written each frame by the window's input
// (tests write it themselves). Without `present` nothing is hovered.
struct PointerInput {
    Vec2 position;
    bool present = false;
    std::array<bool, kPointerButtons> down{};
};

// Resource: which part of the screen's window order the pointer is over, written each frame by
// the window glue from the immediate-mode layer's hover (tests may write it). Picking takes only
// nodes of that part: the front-most window's own nodes, or the HUD's where no window is.
// Without a writer (headless runs) every node may be picked, front-most layer first.
struct PointerWindow {
    enum class Over : std::uint8_t {
        Anything,  // no window order known: pick among every node
        Hud,       // no window under the pointer: pick among the HUD's nodes
        Window,    // the retained window `window` is the front-most one there
        Other,     // an immediate-mode window is: no node is picked
    };
    Over over = Over::Anything;
    Entity window;
    bool operator==(const PointerWindow&) const = default;
};

// Whether a node under `pointer` may be picked: it belongs to the part the pointer is over.
[[nodiscard]] bool pickable_under(const PointerWindow& pointer, const ComputedNode& node);

// Resource: the window's inner size in logical pixels.
struct UiViewport {
    Vec2 size{1280, 720};
};

// Resource: the text module texts are shaped with (owned by the window host, or a test).
// Without it, text nodes take no room.
struct UiFonts {
    window::text::Fonts* fonts = nullptr;
};

// Resource (read only): the displayed nodes in drawing order, and what the pointer is over.
struct UiFrame {
    std::vector<Entity> order;
    Entity hovered;            // the node picked under the pointer
    bool pointer_over_ui = false;  // some visible node with a relative cursor position has it
};

// Marker of the camera the tree is drawn through. While cameras carry it and none of them is
// active, the tree is neither drawn nor picked (a screen that hides the HUD binds it to an
// inactive camera); with no camera marked at all, the tree is drawn.
struct IsDefaultUiCamera {};
// Whether the tree shows under that rule.
bool ui_camera_shows(World& world);
// On a root node: its tree is drawn through this camera instead, so it shows (and is picked)
// while that camera is active, whatever the default one does; for a window the player may open
// over a screen that hides the HUD.
struct UiTargetCamera {
    Entity camera;
};
// Whether a laid-out node shows: through its root's own camera, else under the rule above
// (`default_shows` being ui_camera_shows, asked once per frame).
[[nodiscard]] bool node_camera_shows(World& world, const ComputedNode& node, bool default_shows);

// Sets to order against: Pick (PreUpdate) reads PointerInput, so what feeds it runs before;
// Layout (PostUpdate) reads the tree, so systems that change it in PostUpdate run before.
// HostWindows (Gui, with a window only) gives each shown WindowLayer its place in the immediate-mode
// window order; immediate-mode systems that reorder windows run after it.
enum class UiSystems : std::uint8_t { Pick, Layout, HostWindows };

struct UiPlugin {
    void build(App& app) const;
};

// Resource: font files loaded by path, kept alive for the text module.
struct FontFiles {
    std::deque<std::string> bytes;
    std::vector<std::string> families;
};
// A TextFont family for the font file at `path`: registered under the path's text on first
// use, then reused. Fails with the file's name when it cannot be read or is no font.
[[nodiscard]] base::Result<std::string> font_from_path(window::text::Fonts& fonts, FontFiles& files,
                                                       const std::filesystem::path& path);

// Lays the tree out now, whatever changed (tests, and the first frame of a screenshot).
void update_layout(World& world);

}  // namespace engine::ui
