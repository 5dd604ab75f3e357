// The boss bar and slam warnings: near a living cave troll a bar with its name, health and
// phase shows at the top of the screen; the server's slam warnings mark the ground with two
// ellipses, the inner one closing in until the slam lands. BossUiPlugin spawns the bar in
// Startup and runs show_bar, receive_slams and draw_slams chained in Update.
#pragma once

#include <optional>
#include <string>

#include "engine/app.hpp"
#include "shared/geometry.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/session.hpp"

namespace client::boss_ui {

struct BossBar {};
struct BossBarText {};
struct BossBarFill {};

// One announced slam, on an entity of its own.
struct SlamWarning {
    shared::Vec2 at;
    float radius = 0;
    float left = 0;   // seconds until it lands
    float total = 0;  // the warning as announced
};

// The bar shows for a cave troll this close to the player, or closer.
inline constexpr float kBarRange = 400;

// The bar's text for a boss: "boss.bar" with its kind's name, whole health numbers and phase
// (1 without one).
[[nodiscard]] std::string bar_text(const shared::lang::Lang* lang, shared::combat::MobKind kind,
                                   const shared::combat::Health& health, std::optional<std::uint8_t> phase);

// A slam from the server, or none when a number in it is not finite (it would never land).
[[nodiscard]] std::optional<SlamWarning> warning_of(const shared::combat::BossSlam& slam);

struct BossUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::boss_ui
