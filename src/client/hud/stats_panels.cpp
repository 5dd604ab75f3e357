// The stats window's content: the level row, the stat grid with its preview colours and plus and
// minus buttons, Confirm and Undo, the perk list by tier, and the respec row with its question.
#include "client/hud/stats_panels.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <string>

#include "client/hud/stats_ui.hpp"
#include "engine/imgui/widgets.hpp"
#include "shared/lang.hpp"

namespace client::stats_ui {

namespace gui = engine::imgui;
using shared::stats::StatAction;

namespace {

// Draws the stats window's content from a FrameView worked out beforehand and records clicks in a
// FrameOutput; nothing is sent to the server and StatsWindow is not touched here. The layout runs
// top to bottom, with the stat grid and the perk list side by side in the middle. The caller must
// copy the window's confirm_respec into the output before drawing, because the respec row reads it
// to choose between its button and its question. After drawing, settle applies the output, so a
// click shows its effect from the next frame's view on.
constexpr ImU32 kGold = IM_COL32(240, 200, 110, 255);
constexpr ImU32 kGrey = IM_COL32(150, 150, 150, 255);
constexpr ImU32 kGreen = IM_COL32(140, 210, 120, 255);
constexpr ImU32 kOrange = IM_COL32(230, 150, 70, 255);
// Both sizes are unscaled and must go through gui::zoomed where they are used, or they would
// ignore the window's zoom.
constexpr float kCellWidth = 250;
constexpr float kPerkListHeight = 300;

void space(float h) { ImGui::Dummy(ImVec2(0, gui::zoomed(h))); }

bool any_pending(const FrameView& v) {
    for (const std::uint16_t p : v.pending)
        if (p != 0) return true;
    return false;
}

// Lines of a text that must never wrap, one label each.
void unwrapped(std::string_view text, ImU32 colour, float size) {
    std::size_t start = 0;
    while (true) {
        // For "a\nb" the first pass prints "a" and moves start to 2, and the second finds no
        // newline, prints "b" and returns. Empty text still gives one empty label.
        const std::size_t end = text.find('\n', start);
        gui::label(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), colour, size);
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// Fills one row of the grid, so it must run between begin_grid and end_grid. Its four grid_next
// calls match the four columns that stat_grid opens.
void stat_row(const FrameView& v, std::size_t i, FrameOutput& out) {
    // The plus and minus buttons have the same text in each row; the row index in the ID stack
    // keeps them apart.
    ImGui::PushID(static_cast<int>(i));
    gui::grid_next();
    stat_cell(v.lang, i, v.bonuses);
    gui::grid_next();
    const std::uint16_t shown = stat_points(v.shown, i);
    // Strictly greater, as in points_colour, so the tooltip and the orange colour appear together.
    // A stat exactly at the cap has neither.
    const bool past_cap = static_cast<float>(shown) > v.soft_cap;
    gui::label(std::to_string(shown), points_colour(shown, v.pending[i], v.soft_cap), 17);
    if (past_cap) gui::tooltip(v.lang.get("stats.softcap"));
    gui::grid_next();
    // Enabled by this stat's own pending points, so minus takes back points added in the window
    // but not those already in the sheet.
    if (gui::button(" \u2212 ", v.pending[i] != 0)) out.edit = {StatEdit::Kind::Add, i, -1};
    gui::grid_next();
    // The view's unspent count comes from the preview sheet, so points pending on any of the four
    // stats already count as used here.
    if (gui::button(" + ", v.unspent > 0)) out.edit = {StatEdit::Kind::Add, i, +1};
    ImGui::PopID();
}

void perk_list(const FrameView& v, FrameOutput& out) {
    panel_kit::section_heading(v.lang.get("stats.perks"));
    // Sized by last frame's content, both ways: a child that took the rest of the width would
    // widen the auto-sized window every frame.
    ImGuiStorage* state = ImGui::GetStateStorage();
    // The storage and both keys are taken before BeginChild, so they belong to the enclosing
    // window. The SetFloat calls after EndChild write back through the same pointer and keys.
    const ImGuiID width_key = ImGui::GetID("perks.width"), height_key = ImGui::GetID("perks.height");
    // ImGui reads a child width of 0 as the rest of the available width, hence the minimum of 1.
    // The scrollbar's width is added so that it does not cover the text.
    const float width = std::max(1.0f, state->GetFloat(width_key, 1)) + ImGui::GetStyle().ScrollbarSize;
    const float most = gui::zoomed(kPerkListHeight);  // the window's zoom: drawn smaller, the list is too
    // With no height stored yet, the list starts at its maximum; later it shrinks to shorter
    // content, and longer content scrolls.
    const float height = std::clamp(state->GetFloat(height_key, most), 1.0f, most);
    ImGui::BeginChild("perks", ImVec2(width, height), false);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // As wide as any perk will be once picked (its name and description on one line), so a pick
    // does not widen the window under the pointer.
    float widest = 0;
    for (const std::size_t t : usable_tiers(v.perks))
        for (const auto& perk : v.perks.tiers[t].perks) {
            const auto [name, description] = perk_description(v.lang, perk.effect.kind, perk.effect.amount);
            float line = 0;
            // Measures the longest line of the description. For "ab\nc" the line ends are 2 and 4,
            // and at then becomes 5, past the size of 4, which ends the loop.
            for (std::size_t at = 0; at <= description.size();) {
                const std::size_t end = std::min(description.find('\n', at), description.size());
                line = std::max(line, gui::measure_text(std::string_view(description).substr(at, end - at), 13).x);
                at = end + 1;
            }
            widest = std::max(widest, gui::measure_text(name).x + ImGui::GetStyle().ItemSpacing.x + line);
        }
    // An item without height that still pushes the child's content extent out to the widest perk,
    // so the measured width includes perks not yet picked.
    ImGui::Dummy(ImVec2(widest, 0));
    for (const std::size_t t : usable_tiers(v.perks)) {
        const shared::stats::PerkTier& tier = v.perks.tiers[t];
        const bool locked = v.level < tier.level;
        ImGui::PushID(static_cast<int>(t));
        gui::label(v.lang.format("stats.perk_level", {{"level", tier.level}}), locked ? kGrey : kGold);
        const auto pick = v.sheet.perks[t];
        // A stored pick beyond the tier's list shows the choices again instead of indexing out of
        // range.
        if (pick && *pick < tier.perks.size()) {
            const auto& effect = tier.perks[*pick].effect;
            const auto [name, description] = perk_description(v.lang, effect.kind, effect.amount);
            picked_perk(name, description);
        } else {
            // A locked tier still lists its perks with their tooltips, but with the buttons
            // disabled.
            perk_choices(tier, v.lang, !locked, out.actions, t);
        }
        space(4);
        ImGui::PopID();
    }
    // The extent must be read while the child is still the current window. It and start are both
    // screen positions that move with scrolling, so their difference is the content size at any
    // scroll offset.
    ImGuiWindow* area = ImGui::GetCurrentWindow();
    const float content_w = area->DC.CursorMaxPos.x - start.x;
    const float content_h = area->DC.CursorMaxPos.y - start.y;
    ImGui::EndChild();
    state->SetFloat(width_key, content_w);
    state->SetFloat(height_key, content_h);
}

}  // namespace

ImU32 points_colour(std::uint16_t shown, std::uint16_t pending, float soft_cap) {
    // The cap is tested first, so it wins over pending points: with a cap of 20, 21 shown points
    // are orange even with 3 pending, while 20 with 3 pending are green.
    if (static_cast<float>(shown) > soft_cap) return kOrange;
    return pending != 0 ? kGreen : 0;
}

void stat_cell(const shared::lang::Lang& lang, std::size_t stat, const shared::stats::CombatBonuses& bonuses) {
    // Keeps the column at least this wide when the value lines are short.
    ImGui::Dummy(ImVec2(gui::zoomed(kCellWidth), 0));
    gui::label(lang.get(shared::stats::stat_key(stat)), kGold, 17);
    unwrapped(stat_value_text(lang, stat, bonuses), kGrey, 13);
}

void stat_grid(const FrameView& v, FrameOutput& out) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 5));
    if (gui::begin_grid("stats", 4, 0)) {
        for (std::size_t i = 0; i < 4; ++i) stat_row(v, i, out);
        gui::end_grid();
    }
    // Stands outside the if, so the pushed padding is popped even when the grid was not begun.
    ImGui::PopStyleVar();
    space(6);
    const bool some = any_pending(v);
    // The pending array follows the stat order of stat_points: body, agility, strength, pulse. The
    // action carries its own copy of the points; settle empties the pending ones once it has been
    // sent.
    if (gui::button(v.lang.get("stats.confirm"), some))
        out.actions.push_back(
            StatAction{StatAction::Spend{v.pending[0], v.pending[1], v.pending[2], v.pending[3]}});
    ImGui::SameLine();
    if (gui::button(v.lang.get("stats.undo"), some)) out.edit = {StatEdit::Kind::Undo, 0, 0};
}

