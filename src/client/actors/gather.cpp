// Gathering: the node under F, the server's answers, profession experience with its panel, the
// PvP line and the gathering bot. The node effects are in gather_nodes.cpp.
#include "client/actors/gather.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <variant>

#include "client/actors/effects.hpp"
#include "client/actors/gather_nodes.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/combat_hud.hpp"
#include "client/common/item_text.hpp"
#include "client/common/open_station.hpp"
#include "client/common/settings_state.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/map_view.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"
#include "shared/protocol/session.hpp"

namespace client::gather {

namespace {

using engine::Commands;
using engine::Entity;
using shared::Vec2;
using shared::craft::GatherState;
using shared::craft::Profession;
namespace ui = engine::ui;

constexpr engine::Srgba kRefusal{1.0f, 0.5f, 0.4f, 1.0f};
constexpr engine::Srgba kLevelUp{1.0f, 0.85f, 0.35f, 1.0f};
// The bot's distances in world units. The standing offsets below a node (24) and a bench (30) have
// to stay under the matching near radii (40 and 64), or the bot would reach its goal and still not
// count as close enough to act.
constexpr float kBotItemNear = 60.0f, kBotItemStop = 21.6f, kBotNodeNear = 40.0f, kBotBelowNode = 24.0f;
constexpr float kBotBelowBench = 30.0f, kBotBenchNear = 64.0f, kBotCooldown = 0.5f;
constexpr std::uint32_t kBotWorks = 4;

const char* profession_name_key(Profession p) {
    switch (p) {
        case Profession::Woodcutting: return "profession.woodcutting";
        case Profession::Mining: return "profession.mining";
        case Profession::Herbalism: return "profession.herbalism";
        case Profession::Fishing: return "profession.fishing";
        case Profession::Crafting: return "profession.crafting";
    }
    // Reached for a value outside the enum, which then reads as crafting.
    return "profession.crafting";
}

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

using LocalAt = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;
// The local player's place, or nothing while there is no such player, as before the spawn. Callers
// leave early on an empty result.
std::optional<Vec2> local_at(LocalAt& players) {
    auto p = players.single();
    if (!p) return std::nullopt;
    return Vec2{p->x, p->y};
}

using GroundItems = engine::Query<const shared::Position, engine::With<shared::items::GroundItem>>;
using GatherSenders = engine::Query<net::MessageSender<shared::craft::Gather>, engine::With<net::ClientMarker>>;

// ---- F at a node

void start(LocalAt players, engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::items::ItemDb> db,
           engine::OptRes<shared::lang::Lang> lang, GroundItems items,
           engine::Query<const shared::craft::DepletedNode> depleted, engine::ResMut<Work> work,
           engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
           engine::ResMut<ui_kit::ActionHints> hints, GatherSenders senders) {
    // The hint and the request both need the player, the map, the item data and the texts, so
    // nothing happens until they are present.
    const auto at = local_at(players);
    if (!at || !world || !db || !lang) return;
    // One ground item within kItemPriority is enough to drop the node hint as well as the request,
    // so a press of F does not do two things at once.
    for (const shared::Position& p : items)
        if (distance(*at, {p.x, p.y}) <= kItemPriority) return;  // F picks the item up
    const auto gone = detail::depleted_set(depleted);
    auto sender = senders.single();
    // The last argument leaves trees out, since they are not worked with F. A depleted node is
    // skipped too, so the hint can point to a farther one that is still full.
    if (auto node = nearest_node(world->props, *db, gone, *at, kGatherReach, false)) {
        // While the server reports a node being worked there is neither a hint nor a second
        // request. receive clears this when the work ends.
        if (work.read().node) return;
        // Without a connection F cannot ask for anything: the hint would promise what F cannot do.
        if (!sender) return;
        const std::string specific = "gather.hint." + node->def->item;
        std::string hint(lang->get(specific));
        // A text equal to its own key counts as missing. An item without a hint of its own then
        // gets the general one, filled with the item's label.
        if (hint == specific)
            hint = lang->format("gather.hint.any",
                                {shared::lang::Arg("item", inventory_ui::item_entry_label(db->index_of(node->def->item),
                                                                                          node->def->item, *lang, *db))});
        hints->push(std::move(hint));
        if (keys && keys->just_pressed(engine::KeyCode::KeyF) && player::keys_free(focus ? &*focus : nullptr)) {
            (*sender)->send<shared::ControlChannel>(shared::craft::Gather{node->number});
            // Remembered because the NeedLevel answer carries a level but no profession;
            // answer_line takes the name from here.
            work->asked = node->def->profession;
        }
        return;
    }
    // Looked up only when no other node is in reach. For a tree the player just gets advice: F
    // sends nothing here.
    if (nearest_node(world->props, *db, gone, *at, kGatherReach, true)) hints->push(std::string(lang->get("gather.hint.wood")));
}

// ---- the server's answers

void receive(engine::Query<net::MessageReceiver<GatherState>, engine::With<net::ClientMarker>> receivers,
             engine::ResMut<Work> work, engine::OptRes<shared::lang::Lang> lang, engine::MessageReader<effects::SwingFx> swings,
             engine::Query<Entity, engine::With<player::LocalPlayer>> players, engine::MessageWriter<audio::Sfx> sfx,
             engine::MessageWriter<loot::LogMessage> log) {
    // Trees are tried with the axe, not with F: the player's own axe swing is a woodcutting try.
    auto me = players.single();
    // Read before the answers, so a refusal arriving in the same frame as the swing is already
    // named as woodcutting. Swings of other players and other weapons leave the last asked
    // profession alone.
    for (const effects::SwingFx& s : swings.read())
        if (me && s.entity == *me && s.weapon == shared::combat::Weapon::Axe) work->asked = Profession::Woodcutting;
    auto receiver = receivers.single();
    if (!receiver) return;
    for (const GatherState& s : (*receiver)->take()) {
        if (const auto* w = std::get_if<GatherState::Working>(&s.value)) {
            work->node = w->node;
            continue;
        }
        // An answer other than Working means that the work is over, whether it succeeded or was
        // refused. Without this reset start would stay silent and the bot would stand still.
        work->node.reset();
        // The bot counts these to know when to leave for the workbench.
        if (std::holds_alternative<GatherState::Finished>(s.value)) ++work->done;
        // The state above is updated even without texts; just the message and its sound are
        // dropped.
        if (!lang) continue;
        // Answers without a line, such as Finished, write no log entry and play no error sound.
        if (auto line = answer_line(s, *lang, work.read().asked)) {
            log.write(loot::LogMessage{std::move(*line), kRefusal});
            sfx.write(audio::Sfx{"ui.error", std::nullopt});
        }
    }
}

// ---- experience

void professions(engine::Query<net::MessageReceiver<shared::craft::ProfessionXp>, engine::With<net::ClientMarker>> receivers,
                 engine::Res<engine::Time> time, engine::Local<std::array<bool, 5>> seen, engine::ResMut<LastGain> gain,
                 engine::ResMut<LocalProfessions> local, engine::OptRes<shared::lang::Lang> lang, LocalAt players,
                 engine::MessageWriter<audio::Sfx> sfx, engine::MessageWriter<loot::LogMessage> log, Commands commands) {
    auto receiver = receivers.single();
    if (!receiver) return;
    for (const shared::craft::ProfessionXp& m : (*receiver)->take()) {
        const auto p = static_cast<std::size_t>(m.profession);
        if (p >= 5) continue;  // the protocol refuses these; kept safe all the same
        // The first message for a profession only sets the baseline, so the panel does not pop up
        // for experience the player already had. If 100 arrives first and then 130, the second one
        // counts as a gain. The comparison has to come before the stored value is overwritten.
        if ((*seen)[p] && local.read().xp[p] < m.xp)
            *gain = LastGain{static_cast<std::uint8_t>(p), static_cast<float>(time->elapsed_secs())};
        (*seen)[p] = true;
        local->xp[p] = m.xp;
        // A plain gain ends here; the panel shows it. What follows is for a new level.
        if (!m.level_up || !lang) continue;
        const std::string text = lang->format(
            "profession.level_up", {shared::lang::Arg("name", lang->get(profession_name_key(m.profession))),
                                    shared::lang::Arg("level", level_of(m.xp))});
        sfx.write(audio::Sfx{"player.level_up", std::nullopt});
        log.write(loot::LogMessage{text, kLevelUp});
        // The sound and the log entry do not depend on the player's place, but the floating text
        // needs it and is left out without one.
        if (auto at = local_at(players))
            ui_kit::spawn_floating(commands, ui_kit::shadowed_text(at->x, at->y + 56, text, ui::Colour::srgb(1.0f, 0.75f, 0.3f), 16));
    }
}

// ---- the profession panel

void spawn_profession_hud(Commands commands) {
    // Builds the panel once at start-up: a column with the text line above a thin track, and the
    // fill inside the track. It is spawned hidden and empty; fade_profession_hud writes its text,
    // colours and fill, and follow_hp_fold moves it.
    ui::Node panel;
    panel.position = ui::Position::Absolute;
    panel.left = ui::px(14);
    panel.top = ui::px(60);
    panel.direction = ui::Direction::Column;
    panel.row_gap = 8;
    const Entity root = commands
                            .spawn(ProfessionHud{}, panel, ui::GlobalZIndex{1}, ui::BackgroundColour{ui::Colour::srgb(0, 0, 0, 0)},
                                   ui::Visibility::Hidden, ui::IgnorePicking{})
                            .id();
    ui::TextShadow shadow;
    shadow.offset = {1.5f, 1.5f};
    shadow.colour = ui::Colour::srgb(0, 0, 0, 0.85f);
    const Entity text = commands
                            .spawn(ProfessionText{}, ui::Text{}, ui::TextFont{"", 12, 1.0f},
                                   ui::TextColour{ui::Colour::srgb(0.93f, 0.88f, 0.78f)}, shadow, ui::Node{}, ui::IgnorePicking{})
                            .id();
    ui::Node track;
    track.width = ui::px(80);
    track.height = ui::px(3);
    const Entity bar =
        commands.spawn(track, ui::BackgroundColour{ui::Colour::srgb(0, 0, 0, 0.45f)}, ui::IgnorePicking{}).id();
    ui::Node fill;
    fill.width = ui::percent(100);
    // The fill's size is a share of the track, so fade_profession_hud can write the level's
    // percentage straight into the width.
    fill.height = ui::percent(100);
    const Entity filled = commands
                              .spawn(ProfessionFill{}, fill, ui::BackgroundColour{ui::Colour::srgb(0.78f, 0.62f, 0.34f)},
                                     ui::IgnorePicking{})
                              .id();
    commands.entity(bar).add_child(filled);
    commands.entity(root).add_child(text);
    commands.entity(root).add_child(bar);
}

template <class T>
void set_if_differs(engine::Mut<T>& value, const T& wanted) {
    // These systems run each frame with mostly the same result. Comparing through read() first
    // means that an equal value is not written again, so an unchanged interface is not marked as
    // changed.
    if (!(value.read() == wanted)) *value = wanted;
}

// Draws the panel from the last gain alone: its age gives the opacity and its profession picks the
// experience to show. A new gain during the fade restarts the time.
void fade_profession_hud(engine::Res<LastGain> gain, engine::Res<engine::Time> time, engine::Res<LocalProfessions> local,
                         engine::OptRes<shared::lang::Lang> lang, engine::OptRes<settings::HudHidden> hud,
                         engine::Query<ui::Visibility, ui::BackgroundColour, engine::With<ProfessionHud>> panels,
                         engine::Query<ui::Text, ui::TextColour, ui::TextShadow, engine::With<ProfessionText>> texts,
                         engine::Query<ui::Node, ui::BackgroundColour, engine::With<ProfessionFill>,
                                       engine::Without<ProfessionHud>>
                             fills) {
    // An index of 5 or more stands for no gain and would lie outside the experience array read
    // below.
    if (gain->profession >= 5) return;
    const float now = static_cast<float>(time->elapsed_secs());
    // Fully visible for four seconds, then faded out over the fifth: 4.25 seconds after the gain
    // the opacity is 0.75, and from 5 seconds on it is 0.
    const float a = std::clamp(5.0f - (now - gain->at), 0.0f, 1.0f);
    const bool hidden = hud && hud->hide_hp;
    for (auto [vis, bg] : panels) {
        // Done before the early return below, as the frame in which the opacity reaches 0 still
        // has to hide the panel.
        set_if_differs(vis, a <= 0 ? ui::Visibility::Hidden : ui::Visibility::Inherited);
        // The panel has a dark background of its own only while the health display is folded away;
        // otherwise it is transparent.
        set_if_differs(bg, ui::BackgroundColour{hidden ? ui::Colour::srgb(0, 0, 0, 0.55f * a) : ui::Colour::srgb(0, 0, 0, 0)});
    }
    if (a <= 0 || !lang) return;
    const auto p = static_cast<Profession>(gain->profession);
    const std::uint32_t xp = local->xp[gain->profession];
    const std::string line = lang->format("profession.level_up", {shared::lang::Arg("name", lang->get(profession_name_key(p))),
                                                                  shared::lang::Arg("level", level_of(xp))});
    for (auto [text, colour, shadow] : texts) {
        set_if_differs(text, ui::Text{line});
        set_if_differs(colour, ui::TextColour{ui::Colour::srgb(0.93f, 0.88f, 0.78f, a)});
        // Copied first so that the offset stays as spawned and just the shadow's opacity follows
        // the fade.
        ui::TextShadow s = shadow.read();
        s.colour.a = 0.85f * a;
        set_if_differs(shadow, s);
    }
    for (auto [node, bg] : fills) {
        ui::Node n = node.read();
        n.width = ui::percent(static_cast<float>(level_fill(xp)));
        set_if_differs(node, n);
        set_if_differs(bg, ui::BackgroundColour{ui::Colour::srgb(0.78f, 0.62f, 0.34f, a)});
    }
}

// Without the health display laid out: the width its folded button takes, and the panel's top
// below the unfolded one.
constexpr float kHpPanelWidth = 110.0f;
constexpr float kPanelTop = 60.0f;
// Room between the health display's experience bar and the profession panel.
constexpr float kBelowHp = 6.0f;

// Places the profession panel and the PvP line to suit the health display, folded or open. The
// Without filters keep the two ui::Node queries from matching the same entity, since both write to
// it.
void follow_hp_fold(engine::OptRes<settings::HudHidden> hud,
                    engine::Query<const ui::ComputedNode, engine::With<combat_ui::HpCompact>> compacts,
                    engine::Query<const ui::ComputedNode, engine::With<combat_ui::HpPanel>> hp_panels,
                    engine::Query<ui::Node, engine::With<ProfessionHud>, engine::Without<PvpHud>> panels,
                    engine::Query<ui::Node, engine::With<PvpHud>, engine::Without<ProfessionHud>> lines,
                    engine::Query<Entity, engine::Added<PvpHud>> added) {
    const bool hidden = hud && hud->hide_hp;
    // The health display's text lines are as tall as the font makes them, so the panel keeps
    // below the experience bar where it actually ends.
    float top = kPanelTop;
    // The panel moves down with the health display but not above its usual place: a bottom edge at
    // 70 gives a top of 76, while one at 40 leaves it at 60.
    if (const auto* hp = hp_panels.single(); hp && hp->visible) top = std::max(top, hp->rect.y1 + kBelowHp);
    float fold_width = kHpPanelWidth;
    // A width of 0 means that the folded button has no layout yet, so the constant stands in until
    // it does.
    if (const auto* compact = compacts.single(); compact && compact->rect.width() > 0) fold_width = compact->rect.width();
    for (auto node : panels) {
        ui::Node n = node.read();
        // Folded, the panel becomes a strip 30 high at the top edge, directly right of the button.
        // The open branch has to write the same four fields back, because the node keeps what the
        // fold set.
        if (hidden) {
            n.left = ui::px(fold_width);
            n.top = ui::px(0);
            n.height = ui::px(30);
            n.padding.right = ui::px(10);
        } else {
            n.left = ui::px(14);
            n.top = ui::px(top);
            n.height = ui::kAuto;
            n.padding.right = ui::px(0);
        }
        set_if_differs(node, n);
    }
    // The PvP line depends on the setting alone, so it is moved when that changes. A line spawned
    // later would miss that change, hence the check for new ones.
    const bool changed = (hud && hud.is_changed()) || added.count() > 0;
    if (!changed) return;
    for (auto node : lines) {
        ui::Node n = node.read();
        n.top = ui::px(hidden ? 34.0f : 80.0f);
        set_if_differs(node, n);
    }
}

void show_pvp_state(engine::Query<const shared::Position, engine::Has<shared::pvp::PvpFlag>, engine::With<player::LocalPlayer>> players,
                    engine::OptRes<shared::world::WorldMap> world, engine::OptRes<shared::lang::Lang> lang,
                    engine::Query<ui::Text, engine::With<PvpHud>> lines, Commands commands) {
    auto player = players.single();
    if (!player || !world) return;
    auto [pos, flagged] = *player;
    std::string text;
    auto get = [&](const char* key) { return lang ? std::string(lang->get(key)) : std::string(key); };
    // The area wins over the player's own flag, so a flagged player inside it reads the zone text.
    // With neither, the text is empty and the line shows nothing.
    if (world->in_pvp_area(pos.x, pos.y))
        text = get("pvp.zone");
    else if (flagged)
        text = get("pvp.flagged");
    // The line is spawned by the first run that has a player and a map, and later runs rewrite its
    // text. Its top is not set here: follow_hp_fold does that when it finds the new line.
    if (lines.count() > 0) {
        for (auto line : lines) set_if_differs(line, ui::Text{text});
        return;
    }
    ui::Node node;
    node.position = ui::Position::Absolute;
    commands.spawn(PvpHud{}, ui::Text{text}, ui::TextFont{"", 13, 1.0f}, ui::TextColour{ui::Colour::srgb(1.0f, 0.45f, 0.4f)},
                   ui::TextShadow{}, node);
}

// ---- the developer bot

void bot(engine::OptRes<player::BotScript> script, LocalAt players, engine::OptRes<shared::world::WorldMap> world,
         engine::OptRes<shared::items::ItemDb> db, GroundItems items, engine::Query<const shared::craft::DepletedNode> depleted,
         engine::Res<engine::Time> time, engine::Local<float> cooldown, engine::ResMut<Work> work,
         engine::ResMut<player::BotGoal> goal, engine::OptResMut<craft_ui::OpenStation> station, GatherSenders senders) {
    // Runs for the script named "gather" alone, with fixed priorities: nearby items, then
    // gathering, then the workbench. It steers by setting a goal and stands still by clearing it.
    if (!script || script->value != "gather") return;
    const auto at = local_at(players);
    if (!at || !world || !db) return;
    // Finds the closest item less than 60 units away.
    std::optional<Vec2> item;
    for (const shared::Position& p : items)
        if (distance(*at, {p.x, p.y}) < kBotItemNear && (!item || distance(*at, {p.x, p.y}) < distance(*at, *item)))
            item = Vec2{p.x, p.y};
    if (item) {
        // Walks up to 21.6 units from the item and waits there. The return keeps gathering on hold
        // as long as an item lies near.
        goal->at = distance(*at, *item) > kBotItemStop ? item : std::nullopt;
        return;
    }
    if (work.read().done < kBotWorks) {
        // Stands still while the server reports work.
        if (work.read().node) {
            goal->at.reset();
            return;
        }
        // An infinite reach finds the closest full node on the whole map. Trees are left out, as
        // they need the axe.
        const auto node = nearest_node(world->props, *db, detail::depleted_set(depleted), *at, INFINITY, false);
        if (!node) return;
        *cooldown -= time->delta_secs();
        // The cooldown also runs down on the walk, so the first request goes out on arrival. After
        // that, requests are at least half a second apart.
        if (distance(*at, node->at) <= kBotNodeNear) {
            goal->at.reset();
            auto sender = senders.single();
            if (*cooldown <= 0 && sender) {
                (*sender)->send<shared::ControlChannel>(shared::craft::Gather{node->number});
                work->asked = node->def->profession;
                *cooldown = kBotCooldown;
            }
        } else {
            goal->at = Vec2{node->at.x, node->at.y - kBotBelowNode};
        }
        return;
    }
    // Takes the first workbench in the map's prop order, which need not be the closest. Within 64
    // units the goal set just before is cleared again and the station opens.
    for (const shared::world::PropSpawn& p : world->props) {
        if (p.kind.variant != shared::world::PropKind::Workbench) continue;
        goal->at = Vec2{p.pos.x, p.pos.y - kBotBelowBench};
        if (distance(*at, p.pos) <= kBotBenchNear) {
            goal->at.reset();
            // Set once: the station's window rebuilds on every change of it.
            if (station) station.set_if_neq(craft_ui::OpenStation{craft_ui::Station{p.pos, p.kind}});
        }
        return;
    }
    // A map without a workbench leaves the bot standing.
    goal->at.reset();
}

}  // namespace

// Level n starts at 25 * (n - 1)^2 experience: 0 to 24 is level 1, 25 is level 2 and 100 is level
// 3. For 250 the quotient is 10, its whole root 3, and the level 4.
std::uint32_t level_of(std::uint32_t xp) {
    // floor(sqrt(xp / 25)) is the whole square root of the whole quotient: sqrt only crosses a
    // whole number at a square.
    const std::uint32_t q = xp / 25;
    // The floating-point root is a first guess that the two loops correct to the exact whole root.
    // They multiply in 64 bits so that the squares cannot overflow.
    std::uint32_t r = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(q)));
    while (static_cast<std::uint64_t>(r) * r > q) --r;
    while (static_cast<std::uint64_t>(r + 1) * (r + 1) <= q) ++r;
    return r + 1;
}

