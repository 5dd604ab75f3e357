// The combat display's receivers: every combat event and every other entity's attack becomes an
// in-process message for the effects, sounds and poses.
#include "client/hud/combat_feed.hpp"

#include <algorithm>
#include <cmath>

#include "client/actors/player.hpp"
#include "engine/log.hpp"
#include "net/entity_map.hpp"
#include "net/link.hpp"

namespace client::combat_ui {

namespace {

using shared::combat::Weapon;

// Enhancement is one byte; no weapon reaches further than at its top.
constexpr std::uint8_t kTopEnhancement = 255;
// Without the balance numbers: about a screen's width.
constexpr float kFallbackReach = 400.0f;

effects::CombatEventKind kind_of(shared::combat::EventKind k) {
    switch (k) {
        case shared::combat::EventKind::Damage: return effects::CombatEventKind::Hit;
        case shared::combat::EventKind::Heal: return effects::CombatEventKind::Heal;
        case shared::combat::EventKind::Death: return effects::CombatEventKind::Death;
    }
    return effects::CombatEventKind::Hit;
}

void receive_combat_events(engine::Query<net::MessageReceiver<shared::combat::CombatEvent>, engine::With<net::ClientMarker>> clients,
                           engine::MessageWriter<effects::CombatFx> out) {
    for (auto receiver : clients) {
        if (receiver.read().received.empty()) continue;
        for (const shared::combat::CombatEvent& e : receiver->take()) {
            effects::CombatFx fx;
            if (e.source) fx.source = net::from_wire(*e.source);
            fx.target = net::from_wire(e.target);
            fx.amount = e.amount;
            fx.kind = kind_of(e.kind);
            fx.weapon = e.weapon;
            fx.crit = e.crit;
            out.write(fx);
        }
    }
}

void receive_attack_fx(engine::Query<net::MessageReceiver<shared::combat::AttackFx>, engine::With<net::ClientMarker>> clients,
                       engine::Query<engine::Entity, engine::With<player::LocalPlayer>> local,
                       engine::OptRes<shared::balance::Balance> balance, engine::MessageWriter<effects::SwingFx> out) {
    for (auto receiver : clients) {
        if (receiver.read().received.empty()) continue;
        for (const shared::combat::AttackFx& a : receiver->take()) {
            const engine::Entity attacker = net::from_wire(a.attacker);
            if (local.get(attacker)) continue;  // the local player's swing was shown when it was made
            if (auto swing = swing_of(attacker, a, balance ? &*balance : nullptr))
                out.write(*swing);
            else
                engine::log::warn("combat_ui", "an attack effect with a direction or reach that is not a number was skipped");
        }
    }
}

}  // namespace

std::optional<float> swing_reach(Weapon weapon, float reach, const shared::balance::Balance* balance) {
    if (!std::isfinite(reach)) return std::nullopt;
    float longest = kFallbackReach;
    if (balance && balance->weapons.contains(weapon)) longest = balance->weapon_reach(weapon, kTopEnhancement);
    return std::clamp(reach, 0.0f, std::max(longest, 0.0f));
}

std::optional<effects::SwingFx> swing_of(engine::Entity attacker, const shared::combat::AttackFx& fx,
                                         const shared::balance::Balance* balance) {
    const float dx = fx.swing[0], dy = fx.swing[1];
    if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
    auto reach = swing_reach(fx.weapon, fx.swing[2], balance);
    if (!reach) return std::nullopt;
    return effects::SwingFx{attacker, fx.weapon, {dx, dy}, *reach};
}

void CombatUiPlugin::build(engine::App& app) const {
    app.init_resource<CurrentTarget>().init_resource<HeldWeapon>();
    app.add_message<effects::CombatFx>().add_message<effects::SwingFx>();
    app.add_systems(engine::Schedule::Update, engine::systems(receive_combat_events, receive_attack_fx));
}

}  // namespace client::combat_ui
