// The combat display's records that the world's actors read, and its receivers that turn the
// server's combat messages into the effects' in-process messages. CombatUiPlugin's receivers run
// in Update, after the layer received this frame's messages in PreUpdate.
#pragma once

#include <optional>

#include "client/actors/effects.hpp"
#include "client/hud/combat_hud.hpp"
#include "engine/app.hpp"
#include "shared/balance_rules.hpp"
#include "shared/protocol/session.hpp"

namespace client::combat_ui {

// The selected target, read by the player's fight script.
struct CurrentTarget {
    std::optional<engine::Entity> entity;
};

// The reach a swing of `weapon` may show: the server's value when finite and not negative,
// held to the longest reach the weapon can have (its balance reach at the highest enhancement);
// none when the value is not a number at all.
[[nodiscard]] std::optional<float> swing_reach(shared::combat::Weapon weapon, float reach,
                                               const shared::balance::Balance* balance);
// The swing an AttackFx shows, or none when its direction or reach is not finite.
[[nodiscard]] std::optional<effects::SwingFx> swing_of(engine::Entity attacker, const shared::combat::AttackFx& fx,
                                                       const shared::balance::Balance* balance);

struct CombatUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::combat_ui
