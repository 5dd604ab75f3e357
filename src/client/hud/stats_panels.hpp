// The stats window's content as its draw system lays it out each frame: the frame view worked
// out before drawing, what the controls asked for, and the pieces of the content (level row,
// stat panel, perk panel, respec row). For the stats window's own files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/hud/stats_ui.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "net/link.hpp"
#include "shared/balance.hpp"
#include "shared/protocol/session.hpp"
#include "shared/stats_rules.hpp"

namespace shared::lang {
struct Lang;
}

namespace client::stats_ui {

// What the window shows this frame; nothing of it is kept.
struct FrameView {
    const shared::lang::Lang& lang;
    const shared::stats::PerkDb& perks;
    std::uint32_t level = 0;
    std::uint32_t max_level = 0;
    shared::stats::StatSheet sheet;  // as replicated
    shared::stats::StatSheet shown;  // with the pending points added
    std::array<std::uint16_t, 4> pending{};
    std::uint32_t unspent = 0;
    float soft_cap = 0;
    shared::stats::CombatBonuses bonuses;
    bool near_dummy = false;
    shared::stats::RespecPrice price;
};

// The one stat change of a frame; a later click wins.
struct StatEdit {
    enum class Kind : std::uint8_t { None, Undo, Add };
    Kind kind = Kind::None;
    std::size_t stat = 0;
    int delta = 0;
};

// What the controls produced this frame.
struct FrameOutput {
    StatEdit edit;
    std::vector<shared::stats::StatAction> actions;
    bool confirm_respec = false;
};

// The window's changes after it was drawn, in order: the stat edit, the close square, then the
// actions, sent on `sender` (a Spend also empties the pending points) or dropped whole without
// one (no connection). Returns the sounds to play.
std::vector<std::string_view> settle(StatsWindow& window, const FrameOutput& out, bool closed,
                                     net::MessageSender<shared::stats::StatAction>* sender);

// The colour of a stat's shown points: past the soft cap orange, else green with pending points,
// else 0 (the default text colour).
ImU32 points_colour(std::uint16_t shown, std::uint16_t pending, float soft_cap);

// The whole content under the title: level row, points left, the two panels, the respec row.
void stats_content(const panel_kit::PanelArt& art, const FrameView& view, FrameOutput& out);

void stat_panels(const panel_kit::PanelArt& art, const FrameView& view, FrameOutput& out);
void stat_grid(const FrameView& view, FrameOutput& out);
void stat_cell(const shared::lang::Lang& lang, std::size_t stat, const shared::stats::CombatBonuses& bonuses);
void perk_choices(const shared::stats::PerkTier& tier, const shared::lang::Lang& lang, bool unlocked,
                  std::vector<shared::stats::StatAction>& actions, std::size_t tier_index);
void picked_perk(std::string_view name, std::string_view description);
void respec_row(const FrameView& view, FrameOutput& out);

}  // namespace client::stats_ui
