// The login screen as the player sees it: the interface camera every immediate-mode window draws
// through, the game's window look, the world camera framing the spawn point behind the screen,
// the HUD hidden until play begins, the character list's portrait, and the windows draw_form
// shows each frame (patch notices, the login window, the character list).
//
// LoginPlugin registers these systems: the start-up ones in post-startup (around `start`),
// show_hud in update, frame_spawn in the camera drawing stage, the look and the form in the
// immediate-mode pass, where the toolkit's context exists.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "client/common/curtain.hpp"
#include "client/common/local_player.hpp"
#include "client/common/patch_status.hpp"
#include "client/login/login_flow.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/transform.hpp"
#include "engine/ui/ui.hpp"
#include "shared/world.hpp"

namespace client::login {

// ---- components and resources ---------------------------------------------------------------

// Marker of the camera the immediate-mode windows are drawn through (order 10, clears nothing,
// draws no world entity).
struct InterfaceCamera {};
// Marker of the inactive camera the retained HUD is bound to while the login screen is up.
struct HudHidden {};

// Resource: the character list's portrait sheet (9 columns, 32 rows; the top row is the standing
// pose and the walking cycle). The toolkit's texture comes from the image once it is uploaded.
struct Portrait {
    engine::Handle<engine::Image> image;
};
inline constexpr std::string_view kPortraitPath = "game/art/hd_hero_walk.png";

// ---- screen rules ------------------------------------------------------------------------------

// What draw_form shows; the first that applies wins.
enum class Screen : std::uint8_t { Nothing, UpdateRequired, Blocked, Login, Characters };
Screen screen_of(const LoginForm& form, const patcher::PatchStatus* patch);

// The character list's scale: the screen height / 360 rounded down, at least 1.
int screen_scale(float screen_height);

// What a character slot holds.
enum class SlotKind : std::uint8_t { Character, NewCharacter, Empty };
inline constexpr std::size_t kSlots = 3;
// The first three characters; the first slot without one takes the new-character field.
std::array<SlotKind, kSlots> slot_kinds(std::size_t characters);

// The portrait cell of the top row: the standing pose, or while lit the walking cycle at 16
// frames a second of the toolkit's clock.
int portrait_frame(bool lit, double clock_secs);

// The world camera's position while the login screen frames the spawn point: within the spawn
// section's sides and top and its region's bottom (the region alone outside every section),
// centred on bounds narrower than the view, the spawn a tenth of the view above the centre, and
// snapped to the window's pixels. `view` is the pixel view's image size; `shown_zoom` below 1
// counts as 1.
shared::Vec2 frame_spawn_position(const shared::world::WorldMap& world, shared::Vec2 view, float shown_zoom);

// ---- systems (registered by LoginPlugin) ------------------------------------------------------

void attach_ui_camera(engine::Commands commands);
void load_portrait(engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images,
                   engine::Commands commands);
void hide_hud(engine::Res<LoginForm> form,
              engine::Query<engine::Entity, engine::With<engine::ui::IsDefaultUiCamera>, engine::Without<HudHidden>> cameras,
              engine::Commands commands);
// First: while a login screen shows (anything but Nothing) or the loading curtain covers the
// world, they have the game's pointer and keys, so a press made there acts there or not at all,
// never on a world the player cannot see.
void claim_input(engine::Res<LoginForm> form, engine::OptRes<patcher::PatchStatus> patch,
                 engine::OptRes<loading::Loading> curtain, engine::OptResMut<engine::InterfaceFocus> focus);
void show_hud(engine::Res<LoginForm> form, engine::Query<engine::Entity, engine::With<HudHidden>> hidden,
              engine::Query<engine::Entity, engine::With<render::WindowCamera>> window_cameras, engine::Commands commands);
void frame_spawn(engine::Res<LoginForm> form, engine::OptRes<shared::world::WorldMap> world,
                 engine::OptRes<render::PixelView> view,
                 engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players,
                 engine::Query<engine::Transform, engine::With<render::WorldCamera>> cameras);
// Once, on the first frame the toolkit can draw text: the Kanit font and the game's look.
void setup_ui_look(engine::Local<bool> done, engine::OptResMut<engine::ui::FontFiles> files);
void draw_form(engine::World& world);

}  // namespace client::login
