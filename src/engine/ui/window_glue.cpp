// Feeding the UI from the window and painting it there.
#include "engine/ui/window_glue.hpp"

#include <imgui.h>

#include "engine/imgui/gui.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/paint.hpp"
#include "engine/ui/ui.hpp"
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

void paint(World& world) {
    const auto* fonts = world.get_resource<UiFonts>();
    if (!fonts || !fonts->fonts || !ImGui::GetCurrentContext()) return;
    DrawListPainter painter(ImGui::GetBackgroundDrawList(), *fonts->fonts);
    paint_ui(world, painter);
}

}  // namespace

void UiWindowPlugin::build(App& app) const {
    app.add_plugins(UiPlugin{}, imgui::GuiPlugin{})
        .init_resource<PointerInput>()
        .init_resource<UiFonts>()
        .add_systems(Schedule::PreUpdate, systems(feed_pointer, hold_back_keys).after(InputSystems::Apply).before(UiSystems::Pick))
        .add_systems(Schedule::Last, systems(paint).run_if(imgui::gui_context_exists));
}

}  // namespace engine::ui
