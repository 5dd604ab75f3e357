// The combat display's plugin: its resources, the tree at start-up and the order of its systems.
#include "client/hud/combat_ui.hpp"

#include "client/hud/combat_systems.hpp"
#include "client/world_view/render.hpp"

namespace client::combat_ui {

void CombatUiPlugin::build(engine::App& app) const {
    app.init_resource<HeldWeapon>()
        .init_resource<ClickIntent>()
        .init_resource<ClickMarker>()
        .init_resource<CurrentTarget>()
        .init_resource<LocalCooldowns>()
        .init_resource<Loadout>();
    // Read here, kept by their own modules; present so the systems run in any app.
    app.init_resource<settings::HudHidden>().init_resource<inventory::LocalInventory>();
    app.init_resource<player::ClickMove>().init_resource<player::BotGoal>();
    app.add_message<effects::CombatFx>().add_message<effects::SwingFx>().add_message<audio::Sfx>();
    app.add_message<loot::LogMessage>();
    app.add_systems(engine::Schedule::Startup, engine::systems(spawn_hud));
    // One chain: the weapon is chosen before it is sent and used, a click before the answers.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(update_loadout, select_weapon, send_held, bot_fight, bot_chop, bot_swing, bot_fish,
                                    mouse_actions, receive_attack_fx, receive_combat_events,
                                    engine::systems(update_hud, fold_hp, update_hotbar, update_fed, fade_flashes,
                                                    draw_click_marker, log_nearest_mob, fit_log_beside_hotbar))
                        .chain());
    app.add_systems(engine::Schedule::PostUpdate,
                    engine::systems(update_overhead_bars, animate_floaters).in_set(render::DrawPhase::Overlays));
}

}  // namespace client::combat_ui