// How far the experience has come within its level, from 0 to just under 100 percent. At 250 the
// level is 4, which starts at 225 and spans 25 * (16 - 9) = 175, so the fill is 25 / 175, about
// 14.3.
double level_fill(std::uint32_t xp) {
    const std::uint64_t l = level_of(xp);
    const std::uint64_t from = 25 * (l - 1) * (l - 1);
    const std::uint64_t span = 25 * (l * l - (l - 1) * (l - 1));
    return 100.0 * static_cast<double>(xp - from) / static_cast<double>(span);
}

const shared::craft::GatherDef* node_def(const shared::world::WorldMap& world, const shared::items::ItemDb& db,
                                         std::uint32_t number) {
    // A node's number is its index in the map's props. One outside the map, or a prop that cannot
    // be gathered, gives null. The result points into db.gather, so it must not outlive that
    // entry.
    if (number >= world.props.size() || db.gather.empty()) return nullptr;
    auto it = db.gather.find(world.props[number].kind);
    return it == db.gather.end() ? nullptr : &it->second;
}

std::optional<NodePick> nearest_node(const std::vector<shared::world::PropSpawn>& props, const shared::items::ItemDb& db,
                                     const std::unordered_set<std::uint32_t>& depleted, Vec2 from, float reach,
                                     bool woodcutting) {
    if (db.gather.empty()) return std::nullopt;
    std::optional<NodePick> best;
    float best_d = 0;
    for (std::size_t i = 0; i < props.size(); ++i) {
        auto it = db.gather.find(props[i].kind);
        if (it == db.gather.end()) continue;
        // One call looks either at trees or at the other nodes, not at both; start makes two calls
        // to cover them.
        if ((it->second.profession == Profession::Woodcutting) != woodcutting) continue;
        const auto number = static_cast<std::uint32_t>(i);
        if (depleted.contains(number)) continue;
        const float d = distance(from, props[i].pos);
        // Written as a negation so that a distance that is not a number is rejected as well. A
        // node exactly at the reach still counts.
        if (!(d <= reach)) continue;
        // The strict comparison keeps the lower number when two nodes are equally far, so the
        // choice does not flicker between them.
        if (!best || d < best_d) {
            best = NodePick{number, props[i].pos, &it->second};
            best_d = d;
        }
    }
    return best;
}