void perk_choices(const shared::stats::PerkTier& tier, const shared::lang::Lang& lang, bool unlocked,
                  std::vector<StatAction>& actions, std::size_t tier_index) {
    // The perk's index travels as 8 bits, so 255 is the last one offered; a larger index would
    // wrap to a different perk.
    for (std::size_t p = 0; p < tier.perks.size() && p < 256; ++p) {
        if (p > 0) ImGui::SameLine();
        const auto [name, description] = perk_description(lang, tier.perks[p].effect.kind, tier.perks[p].effect.amount);
        ImGui::PushID(static_cast<int>(p));
        const bool clicked = gui::button(name, unlocked);
        gui::tooltip(description);
        ImGui::PopID();
        if (clicked)
            actions.push_back(StatAction{StatAction::Pick{static_cast<std::uint8_t>(tier_index), static_cast<std::uint8_t>(p)}});
    }
}

// perk_list measures its width for exactly this layout: the name at the default size, one item
// spacing, then the description at size 13. Change both together.
void picked_perk(std::string_view name, std::string_view description) {
    gui::label(name, kGreen);
    ImGui::SameLine();
    unwrapped(description, kGrey, 13);
}

void stat_panels(const panel_kit::PanelArt& art, const FrameView& view, FrameOutput& out) {
    // Grouping makes the whole panel one item, so SameLine puts the second panel beside it and not
    // beside its last row.
    ImGui::BeginGroup();
    panel_kit::inset_panel(art, [&] { stat_grid(view, out); });
    ImGui::EndGroup();
    ImGui::SameLine(0, 8);
    ImGui::BeginGroup();
    panel_kit::inset_panel(art, [&] { perk_list(view, out); });
    ImGui::EndGroup();
}

