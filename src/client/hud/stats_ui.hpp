// The stats window: spending stat points with a local preview, picking perks by tier, asking
// for a respec, and the developer stats bot. StatsUiPlugin runs the C and E keys and the bot in
// Update and draws the window in the immediate-mode pass; the server answers every action with
// a new replicated StatSheet, which the window reads each frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "shared/protocol/session.hpp"
#include "shared/stats_rules.hpp"

namespace shared::lang {
struct Lang;
}

namespace client::stats_ui {

// Resource: the window's state.
struct StatsWindow {
    std::array<std::uint16_t, 4> pending{};  // points added in the window, not yet confirmed
    bool open = false;
    bool confirm_respec = false;  // the respec row asks to confirm
    bool operator==(const StatsWindow&) const = default;
};

// A training dummy this close (inclusive) opens the window with E and allows paid respecs.
inline constexpr float kDummyReach = 72.0f;

// The sheet's points of stat 0 to 3 (body, agility, strength, pulse).
[[nodiscard]] std::uint16_t stat_points(const shared::stats::StatSheet& sheet, std::size_t stat);
// The sheet with `pending` added to its points (16-bit addition).
[[nodiscard]] shared::stats::StatSheet preview(const shared::stats::StatSheet& sheet,
                                               const std::array<std::uint16_t, 4>& pending);
// The points past which a stat counts for less: max(granted x soft_cap_share, soft_cap_min).
[[nodiscard]] float soft_cap(const shared::balance::Balance& balance, std::uint32_t level);

// The value line of stat 0 to 3 from the bonuses, e.g. "Sword/axe damage +12.0%".
[[nodiscard]] std::string stat_value_text(const shared::lang::Lang& lang, std::size_t stat,
                                          const shared::stats::CombatBonuses& bonuses);
// A perk's name and description from its effect kind (0 to 8) and amount.
[[nodiscard]] std::pair<std::string, std::string> perk_description(const shared::lang::Lang& lang,
                                                                   shared::stats::PerkEffect::Kind kind, float amount);
// The respec button's label for the price.
[[nodiscard]] std::string respec_label(const shared::lang::Lang& lang, const shared::stats::RespecPrice& price,
                                       const shared::stats::StatSheet& sheet);
// "Free", "Token" or "Gold(120)", as the bot logs it.
[[nodiscard]] std::string price_text(const shared::stats::RespecPrice& price);

// The tiers the window and the bot use: the first 16 (one pick slot each), skipping tiers
// without perks.
[[nodiscard]] std::vector<std::size_t> usable_tiers(const shared::stats::PerkDb& perks);

// What the stats bot sends for a changed sheet: one Respec when `respec` is asked for and not
// yet `asked` on a sheet that is not blank; otherwise a Spend of the unspent points (three in
// five to body, the rest to strength) and the first perk of every unlocked tier without a pick.
[[nodiscard]] std::vector<shared::stats::StatAction> bot_actions(const shared::balance::Balance& balance,
                                                                 const shared::stats::PerkDb& perks,
                                                                 std::uint32_t level,
                                                                 const shared::stats::StatSheet& sheet, bool respec,
                                                                 bool asked);

struct StatsUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::stats_ui
