// Feeding the UI from the window and painting it there.
#include "engine/ui/window_glue.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/imgui/gui.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
#include "engine/scene/input.hpp"
#include "window/host.hpp"

namespace engine::ui {
namespace {

constexpr const char* kBuiltinFont = "engine-builtin";

// A family nobody has given a font yet gets the engine's own face, so a missing or damaged font
// file leaves the text readable instead of taking no room.
bool give_builtin_face(window::text::Fonts& fonts, const std::string& family) {
    if (fonts.has_family(family)) return false;
    (void)fonts.add_font(kBuiltinFont, window::text::builtin_font());  // refused only when added before
    return static_cast<bool>(fonts.set_family(family, {kBuiltinFont}));
}

void feed_pointer(Res<CursorPosition> cursor, Res<ButtonInput<MouseButton>> mouse, ResMut<PointerInput> pointer,
                  Query<const Window, With<PrimaryWindow>> windows, ResMut<UiViewport> viewport,
                  OptRes<WindowHost> host, ResMut<UiFonts> fonts, OptResMut<DefaultFont> default_font) {
    PointerInput next;
    next.present = cursor->position.has_value();
    if (cursor->position) next.position = {cursor->position->x, cursor->position->y};
    next.down = {mouse->pressed(MouseButton::Left), mouse->pressed(MouseButton::Right), mouse->pressed(MouseButton::Middle)};
    if (!(next.position == pointer->position) || next.present != pointer->present || next.down != pointer->down)
        *pointer = next;
    for (const Window& w : windows) {
        const auto size = w.logical_size();
        if (size.x > 0 && size.y > 0 && (size.x != viewport->size.x || size.y != viewport->size.y))
            viewport->size = {size.x, size.y};
    }
    // The host's text module shapes both the tree's texts and the immediate-mode widgets'.
    // With no window at all (a headless test) the text module the test put in stays.
    if (!host) return;
    window::text::Fonts* f = host->host ? &host->host->fonts() : nullptr;
    if (fonts->fonts != f) {
        fonts->fonts = f;
        if (f && default_font && give_builtin_face(*f, default_font->family)) default_font->mark_fonts_changed();
        if (f) (void)give_builtin_face(*f, imgui::text().family);
    }
    if (imgui::text().fonts != f) imgui::text().fonts = f;
}

// While a text field has the keyboard or a popup is open, the game sees no keys.
void hold_back_keys(Res<InterfaceFocus> focus, ResMut<ButtonInput<KeyCode>> keys) {
    if (!focus->typing) return;
    keys->release_all();
    keys->clear_just();
}

// Resource: the immediate-mode host window of each retained window shown this frame.
struct HostedWindows {
    struct Host {
        Entity window;
        ImGuiID id = 0;
        ImDrawList* list = nullptr;
    };
    std::vector<Host> hosts;
    const Host* find(Entity e) const {
        for (const Host& h : hosts)
            if (h.window == e) return &h;
        return nullptr;
    }
};

// Each shown retained window gets an empty, invisible immediate-mode window over its box, so it
// stands in the one window order (opening brings it to the front, a click raises it) and the
// pointer over it goes to the front-most window. Runs first in the Gui pass: the boxes are laid
// out by then.
void host_windows(World& world) {
    auto& hosted = world.resource_mut<HostedWindows>();
    hosted.hosts.clear();
    const bool default_shows = ui_camera_shows(world);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
    for (auto [e, layer, cn] : world.query<Entity, const WindowLayer, const ComputedNode>()) {
        if (!cn.visible || !node_camera_shows(world, cn, default_shows)) continue;
        const Rect r = cn.screen_rect();
        ImGui::SetNextWindowPos({r.x0, r.y0}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({std::max(1.0f, r.width()), std::max(1.0f, r.height())}, ImGuiCond_Always);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
        const std::string name = std::string(imgui::kRetainedHostPrefix) + layer.name;
        ImGui::Begin(name.c_str(), nullptr, kFlags);
        ImGuiWindow* host = ImGui::GetCurrentWindow();
        hosted.hosts.push_back({e, host->ID, host->DrawList});
        ImGui::End();
        ImGui::PopStyleVar(3);
    }
}

// Where the pointer is in the window order, for picking: over a retained window's host, over an
// immediate-mode window, or over the HUD alone.
void point_at_window(ResMut<PointerWindow> pointer, Res<HostedWindows> hosted) {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return;
    PointerWindow next;
    next.over = PointerWindow::Over::Hud;
    if (const ImGuiWindow* hovered = g->HoveredWindow ? g->HoveredWindow->RootWindow : nullptr) {
        next.over = PointerWindow::Over::Other;
        for (const auto& h : hosted->hosts)
            if (h.id == hovered->ID) next = {PointerWindow::Over::Window, h.window};
    }
    pointer.set_if_neq(next);
}

void paint(World& world) {
    const auto* fonts = world.get_resource<UiFonts>();
    if (!fonts || !fonts->fonts || !ImGui::GetCurrentContext()) return;
    DrawListPainter hud(ImGui::GetBackgroundDrawList(), *fonts->fonts);
    DrawListPainter overlay(ImGui::GetForegroundDrawList(), *fonts->fonts);
    // A host's list was closed when its window ended; painting into it again needs the font
    // texture and a clip rectangle in place, as the window had them.
    const auto& hosted = world.resource<HostedWindows>();
    std::vector<DrawListPainter> painters;
    painters.reserve(hosted.hosts.size());
    for (const auto& h : hosted.hosts) {
        h.list->PushTextureID(ImGui::GetIO().Fonts->TexID);
        h.list->PushClipRectFullScreen();
        painters.emplace_back(h.list, *fonts->fonts);
    }
    paint_ui(world, [&](const ComputedNode& cn) -> Painter& {
        if (cn.overlay) return overlay;
        if (cn.window)
            for (std::size_t i = 0; i < hosted.hosts.size(); ++i)
                if (hosted.hosts[i].window == cn.window) return painters[i];
        return hud;
    });
    for (const auto& h : hosted.hosts) {
        h.list->PopClipRect();
        h.list->PopTextureID();
    }
}

}  // namespace

void UiWindowPlugin::build(App& app) const {
    app.add_plugins(UiPlugin{}, imgui::GuiPlugin{})
        .init_resource<PointerInput>()
        .init_resource<UiFonts>()
        .init_resource<HostedWindows>()
        .add_systems(Schedule::PreUpdate, systems(feed_pointer, hold_back_keys, point_at_window)
                                              .after(InputSystems::Apply)
                                              .before(UiSystems::Pick))
        .add_systems(Schedule::Gui, systems(host_windows).in_set(UiSystems::HostWindows).run_if(imgui::gui_context_exists))
        .add_systems(Schedule::Last, systems(paint).run_if(imgui::gui_context_exists));
}

}  // namespace engine::ui