void respec_row(const FrameView& v, FrameOutput& out) {
    // A gold price needs a training dummy nearby; the free and token prices do not.
    const bool blocked = v.price.kind == shared::stats::RespecPrice::Kind::Gold && !v.near_dummy;
    ImGui::PushID("respec");
    if (out.confirm_respec) {
        gui::label(v.lang.get("stats.respec_sure"), kOrange);
        ImGui::SameLine();
        if (gui::button(v.lang.get("stats.respec_yes"))) {
            out.actions.push_back(StatAction{StatAction::Respec{}});
            out.confirm_respec = false;
        }
        ImGui::SameLine();
        if (gui::button(v.lang.get("stats.undo"))) out.confirm_respec = false;
    } else {
        // A blank sheet has nothing to reset, so the button is disabled. A click just raises the
        // flag, and the question replaces the button in the next frame.
        if (gui::button(respec_label(v.lang, v.price, v.sheet), !blocked && !v.sheet.is_blank()))
            out.confirm_respec = true;
        if (blocked) {
            ImGui::SameLine();
            gui::label(v.lang.get("stats.respec_where"), kGrey, 13);
        }
    }
    ImGui::PopID();
}

void stats_content(const panel_kit::PanelArt& art, const FrameView& v, FrameOutput& out) {
    gui::label(v.lang.format("stats.level", {{"level", v.level}}), kGold);
    if (v.level >= v.max_level) {
        ImGui::SameLine();
        gui::label(v.lang.get("stats.max_level"), kGrey);
    }
    gui::label(v.lang.format("stats.unspent", {{"points", v.unspent}}));
    space(6);
    stat_panels(art, v, out);
    space(8);
    respec_row(v, out);
}

}  // namespace client::stats_ui
