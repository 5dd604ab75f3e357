// The combat display's systems, for its plugin and its tests: the order they run in is the
// plugin's (combat_ui.cpp); the work of each is in the source of its concern.
#pragma once

#include <optional>

#include "client/actors/loot.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/inventory.hpp"
#include "client/common/item_icons.hpp"
#include "client/common/settings_state.hpp"
#include "client/common/sfx.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/hud/pointer_actions.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"
#include "net/link.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "shared/stats_rules.hpp"

namespace client::combat_ui {

using LocalStats = engine::Query<const shared::combat::Level, const shared::stats::StatSheet, engine::With<player::LocalPlayer>>;
using LocalVitals = engine::Query<const shared::combat::Health, const shared::combat::Level,
                                  engine::Opt<const shared::PlayerName>, engine::Opt<const shared::stats::StatSheet>,
                                  engine::With<player::LocalPlayer>>;

// The one client entity's sender (receiver) of M; null without exactly one.
template <class M>
net::MessageSender<M>* single_sender(engine::World& w) {
    auto senders = w.query<net::MessageSender<M>, engine::With<net::ClientMarker>>();
    if (senders.count() != 1) return nullptr;
    for (auto s : senders) return &*s;
    return nullptr;
}
template <class M>
net::MessageReceiver<M>* single_receiver(engine::World& w) {
    auto receivers = w.query<net::MessageReceiver<M>, engine::With<net::ClientMarker>>();
    if (receivers.count() != 1) return nullptr;
    for (auto r : receivers) return &*r;
    return nullptr;
}

// combat_hud.cpp: the tree and its values.
void spawn_hud(engine::Commands commands, engine::OptRes<ui_paint::UiArt> art, engine::OptRes<shared::lang::Lang> lang,
               engine::OptResMut<engine::AssetServer> server, engine::OptResMut<engine::Assets<engine::Image>> images);
void update_loadout(engine::Res<inventory::LocalInventory> inventory, engine::OptRes<shared::items::ItemDb> db,
                    engine::OptRes<shared::balance::Balance> balance, engine::OptRes<shared::stats::PerkDb> perks,
                    LocalStats players,
                    engine::Query<engine::Entity, engine::With<player::LocalPlayer>,
                                  engine::Or<engine::Changed<shared::combat::Level>, engine::Changed<shared::stats::StatSheet>>>
                        changed,
                    engine::ResMut<Loadout> loadout);
void select_weapon(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
                   engine::Query<const HotbarSlot, const engine::ui::Interaction, engine::Changed<engine::ui::Interaction>> slots,
                   engine::ResMut<HeldWeapon> held, engine::MessageWriter<audio::Sfx> sfx);
void send_held(engine::Local<float> timer, engine::Res<engine::Time> time, engine::Res<HeldWeapon> held,
               engine::Query<engine::Opt<const shared::combat::Holding>, engine::With<player::LocalPlayer>> players,
               engine::Query<net::MessageSender<shared::combat::Hold>, engine::With<net::ClientMarker>> senders);
void update_hud(engine::Local<Trail> trail, LocalVitals players, engine::OptRes<shared::balance::Balance> balance,
                engine::OptRes<shared::stats::PerkDb> perks, engine::Res<engine::Time> time,
                engine::OptRes<shared::lang::Lang> lang, engine::Query<const HudText, engine::ui::Text> texts,
                engine::Query<const HudBar, engine::ui::Node, engine::ui::BackgroundColour> bars);
void fold_hp(engine::ResMut<settings::HudHidden> hidden, engine::MessageWriter<audio::Sfx> sfx,
             engine::Query<const engine::ui::Interaction, engine::Or<engine::With<HpHide>, engine::With<HpCompact>>,
                           engine::Changed<engine::ui::Interaction>>
                 buttons,
             engine::Query<engine::ui::Visibility, engine::With<HpPanel>> panels,
             engine::Query<engine::ui::Visibility, engine::With<HpCompact>, engine::Without<HpPanel>> compacts,
             engine::Query<engine::ui::Node, engine::With<HudFed>> fed, engine::Local<bool> ran);
void update_hotbar(engine::Res<HeldWeapon> held, engine::Res<LocalCooldowns> cooldowns, engine::Res<Loadout> loadout,
                   engine::OptRes<ui_paint::UiArt> art,
                   engine::Query<const HotbarSlot, ui_kit::IconImage, engine::ui::UiImage> slots,
                   engine::Query<const HotbarIcon, engine::ui::UiImage, engine::Without<HotbarSlot>> icons,
                   engine::Query<const HotbarLevel, engine::ui::Text> levels,
                   engine::Query<const HotbarCount, engine::ui::Text, engine::ui::TextColour, engine::Without<HotbarLevel>> counts);
// The on-screen log (pick-ups, the guest's reminder) keeps to the room left of the hotbar: its
// lines wrap at that room's width, at most the log's own width and never under a readable one.
[[nodiscard]] float log_width_beside(float hotbar_left);
void fit_log_beside_hotbar(engine::Query<const engine::ui::ComputedNode, engine::With<HotbarSlot>> slots,
                           engine::Query<engine::ui::Node, engine::With<loot::LootLog>> logs);
struct FedSeen {
    bool active = false;
    double ends = 0;  // the clock's elapsed seconds when the buff runs out
};
void update_fed(engine::Local<FedSeen> seen, engine::Res<engine::Time> time, engine::Res<inventory::LocalInventory> inventory,
                engine::OptRes<inventory::ItemIcons> icons, engine::OptRes<shared::lang::Lang> lang,
                engine::Query<engine::ui::Visibility, engine::With<HudFed>> lines,
                engine::Query<engine::ui::Text, engine::With<HudFedText>> texts,
                engine::Query<engine::ui::UiImage, ui_kit::IconImage, engine::With<HudFedIcon>> pictures);

// combat_feed.cpp: what the server reports about fights (exclusive: they spawn and despawn).
void receive_attack_fx(engine::World& world);
void receive_combat_events(engine::World& world);
void fade_flashes(engine::World& world);
void animate_floaters(engine::World& world);
void update_overhead_bars(engine::World& world);

// pointer_actions.cpp and combat_bots.cpp.
void mouse_actions(engine::World& world, engine::Local<bool> latch);
// The ring where a click sent the player, fading; a red cross, for longer, when the walker found
// no way there.
void draw_click_marker(engine::Res<engine::Time> time, engine::ResMut<ClickMarker> marker,
                       engine::OptRes<player::ClickMove> walk, engine::OptResMut<engine::Gizmos> gizmos);
void bot_fight(engine::World& world);
void bot_chop(engine::World& world);
struct SwingBotState {
    float countdown = 0;
    std::uint64_t swings = 0;
};
void bot_swing(engine::World& world, engine::Local<SwingBotState> state);
void bot_fish(engine::World& world, engine::Local<float> countdown);
void log_nearest_mob(engine::World& world);

}  // namespace client::combat_ui
