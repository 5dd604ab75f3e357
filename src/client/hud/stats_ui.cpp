// The stats window's state, keys, texts, draw system and the developer stats bot.
#include "client/common/play_end.hpp"
#include "client/hud/stats_ui.hpp"
#include "client/ui_kit/screen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/sfx.hpp"
#include "client/hud/stats_panels.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/log.hpp"
#include "engine/scene/input.hpp"
#include "net/link.hpp"
#include "net/replication.hpp"
#include "shared/env.hpp"
#include "shared/lang.hpp"
#include "shared/movement.hpp"
#include "shared/world.hpp"

namespace client::stats_ui {

namespace {

using shared::stats::PerkEffect;
using shared::stats::RespecPrice;
using shared::stats::StatAction;
using shared::stats::StatSheet;

using Senders = engine::Query<net::MessageSender<StatAction>, engine::With<net::ClientMarker>>;

// Keeps the stats window's state, opens and closes it, and turns what was clicked into messages to
// the server. The key systems change StatsWindow in Update; draw then builds a FrameView from the
// replicated sheet plus the pending points, has the content drawn, and passes the result to
// settle. Added points live in StatsWindow::pending until a Spend is sent, and the replicated
// sheet is not altered locally. The bot sends the same kinds of action without using the window.
// The public helpers take their input as arguments and touch no engine resources, so the drawing
// code and the bot can share them.
std::string one_decimal(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

// The position in this table is the numeric value of PerkEffect::Kind, which perk_description uses
// as an index. A new kind needs its key at the matching place.
constexpr std::string_view kPerkKeys[] = {"perk.cleave",       "perk.long_shot", "perk.fed_regen",
                                          "perk.last_stand",   "perk.crit_heal", "perk.potion_boost",
                                          "perk.kill_heal",    "perk.arrow_save", "perk.wear_guard"};

// Straight-line distance with the limit included: a dummy 72 units away along one axis counts, one
// 60 away on both axes (about 85) does not. Without a map the answer is false.
bool dummy_near(const shared::world::WorldMap* map, shared::Vec2 at) {
    if (!map) return false;
    for (const auto& prop : map->props)
        if (prop.kind.variant == shared::world::PropKind::Dummy &&
            std::hypot(prop.pos.x - at.x, prop.pos.y - at.y) <= kDummyReach)
            return true;
    return false;
}

void toggle(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
            engine::ResMut<StatsWindow> window, engine::MessageWriter<audio::Sfx> sfx) {
    if (!keys || !keys->just_pressed(engine::KeyCode::KeyC) || !player::keys_free(focus ? &*focus : nullptr)) return;
    // Covered by another window, the key brings it to the front instead of closing it.
    if (screen::window_key("###stats", window.read().open) == screen::KeyPress::Raise) return;
    // Opening and closing both start afresh: points not confirmed and an open respec question are
    // dropped.
    window->open = !window.read().open;
    window->pending = {};
    window->confirm_respec = false;
    // Read after the flip, so the sound matches the new state.
    sfx.write(audio::Sfx{window.read().open ? "ui.window_open" : "ui.window_close", std::nullopt});
}

using LocalAt = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;

void use_dummy(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
               LocalAt players, engine::OptRes<shared::world::WorldMap> map, engine::OptRes<npc::OpenShop> shop,
               engine::OptRes<shared::lang::Lang> lang, engine::ResMut<ui_kit::ActionHints> hints,
               engine::ResMut<StatsWindow> window, engine::MessageWriter<audio::Sfx> sfx) {
    // Exactly one local player is required, which is also why the loop below leaves a single
    // position in at.
    if (players.count() != 1 || !map) return;
    shared::Vec2 at;
    for (const shared::Position& p : players) at = {p.x, p.y};
    if (!dummy_near(map ? &*map : nullptr, at)) return;
    // Pushed on each run while the player is near and the window is closed. Without a language
    // resource the key itself serves as the text.
    if (!window.read().open) hints->push(std::string(lang ? lang->get("stats.hint_dummy") : "stats.hint_dummy"));
    const bool pressed = keys && keys->just_pressed(engine::KeyCode::KeyE) && player::keys_free(focus ? &*focus : nullptr);
    // A shop that opened or closed this frame took the E press.
    const bool shop_quiet = !shop || (!shop->shop && !shop.is_changed());
    // E opens the window but does not close it. The pending points need no clearing here, because
    // toggle and settle both empty them on closing.
    if (pressed && shop_quiet && !window.read().open) {
        window->open = true;
        sfx.write(audio::Sfx{"ui.window_open", std::nullopt});
    }
}

// The query matches a player whose level or sheet has changed, so the bot acts once per change and
// not once per frame. The server's answer to its actions is itself a change and starts the next
// round.
void bot_stats(engine::Local<bool> asked, engine::OptRes<shared::balance::Balance> balance,
               engine::OptRes<shared::stats::PerkDb> perks,
               engine::Query<const shared::combat::Level, const StatSheet, engine::With<player::LocalPlayer>,
                             engine::Or<engine::Changed<shared::combat::Level>, engine::Changed<StatSheet>>>
                   players,
               Senders senders) {
    if (shared::dev_env_var("TOVEL_BOT_STATS") != std::optional<std::string>("1")) return;
    if (!balance || !perks || players.count() != 1 || senders.count() != 1) return;
    for (auto [level, sheet] : players) {
        // The flag is local to this system and outlives the call, so the bot asks for a respec
        // once; later sheets go straight to spending and picking.
        const bool respec = !*asked && !sheet.is_blank() &&
                            shared::dev_env_var("TOVEL_BOT_RESPEC") == std::optional<std::string>("1");
        const auto actions = bot_actions(*balance, *perks, level.level, sheet, respec, *asked);
        for (auto sender : senders)
            for (const StatAction& action : actions) {
                if (std::holds_alternative<StatAction::Respec>(action.value)) {
                    engine::log::info("client::stats_ui", "stats bot: asking for a respec ({})",
                                      price_text(shared::stats::respec_price(*balance, level.level, sheet)));
                    *asked = true;
                } else if (const auto* spend = std::get_if<StatAction::Spend>(&action.value)) {
                    // Body and strength make up the whole amount, since bot_actions puts 0 in the
                    // other two stats.
                    engine::log::info("client::stats_ui", "stats bot: spending {} points", spend->body + spend->strength);
                } else if (const auto* pick = std::get_if<StatAction::Pick>(&action.value)) {
                    // The bot picks perk 0, and usable_tiers has already left out tiers without
                    // perks, so this element exists.
                    engine::log::info("client::stats_ui", "stats bot: picking {}", perks->tiers[pick->tier].perks[0].key);
                }
                sender->send<shared::ControlChannel>(action);
            }
    }
}

void draw(engine::ResMut<StatsWindow> window,
          engine::Query<const shared::combat::Level, const StatSheet, const shared::Position,
                        engine::With<player::LocalPlayer>>
              players,
          engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::balance::Balance> balance,
          engine::Res<shared::stats::PerkDb> perks, engine::Res<shared::lang::Lang> lang,
          engine::OptRes<panel_kit::PanelArt> art, Senders senders, engine::MessageWriter<audio::Sfx> sfx) {
    if (!window.read().open || !art || players.count() != 1) return;
    for (auto [level, sheet, at] : players) {
        const StatsWindow& w = window.read();
        const StatSheet shown = preview(sheet, w.pending);
        // Unspent points and bonuses come from the preview, so they react to the plus and minus
        // buttons at once. The respec price uses the replicated sheet, because the server does not
        // know the pending points yet.
        const FrameView view{*lang,
                             *perks,
                             level.level,
                             balance->stats.max_level,
                             sheet,
                             shown,
                             w.pending,
                             shown.unspent_points(*balance, level.level),
                             soft_cap(*balance, level.level),
                             shared::stats::derive_bonuses(*balance, *perks, level.level, shown),
                             dummy_near(map ? &*map : nullptr, {at.x, at.y}),
                             shared::stats::respec_price(*balance, level.level, sheet)};
        FrameOutput out;
        // Carries the open question into the frame; settle copies the flag back, so leaving this
        // out would close the question after one frame.
        out.confirm_respec = w.confirm_respec;
        const bool closed = panel_kit::panel_window(*art, lang->get("stats.title"), panel_kit::STATS,
                                                    [&] { stats_content(*art, view, out); });
        // The changes are made on a copy, which is stored at the end if it differs from the
        // current state.
        StatsWindow next = window.read();
        // Stays null unless there is exactly one sender; settle then drops the frame's actions.
        net::MessageSender<StatAction>* sender = nullptr;
        if (senders.count() == 1)
            for (auto s : senders) sender = &*s;
        for (const std::string_view sound : settle(next, out, closed, sender)) sfx.write(audio::Sfx{sound, std::nullopt});
        window.set_if_neq(next);
    }
}

}  // namespace

std::vector<std::string_view> settle(StatsWindow& w, const FrameOutput& out, bool closed,
                                     net::MessageSender<StatAction>* sender) {
    std::vector<std::string_view> sounds;
    w.confirm_respec = out.confirm_respec;
    if (out.edit.kind == StatEdit::Kind::Undo) {
        w.pending = {};
    } else if (out.edit.kind == StatEdit::Kind::Add) {
        // Worked out as int and then limited to 0 to 65535: 0 with -1 stays 0, and 65535 with +1
        // stays 65535, where 16-bit arithmetic would wrap round.
        const int next = std::max(0, w.pending[out.edit.stat] + out.edit.delta);
        w.pending[out.edit.stat] = static_cast<std::uint16_t>(std::min(next, 0xffff));
        sounds.push_back("ui.click");
    }
    // Comes after the edit, so a plus click in the same frame as closing is discarded with the
    // other pending points.
    if (closed) {
        w.open = false;
        w.pending = {};
        w.confirm_respec = false;
        sounds.push_back("ui.window_close");
    }
    // The actions go out even when the window was closed in this frame, because a Spend holds its
    // own copy of the points.
    if (!out.actions.empty() && sender) {
        for (const StatAction& action : out.actions) {
            sender->send<shared::ControlChannel>(action);
            // Picking a perk or asking for a respec leaves the pending points alone. Without a
            // sender this is not reached, so the player's points stay pending.
            if (std::holds_alternative<StatAction::Spend>(action.value)) w.pending = {};
        }
        // One click for the whole batch, however many actions were sent.
        sounds.push_back("ui.click");
    }
    return sounds;
}

// This order is the index order of the pending array and of the grid's rows. Index 3 and anything
// above it give pulse.
std::uint16_t stat_points(const StatSheet& sheet, std::size_t stat) {
    switch (stat) {
        case 0: return sheet.body;
        case 1: return sheet.agility;
        case 2: return sheet.strength;
        default: return sheet.pulse;
    }
}

StatSheet preview(const StatSheet& sheet, const std::array<std::uint16_t, 4>& pending) {
    // Starting from a copy keeps the perk picks, so bonuses derived from the preview include them.
    StatSheet out = sheet;
    out.body = static_cast<std::uint16_t>(out.body + pending[0]);
    out.agility = static_cast<std::uint16_t>(out.agility + pending[1]);
    out.strength = static_cast<std::uint16_t>(out.strength + pending[2]);
    out.pulse = static_cast<std::uint16_t>(out.pulse + pending[3]);
    return out;
}

float soft_cap(const shared::balance::Balance& balance, std::uint32_t level) {
    // Depends on the points granted by the level, not on those spent. With a share of 0.4 and a
    // minimum of 15, 50 granted points give a cap of 20, while 20 granted points give 8 and so the
    // minimum of 15.
    return std::max(static_cast<float>(shared::stats::points_at_level(balance, level)) * balance.stats.soft_cap_share,
                    static_cast<float>(balance.stats.soft_cap_min));
}

std::string stat_value_text(const shared::lang::Lang& lang, std::size_t stat, const shared::stats::CombatBonuses& b) {
    // Damage, haste and crit values are fractions shown as percentages, so 0.12 becomes "12.0".
    // Health and defense are shown unscaled, health rounded to a whole number.
    switch (stat) {
        case 0: return lang.format("stats.value.body", {{"damage", one_decimal(b.melee_damage * 100)}});
        case 1:
            return lang.format("stats.value.agility",
                               {{"damage", one_decimal(b.bow_damage * 100)}, {"haste", one_decimal(b.bow_haste * 100)}});
        case 2:
            return lang.format("stats.value.strength",
                               {{"hp", static_cast<long long>(std::llround(b.max_hp))}, {"defense", one_decimal(b.defense)}});
        default:
            return lang.format("stats.value.pulse", {{"chance", one_decimal(b.crit_chance * 100)},
                                                     {"damage", one_decimal(b.crit_damage * 100)}});
    }
}

std::pair<std::string, std::string> perk_description(const shared::lang::Lang& lang, PerkEffect::Kind kind,
                                                     float amount) {
    // A kind past the end of the table takes the last key instead of reading beyond it.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(kind), std::size(kPerkKeys) - 1);
    const std::string key(kPerkKeys[index]);
    std::string description;
    // The amount of LastStand goes into the text as it is. The others are fractions turned into
    // whole percentages, with halves rounded away from zero: 0.125 becomes 13.
    if (kind == PerkEffect::LastStand)
        description = lang.format(key + ".desc", {{"value", amount}});
    else
        description = lang.format(key + ".desc", {{"value", static_cast<long long>(std::llround(amount * 100))}});
    return {std::string(lang.get(key)), std::move(description)};
}

std::string respec_label(const shared::lang::Lang& lang, const RespecPrice& price, const StatSheet& sheet) {
    switch (price.kind) {
        case RespecPrice::Kind::Free: return std::string(lang.get("stats.respec_free"));
        // The count is the number of tokens the sheet holds, not a cost.
        case RespecPrice::Kind::Token: return lang.format("stats.respec_token", {{"count", sheet.respec_tokens}});
        case RespecPrice::Kind::Gold: return lang.format("stats.respec_gold", {{"gold", price.gold}});
    }
    // Reached just for a value outside the three kinds.
    return {};
}

std::string price_text(const RespecPrice& price) {
    switch (price.kind) {
        case RespecPrice::Kind::Free: return "Free";
        case RespecPrice::Kind::Token: return "Token";
        case RespecPrice::Kind::Gold: return "Gold(" + std::to_string(price.gold) + ")";
    }
    return {};
}

std::vector<std::size_t> usable_tiers(const shared::stats::PerkDb& perks) {
    std::vector<std::size_t> out;
    // The second bound keeps t within the sheet's pick slots, so callers can index sheet.perks
    // with it. The results are positions in the full tier list: if tier 0 of three has no perks,
    // they are 1 and 2.
    for (std::size_t t = 0; t < perks.tiers.size() && t < std::tuple_size_v<shared::stats::PerkPicks>; ++t)
        if (!perks.tiers[t].perks.empty()) out.push_back(t);
    return out;
}

std::vector<StatAction> bot_actions(const shared::balance::Balance& balance, const shared::stats::PerkDb& perks,
                                    std::uint32_t level, const StatSheet& sheet, bool respec, bool asked) {
    // A respec goes out alone. Spending and picking wait for a later call, made with the sheet
    // that follows it.
    if (respec && !asked && !sheet.is_blank()) return {StatAction{StatAction::Respec{}}};
    std::vector<StatAction> out;
    // Limited before the cast: 70000 points become 65535, where a plain cast would leave 4464.
    const auto q = static_cast<std::uint16_t>(std::min<std::uint32_t>(sheet.unspent_points(balance, level), 0xffff));
    if (q > 0) {
        // Multiplies before dividing, and strength takes the remainder, so the two parts add up to
        // q: 7 points give 4 to body and 3 to strength, and a single point goes to strength.
        const auto body = static_cast<std::uint16_t>(3u * q / 5u);
        out.push_back(StatAction{StatAction::Spend{body, 0, static_cast<std::uint16_t>(q - body), 0}});
    }
    // A tier opens at exactly its own level. Tiers that already have a pick are passed over, so a
    // repeated call with the updated sheet does not ask again.
    for (const std::size_t t : usable_tiers(perks))
        if (perks.tiers[t].level <= level && !sheet.perks[t])
            out.push_back(StatAction{StatAction::Pick{static_cast<std::uint8_t>(t), 0}});
    return out;
}

void StatsUiPlugin::build(engine::App& app) const {
    StatsWindow window;
    window.open = shared::dev_env_var("TOVEL_OPEN_STATS") == std::optional<std::string>("1");
    app.insert_resource(window);
    play_end::reset_on_end<StatsWindow>(app);  // points added but not confirmed are not kept
    // use_dummy needs the hints resource, and the window's systems write sounds, so both are
    // registered here along with them.
    app.init_resource<ui_kit::ActionHints>();
    app.add_message<audio::Sfx>();
    app.add_systems(engine::Schedule::Update, engine::systems(toggle, bot_stats, use_dummy));
    // Drawing makes ImGui calls, which need a context, so the system is skipped while there is
    // none.
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(engine::imgui::gui_context_exists));
}

}  // namespace client::stats_ui