// The refusal text for an answer, or nothing for one that the player need not read about. receive
// uses the empty result to skip the error sound too.
std::optional<std::string> answer_line(const GatherState& state, const shared::lang::Lang& lang,
                                       std::optional<Profession> profession) {
    return std::visit(
        [&](const auto& s) -> std::optional<std::string> {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, GatherState::Depleted>) return std::string(lang.get("gather.depleted"));
            if constexpr (std::is_same_v<T, GatherState::TooFar>) return std::string(lang.get("gather.too_far"));
            if constexpr (std::is_same_v<T, GatherState::NeedAxe>) return std::string(lang.get("gather.need_axe"));
            if constexpr (std::is_same_v<T, GatherState::NeedLevel>) {
                // Named by the profession of the player's last try; without one it reads as gathering.
                const std::string name(profession ? lang.get(profession_name_key(*profession)) : lang.get("gather.any_profession"));
                return lang.format("gather.need_level", {shared::lang::Arg("profession", name), shared::lang::Arg("level", s.level)});
            }
            return std::nullopt;
        },
        state.value);
}

// Picks the effect-sheet cell for chip i of a hit. Wood cycles through 0, 1, 2, 0, so chip 5 gets
// cell 1; herbs alternate between 2 and 3; the rest share cell 4.
std::uint32_t chip_cell(Profession p, std::uint32_t i) {
    switch (p) {
        case Profession::Woodcutting: {
            constexpr std::uint32_t cells[4] = {0, 1, 2, 0};
            return cells[i % 4];
        }
        case Profession::Herbalism: return i % 2 == 0 ? 2 : 3;
        case Profession::Mining:
        case Profession::Fishing:
        case Profession::Crafting: return 4;
    }
    return 4;
}

void GatherPlugin::build(engine::App& app) const {
    app.init_resource<Work>().init_resource<LastGain>().init_resource<LocalProfessions>().init_resource<Felled>();
    app.init_resource<ui_kit::ActionHints>().init_resource<player::BotGoal>();
    app.init_resource<engine::Assets<engine::TextureAtlasLayout>>();
    app.add_message<audio::Sfx>().add_message<loot::LogMessage>().add_message<chop_fx::ChopFx>().add_message<effects::SwingFx>();
    app.add_systems(engine::Schedule::Startup, engine::systems(detail::load_chop_atlas, spawn_profession_hud));
    app.add_systems(engine::Schedule::Update, engine::systems(show_pvp_state, fade_profession_hud, follow_hp_fold));
    // The chain lets start and the swing check set the asked profession before answers are read,
    // and lets the bot see this frame's work state last. If the bot ran ahead of receive, it could
    // ask again for work that had just begun.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(start, receive, detail::node_hits, professions, detail::show_depleted, detail::shake_nodes,
                                    detail::move_bits, bot)
                        .chain()
                        .after(map_view::MapViewSystems{}));
}

}  // namespace client::gather
