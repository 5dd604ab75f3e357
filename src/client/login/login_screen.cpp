// The login screen's start-up and camera systems and its screen rules: the interface camera,
// the portrait, hiding and showing the HUD, framing the spawn point, and the game's window look.
//
// Sections: screen rules · start-up · HUD · framing the spawn point · the look.
#include "client/login/login_screen.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "client/world_view/fog.hpp"
#include "engine/imgui/gui.hpp"
#include "shared/data_pack.hpp"

namespace client::login {

// ---- screen rules -------------------------------------------------------------------------

Screen screen_of(const LoginForm& form, const patcher::PatchStatus* patch) {
    // Play is tested first, so a patch notice that comes up during play still yields Nothing and
    // does not take the keys through claim_input.
    if (form.playing) return Screen::Nothing;
    if (patch && patch->update_page) return Screen::UpdateRequired;
    if (patch && patch->blocked) return Screen::Blocked;
    return form.session ? Screen::Characters : Screen::Login;
}

// A height of 1079 gives 2 and 1080 gives 3; below 360 the floor is 0 and the max lifts it to 1.
int screen_scale(float screen_height) { return std::max(1, static_cast<int>(std::floor(screen_height / 360.0f))); }

std::array<SlotKind, kSlots> slot_kinds(std::size_t characters) {
    std::array<SlotKind, kSlots> kinds{};
    // One character gives Character, NewCharacter, Empty. With three or more, i never equals
    // characters, so there is no new-character slot.
    for (std::size_t i = 0; i < kSlots; ++i)
        kinds[i] = i < characters ? SlotKind::Character : i == characters ? SlotKind::NewCharacter : SlotKind::Empty;
    return kinds;
}

int portrait_frame(bool lit, double clock_secs) {
    if (!lit) return 0;
    // The remainder wraps the whole steps at 8, so the cells run from 1 to 8 and repeat each half
    // second: at 0.45 s step 7 gives cell 8, at 0.5 s step 8 gives cell 1 again. Cell 0, the
    // standing pose, stays out of the cycle.
    return 1 + static_cast<int>(std::fmod(std::floor(16.0 * clock_secs), 8.0));
}

namespace {

// The camera coordinate on one axis: centred on bounds narrower than the view, else the target
// held within them.
float frame_axis(float a, float b, float half, float target) {
    // The bounds may come in either order. With bounds 0 to 100 and half 30 the centre may lie in
    // 30 to 70, so a target of 90 becomes 70.
    const float lo = std::min(a, b) + half;
    const float hi = std::max(a, b) - half;
    // Bounds 0 to 40 with half 30 give lo 30 and hi 10, so the middle, 20, is used. This must come
    // before the clamp, which is undefined when lo exceeds hi.
    if (lo > hi) return (lo + hi) / 2;
    return std::clamp(target, lo, hi);
}

}  // namespace

shared::Vec2 frame_spawn_position(const shared::world::WorldMap& world, shared::Vec2 view, float shown_zoom) {
    // Keeps the divisions here and in snap away from zero.
    const float z = std::max(shown_zoom, 1.0f);
    const float visible_w = view.x / z, visible_h = view.y / z;
    const shared::Vec2 spawn = world.spawn;
    const shared::world::Rect region = world.region_bounds(spawn.x, spawn.y);
    shared::world::Rect bounds = region;
    if (const auto* section = world.section_at(spawn.x, spawn.y)) {
        // The section's sides and top; the bottom may open onto the sections below it.
        bounds = {{section->rect.min.x, region.min.y}, {section->rect.max.x, section->rect.max.y}};
    }
    const float x = frame_axis(bounds.min.x, bounds.max.x, visible_w / 2, spawn.x);
    // The target is moved down before it is clamped, so the bounds win over the offset: with 180
    // units visible it aims 18 below the spawn, but near the bottom edge it stops at the limit.
    const float y = frame_axis(bounds.min.y, bounds.max.y, visible_h / 2, spawn.y - visible_h / 10);
    // One shown pixel is 1/z world units: at zoom 2, 10.3 becomes 21 / 2 = 10.5. Rounding follows
    // the clamp, so the result may pass a bound by up to half a pixel.
    auto snap = [z](float v) { return std::round(v * z) / z; };
    return {snap(x), snap(y)};
}

// ---- start-up -----------------------------------------------------------------------------

void attach_ui_camera(engine::Commands commands) {
    // Drawn last, over the world and the HUD, and of the world it draws nothing.
    engine::Camera camera;
    camera.order = 10;
    camera.clear = engine::ClearMode::None;
    commands.spawn(InterfaceCamera{}, camera, engine::OrthographicProjection{}, engine::Transform{},
                   engine::RenderLayers{0});
}

void load_portrait(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                   engine::Commands commands) {
    if (!server || !images) return;
    // Without the picture the character list draws its slots alone.
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing, so an unreadable
    // path just leaves Portrait uninserted.
    if (!std::filesystem::exists(server->root() / kPortraitPath, ec)) return;
    commands.insert_resource(Portrait{server->load_image(*images, kPortraitPath)});
}

// ---- HUD ------------------------------------------------------------------------------------

void hide_hud(engine::Res<LoginForm> form,
              engine::Query<engine::Entity, engine::With<engine::ui::IsDefaultUiCamera>, engine::Without<HudHidden>> cameras,
              engine::Commands commands) {
    if (form->playing || cameras.count() != 1) return;
    commands.insert_resource(fog::LoginMist{true});
    for (engine::Entity camera : cameras) commands.entity(camera).remove<engine::ui::IsDefaultUiCamera>();
    engine::Camera inactive;
    inactive.is_active = false;
    commands.spawn(HudHidden{}, inactive, engine::OrthographicProjection{}, engine::Transform{},
                   engine::ui::IsDefaultUiCamera{});
}

void claim_input(engine::Res<LoginForm> form, engine::OptRes<patcher::PatchStatus> patch,
                 engine::OptRes<loading::Loading> curtain, engine::OptResMut<engine::InterfaceFocus> focus) {
    if (!focus) return;
    const bool covered = curtain && curtain->text.has_value();
    const bool shown = covered || screen_of(*form, patch ? &*patch : nullptr) != Screen::Nothing;
    // Written only when the value changes.
    if (focus.read().screen != shown) focus->screen = shown;
}

void show_hud(engine::Res<LoginForm> form, engine::Query<engine::Entity, engine::With<HudHidden>> hidden,
              engine::Query<engine::Entity, engine::With<render::WindowCamera>> window_cameras, engine::Commands commands) {
    if (!form->playing || hidden.count() == 0) return;
    commands.insert_resource(fog::LoginMist{false});
    for (engine::Entity e : hidden) commands.entity(e).despawn();
    // hide_hud keeps no record of the camera it took the marker from, so the marker goes to
    // whatever carries WindowCamera.
    for (engine::Entity e : window_cameras) commands.entity(e).insert(engine::ui::IsDefaultUiCamera{});
}

// ---- framing the spawn point ----------------------------------------------------------------

void frame_spawn(engine::Res<LoginForm> form, engine::OptRes<shared::world::WorldMap> world,
                 engine::OptRes<render::PixelView> view,
                 engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players,
                 engine::Query<engine::Transform, engine::With<render::WorldCamera>> cameras) {
    if (form->playing || players.count() != 0 || cameras.count() != 1 || !world || !view) return;
    const auto at = frame_spawn_position(*world, {static_cast<float>(view->width), static_cast<float>(view->height)},
                                         view->shown_zoom);
    for (auto transform : cameras) {
        // The same inputs give exactly the same position, so a plain comparison is enough to leave
        // a settled camera unwritten.
        if (transform->translation.x != at.x || transform->translation.y != at.y) {
            transform->translation.x = at.x;
            transform->translation.y = at.y;
        }
    }
}

// ---- the look -------------------------------------------------------------------------------

namespace {

// The toolkit's own text sizes, raised by a fifth for the game's font.
constexpr float kBody = 12.5f * 1.2f, kHeading = 18.0f * 1.2f, kSmall = 9.0f * 1.2f;

void apply_game_look() {
    namespace gui = engine::imgui;
    gui::Look look;
    look.window_fill = gui::rgb(0x1F1C1A);
    look.window_border = gui::rgb(0x4A453F);
    look.border_width = 2;
    look.rounding = 0;
    look.text = gui::rgb(0xEDE0C7);
    look.extreme_background = gui::rgb(0x141211);
    look.widget = gui::rgb(0x282320);
    look.widget_hovered = gui::rgb(0x342D27);
    look.widget_active = gui::rgb(0x403428);
    look.link = gui::rgb(0xD6A03E);
    gui::apply_look(look);
    // Needs a current ImGui context. These fields are set after apply_look so that its values
    // cannot replace them.
    ImGuiStyle& s = ImGui::GetStyle();
    s.FrameRounding = s.GrabRounding = s.ScrollbarRounding = s.TabRounding = 0;
    s.FramePadding = {14, 6};
    s.FrameBorderSize = 1;
    auto v4 = [](ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); };
    s.Colors[ImGuiCol_TextSelectedBg] = v4(gui::rgb(0x6E5022));
    s.Colors[ImGuiCol_NavHighlight] = v4(gui::rgb(0xD6A03E));
    s.Colors[ImGuiCol_BorderShadow] = v4(gui::rgb(0x1B1917));
    s.Colors[ImGuiCol_MenuBarBg] = v4(gui::rgb(0x1B1917));
    // Hovered and active frames share one colour, the same as extreme_background, so pressing a
    // hovered frame does not change its fill.
    s.Colors[ImGuiCol_FrameBgHovered] = s.Colors[ImGuiCol_FrameBgActive] = v4(gui::rgb(0x141211));
    s.Colors[ImGuiCol_PopupBg] = v4(gui::rgb(0x1F1C1A));
    s.Colors[ImGuiCol_Header] = v4(gui::rgb(0x342D27));
    s.Colors[ImGuiCol_HeaderHovered] = v4(gui::rgb(0x342D27));
    s.Colors[ImGuiCol_HeaderActive] = v4(gui::rgb(0x403428));
}

}  // namespace

void setup_ui_look(engine::Local<bool> done, engine::OptResMut<engine::ui::FontFiles> files) {
    namespace gui = engine::imgui;
    // Leaving before done is set means the next run tries again until the fonts exist. Past this
    // point nothing is retried, not even a font that failed to load.
    if (*done || !gui::text().fonts) return;
    *done = true;
    // Without the font file the text module keeps the family it was given.
    if (files) {
        const auto path = std::filesystem::path(shared::assets_dir()) / "fonts/Kanit-Regular.ttf";
        if (auto family = engine::ui::font_from_path(*gui::text().fonts, *files, path)) gui::text().family = *family;
    }
    // The sizes, 15, 21.6 and 10.8, apply whether or not the font was loaded.
    gui::text().body = kBody;
    gui::text().heading = kHeading;
    gui::text().small = kSmall;
    apply_game_look();
}

}  // namespace client::login
