// What the HUD's tests share: the client harness with the interface art and the combat display,
// a 1280 x 720 window whose world camera looks at (0, 0) one window pixel per world unit (so
// world (x, y) is window (640 + x, 360 - y)), and a local player.
#pragma once

#include "client/hud/combat_systems.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "harness/client_app.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace hud_app {

using client::combat_ui::Weapon;

struct HudApp : harness::ClientApp {
    explicit HudApp(harness::Options options = {}) : harness::ClientApp(options) {
        init_resource<engine::Assets<engine::Image>>();
        add_plugins(engine::GizmoPlugin{}, client::ui_kit::UiKitPlugin{}, client::combat_ui::CombatUiPlugin{});
        engine::Window window;
        window.physical_width = 1280;
        window.physical_height = 720;
        world().spawn(window, engine::PrimaryWindow{});
        world().spawn(engine::Transform{}, client::render::WorldCamera{});
        world().spawn(engine::Transform{}, client::render::Canvas{});
    }
    // The local player at `at` with full health of 100, level 1.
    engine::Entity spawn_player(shared::Vec2 at, shared::combat::Health health = {100, 100}) {
        player = world().spawn(client::player::LocalPlayer{}, shared::Position{at.x, at.y}, shared::PlayerId{}, health,
                               shared::combat::Level{1, 0});
        return player;
    }
    engine::Entity spawn_mob(shared::combat::MobKind kind, shared::Vec2 at, float hp = 30, float max = 30) {
        return world().spawn(shared::Position{at.x, at.y}, kind, shared::combat::Health{hp, max});
    }
    // Window pixels of a world point.
    static engine::ui::Vec2 screen(shared::Vec2 at) { return {640 + at.x, 360 - at.y}; }
    void hold(Weapon w) { world().resource_mut<client::combat_ui::HeldWeapon>().weapon = w; }
    client::combat_ui::Loadout& loadout() { return world().resource_mut<client::combat_ui::Loadout>(); }
    std::optional<client::combat_ui::Intent>& intent() { return world().resource_mut<client::combat_ui::ClickIntent>().intent; }
    std::optional<shared::Vec2> walk() { return world().resource<client::player::ClickMove>().at; }
    // A loadout where every weapon is worn, reaches 40 (the bow 100), and cools down in 1 s.
    void ready_loadout(std::uint32_t arrows = 10) {
        auto& l = loadout();
        l.worn = {true, true, true, true};
        l.reach = {100, 40, 40, 40};
        l.cooldown = {1, 1, 1, 1};
        l.arrows = arrows;
    }
    engine::Entity player;
};

}  // namespace hud_app
