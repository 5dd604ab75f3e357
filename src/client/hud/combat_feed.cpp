// The combat display's feedback: every combat event and every other fighter's attack becomes an
// in-process message for the effects, sounds and music, and the events show as floating numbers
// and hit flashes; monsters and other players carry a small health bar.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "client/actors/overhead.hpp"
#include "client/hud/combat_systems.hpp"
#include "engine/log.hpp"
#include "engine/scene/sprite.hpp"
#include "net/entity_map.hpp"

namespace client::combat_ui {

namespace ui = engine::ui;

namespace {

using shared::combat::EventKind;
using shared::combat::MobKind;

// Enhancement is one byte; no weapon reaches further than at its top.
constexpr std::uint8_t kTopEnhancement = 255;
// Without the balance numbers: about a screen's width.
constexpr float kFallbackReach = 400.0f;
// A floater lives this long when its FloaterStack is absent or carries no positive life.
constexpr float kFloaterLife = 0.9f, kFlashLife = 0.15f;
// "You died" stays long enough to be read; it is the last thing the player sees of the fight.
constexpr float kDeathLife = 2.5f;
// Floaters that start on one actor within this time stack above each other instead of on one point.
constexpr float kStackWindow = 0.5f;
constexpr ui::Colour kHurt = ui::Colour::srgb(1.0f, 0.35f, 0.30f);

// The switch has no default, so a compiler can point out an enumerator that was not handled. A
// value outside the enumerators falls through to the last line and counts as a hit.
effects::CombatEventKind kind_of(EventKind k) {
    switch (k) {
        case EventKind::Damage: return effects::CombatEventKind::Hit;
        case EventKind::Heal: return effects::CombatEventKind::Heal;
        case EventKind::Death: return effects::CombatEventKind::Death;
    }
    return effects::CombatEventKind::Hit;
}

// The amount as people write it: at most one decimal, none when it rounds to a whole number. A
// server's amount after a multiplier is rarely a round float, and its last digits are noise.
std::string amount_text(float v) {
    // Rounds in tenths, and a multiple of ten means a whole number: 12.34 becomes 123 and shows
    // "12.3", while 7.96 becomes 80 and shows "8".
    const double tenths = std::round(static_cast<double>(v) * 10);
    const bool whole = std::fmod(tenths, 10) == 0;
    double shown = tenths / 10;
    // A small negative amount such as -0.04 rounds to negative zero, which compares equal to 0 and
    // is replaced by the positive one here.
    if (shown == 0) shown = 0;  // no "-0"
    // Long enough for the largest float in fixed notation, which has 39 digits before the point.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, whole ? 0 : 1);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Built once per system run and then used for all nodes of that run, so they are placed with the
// same camera, canvas, window and interface scale.
overhead::Projection projection(engine::World& w) {
    auto cameras = w.query<const engine::Transform, engine::With<render::WorldCamera>>();
    auto canvases = w.query<const engine::Transform, engine::With<render::Canvas>>();
    auto windows = w.query<const engine::Window, engine::With<engine::PrimaryWindow>>();
    return overhead::Projection::of(cameras, canvases, windows, w.get_resource<ui::UiScale>());
}

// With no local player, or more than one, there is no answer, and receive_attack_fx then skips
// nobody's swing.
std::optional<engine::Entity> single_local(engine::World& w) {
    auto local = w.query<engine::Entity, engine::With<player::LocalPlayer>>();
    if (local.count() != 1) return std::nullopt;
    return *local.single();
}

// An entity the bars follow: a monster or a player other than the local one, with a position
// and health.
bool gets_bar(engine::World& w, engine::Entity e) {
    // The alive test comes first because the entity remembered by a bar may be gone by now; the
    // lookups after it are then not reached.
    return w.alive(e) && w.get<shared::Position>(e) && w.get<shared::combat::Health>(e) &&
           (w.get<MobKind>(e) || w.get<shared::PlayerId>(e)) && !w.get<player::LocalPlayer>(e);
}

// How far above its point a new floater on `actor` starts: over every floater that started on
// the same actor a moment ago, so two texts of one hit ("You died" and the damage) never lie on
// one point.
float stack_height(engine::World& w, engine::Entity actor) {
    // Takes the highest top edge, not a sum: a floater of size 16 at lift 0 puts the next at 18,
    // and one of size 22 there puts the third at 42. Floaters older than kStackWindow no longer
    // count.
    float top = 0;
    for (auto [floater, stack, font] : w.query<const Floater, const FloaterStack, const ui::TextFont>())
        if (stack.on == actor && floater.age < kStackWindow) top = std::max(top, stack.lift + font.size + 2);
    return top;
}

}  // namespace

// ---- rules --------------------------------------------------------------------------------

MobSize mob_size(MobKind kind) {
    // The height also serves as the lift of texts and bars and as the aiming point of
    // log_nearest_mob, so a change here moves all of them. A value outside the enumerators gets
    // the slime's size.
    switch (kind) {
        case MobKind::Slime: return {16, 22};
        case MobKind::Wolf: return {32, 42};
        case MobKind::Goblin: return {24, 38};
        case MobKind::Bat: return {24, 28};
        case MobKind::CaveTroll: return {48, 84};
        case MobKind::CrystalSlime: return {24, 30};
        case MobKind::CaveSpider: return {32, 32};
    }
    return {16, 22};
}

// No kind means the entity is not a monster, and the fixed height for players applies.
float lift_of(std::optional<MobKind> kind) { return kind ? mob_size(*kind).height : 46.0f; }

// Decides only text, colour, size and life, without touching the world. No style means no floater,
// and receive_combat_events then leaves out the flash as well.
std::optional<FloaterStyle> floater_style(const shared::combat::CombatEvent& e, bool on_local, std::string_view you_died) {
    switch (e.kind) {
        case EventKind::Death:
            // The death of another actor shows no text; its event has already gone out as a
            // message by then.
            if (!on_local) return std::nullopt;
            return FloaterStyle{std::string(you_died), kHurt, 16, kDeathLife};
        case EventKind::Heal: return FloaterStyle{"+" + amount_text(e.amount), ui::Colour::srgb(0.40f, 1.0f, 0.50f), 16};
        case EventKind::Damage:
            // Tested before the critical hit, so damage to the local player keeps its minus and
            // its red and only grows from 16 to 22 when critical.
            if (on_local) return FloaterStyle{"-" + amount_text(e.amount), kHurt, e.crit ? 22.0f : 16.0f};
            if (e.crit) return FloaterStyle{amount_text(e.amount) + "!", ui::Colour::srgb(1.0f, 0.82f, 0.25f), 22};
            return FloaterStyle{amount_text(e.amount), ui::Colour::srgb(1, 1, 1), 16};
    }
    return std::nullopt;
}

// Bounds the reach that came with the message by what the weapon can do at its top enhancement.
// Without balance numbers for the weapon, 900 becomes 400; a negative reach becomes 0.
std::optional<float> swing_reach(Weapon weapon, float reach, const shared::balance::Balance* balance) {
    // Must come before the clamp, since a NaN fails both of its comparisons and would pass through
    // unchanged.
    if (!std::isfinite(reach)) return std::nullopt;
    float longest = kFallbackReach;
    if (balance && balance->weapons.contains(weapon)) longest = balance->weapon_reach(weapon, kTopEnhancement);
    // std::clamp requires an upper bound not below the lower one, hence the inner max for a
    // negative weapon reach.
    return std::clamp(reach, 0.0f, std::max(longest, 0.0f));
}

// The first two numbers of `swing` are the direction, passed on at the length they came with, and
// the third is the reach. Any of the three not being finite drops the whole swing.
std::optional<effects::SwingFx> swing_of(engine::Entity attacker, const shared::combat::AttackFx& fx,
                                         const shared::balance::Balance* balance) {
    const float dx = fx.swing[0], dy = fx.swing[1];
    if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
    auto reach = swing_reach(fx.weapon, fx.swing[2], balance);
    if (!reach) return std::nullopt;
    return effects::SwingFx{attacker, fx.weapon, {dx, dy}, *reach};
}

// ---- receivers ----------------------------------------------------------------------------

void receive_attack_fx(engine::World& w) {
    // One bad effect is logged and skipped without stopping the rest, since swing_of is asked for
    // each message separately.
    auto* receiver = single_receiver<shared::combat::AttackFx>(w);
    if (!receiver || receiver->received.empty()) return;
    const auto local = single_local(w);
    const auto* balance = w.get_resource<shared::balance::Balance>();
    for (const shared::combat::AttackFx& a : receiver->take()) {
        // The message names the attacker by its wire identity, which has to be translated before
        // it can be compared with the local player.
        const engine::Entity attacker = net::from_wire(a.attacker);
        if (local && attacker == *local) continue;  // the local player's swing was shown when it was made
        if (auto swing = swing_of(attacker, a, balance))
            w.write_message(*swing);
        else
            engine::log::warn("combat_ui", "an attack effect with a direction or reach that is not a number was skipped");
    }
}

// Serves two outputs for each event. The CombatFx message goes out first and needs only a finite
// amount; the flash and the floating number follow only if the target exists here, has a position
// and the event has a style.
void receive_combat_events(engine::World& w) {
    auto* receiver = single_receiver<shared::combat::CombatEvent>(w);
    if (!receiver || receiver->received.empty()) return;
    const std::vector<shared::combat::CombatEvent> events = receiver->take();
    const auto* lang = w.get_resource<shared::lang::Lang>();
    // Looked up once for the whole batch and owned here, because floater_style takes only a view
    // of it. Without a language the key itself is shown.
    const std::string you_died(lang ? lang->get("combat.you_died") : "combat.you_died");
    for (const shared::combat::CombatEvent& e : events) {
        if (!std::isfinite(e.amount)) {
            engine::log::warn("combat_ui", "a combat event with an amount that is not a number was skipped");
            continue;
        }
        effects::CombatFx fx;
        // An event may have no source, in which case the message keeps its default one.
        if (e.source) fx.source = net::from_wire(*e.source);
        fx.target = net::from_wire(e.target);
        fx.amount = e.amount;
        fx.kind = kind_of(e.kind);
        fx.weapon = e.weapon;
        fx.crit = e.crit;
        w.write_message(fx);

        const engine::Entity target = fx.target;
        // The event may concern an actor that is unknown here or already despawned, so it has to
        // be alive before its position is read.
        const shared::Position* at = w.alive(target) ? w.get<shared::Position>(target) : nullptr;
        if (!at) continue;
        const auto style = floater_style(e, w.get<player::LocalPlayer>(target) != nullptr, you_died);
        if (!style) continue;
        // Copied because `at` points into the world's storage, which the insert below may
        // rearrange.
        const shared::Position anchor = *at;
        if (auto sprite = w.get_mut<engine::Sprite>(target)) {
            sprite->color = e.kind == EventKind::Heal ? engine::Srgba::rgb(0.6f, 1.0f, 0.6f) : engine::Srgba::rgb(1.0f, 0.45f, 0.45f);
            // The new Flash starts at the full time, so a further hit during a flash keeps the
            // tint for another 0.15 s.
            w.insert(target, Flash{kFlashLife});
        }
        const MobKind* kind = w.get<MobKind>(target);
        ui_kit::FloatingText t = ui_kit::shadowed_text(anchor.x, anchor.y + lift_of(kind ? std::optional(*kind) : std::nullopt),
                                                       style->text, style->colour, style->size);
        // The height has to be measured before the spawn, or the new floater, still at age zero,
        // would be stacked above itself. Since each floater is spawned within the loop, several
        // events of one batch on the same target also stack.
        const FloaterStack stack{target, stack_height(w, target), style->life};
        w.spawn(std::move(t.floater), stack, std::move(t.text), std::move(t.font), std::move(t.colour), std::move(t.shadow),
                ui::IgnorePicking{}, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, std::move(t.node), t.layer);
    }
}

// ---- world-following nodes and flashes ---------------------------------------------------

void fade_flashes(engine::World& w) {
    // Ends the tint set by receive_combat_events. The finished flashes are collected first and
    // removed after the loop, so that no component is taken away while the query is being walked.
    const float dt = w.resource<engine::Time>().delta_secs();
    std::vector<engine::Entity> done;
    for (auto [e, flash, sprite] : w.query<engine::Entity, Flash, engine::Sprite>()) {
        flash->left -= dt;
        if (flash->left <= 0) {
            // White leaves the picture untinted. The colour from before the flash is not stored
            // anywhere, so a lasting tint on such a sprite would be lost here.
            sprite->color = engine::Srgba::WHITE;
            done.push_back(e);
        }
    }
    for (engine::Entity e : done) w.remove<Flash>(e);
}

// Moves and fades each floater by its share of life `t`: it rises 30 units in all and its alpha is
// 1 - t * t. Halfway it stands 15 higher at alpha 0.75, so the text stays readable for long and
// vanishes quickly at the end.
void animate_floaters(engine::World& w) {
    const float dt = w.resource<engine::Time>().delta_secs();
    const overhead::Projection view = projection(w);
    std::vector<engine::Entity> gone;
    for (auto [e, floater, node, colour, stack] :
         w.query<engine::Entity, Floater, ui::Node, ui::TextColour, engine::Opt<const FloaterStack>>()) {
        floater->age += dt;
        // A death text brings its own longer life; a life of zero counts as not set, which also
        // keeps the division below away from zero.
        const float life = stack && stack->life > 0 ? stack->life : kFloaterLife;
        const float lift = stack ? stack->lift : 0;
        // Checked before placing, so `t` stays below 1 for whatever is still drawn.
        if (floater->age >= life) {
            gone.push_back(e);
            continue;
        }
        const float t = floater->age / life;
        // Without a projected point the node stays where it was, but it goes on ageing and fading.
        // Smaller y is higher on the screen, so both the rise and the stack lift are subtracted.
        if (auto p = view.at(floater->x, floater->y, 0))
            overhead::place(node, {p->x, p->y - 30 * t - lift}, 8, 20);
        ui::TextColour c = colour.read();
        c.colour.a = 1 - t * t;
        colour.set_if_neq(c);
    }
    for (engine::Entity e : gone) w.despawn(e);
}

// Works in passes: existing bars are updated, orphaned ones despawned, then followed actors
// without a bar get one. A new bar is spawned hidden and unplaced, and the next run gives it its
// position and visibility.
void update_overhead_bars(engine::World& w) {
    const overhead::Projection view = projection(w);
    const auto* target = w.get_resource<CurrentTarget>();
    std::vector<engine::Entity> followed, gone;
    // The widths wait here until the loop is over, because the fills carry the same Node component
    // that the query is writing to.
    std::vector<std::pair<engine::Entity, float>> fills;
    for (auto [bar, follows, node, visibility, children] :
         w.query<engine::Entity, const OverheadBar, ui::Node, ui::Visibility, engine::Opt<const engine::Children>>()) {
        const engine::Entity e = follows.entity;
        // A bar does not outlive what it follows: it also goes when the actor merely loses its
        // health or position, and a new one is made if these come back.
        if (!gets_bar(w, e)) {
            gone.push_back(bar);
            continue;
        }
        followed.push_back(e);
        const auto& health = *w.get<shared::combat::Health>(e);
        const bool selected = target && target->entity == e;
        // A bar at full health is hidden unless its actor is the current target, so 30 of 30 shows
        // nothing until it is selected.
        visibility.set_if_neq(health.hp < health.max || selected ? ui::Visibility::Inherited : ui::Visibility::Hidden);
        const shared::Position& at = *w.get<shared::Position>(e);
        const MobKind* kind = w.get<MobKind>(e);
        if (auto p = view.at(at.x, at.y, lift_of(kind ? std::optional(*kind) : std::nullopt)))
            overhead::place(node, *p, 20, 6);
        // Relies on the fill being the first child. The level text is a child too, so the fill
        // must be added before it when the bar is spawned.
        if (children && !children->entities().empty()) fills.emplace_back(children->entities().front(), health.fraction());
    }
    for (auto [fill, fraction] : fills)
        if (auto node = w.get_mut<ui::Node>(fill)) {
            ui::Node n = node.read();
            n.width = ui::percent(100 * fraction);
            node.set_if_neq(n);
        }
    for (engine::Entity bar : gone) w.despawn(bar);

    // binary_search below needs a sorted list. It replaces a scan over all followed actors for
    // each candidate.
    std::sort(followed.begin(), followed.end());
    std::vector<engine::Entity> fresh;
    // Only collects; the bars are spawned afterwards, so that no entities are added while this
    // query runs.
    for (auto [e, pos, health] : w.query<engine::Entity, const shared::Position, const shared::combat::Health>())
        if (gets_bar(w, e) && !std::binary_search(followed.begin(), followed.end(), e)) fresh.push_back(e);
    const auto* lang = w.get_resource<shared::lang::Lang>();
    for (engine::Entity e : fresh) {
        ui::Node bar_node;
        bar_node.position = ui::Position::Absolute;
        bar_node.width = ui::px(40);
        bar_node.height = ui::px(5);
        bar_node.border = ui::Edges::all(ui::px(1));
        // OverheadBar holds the followed entity, and this is the only link: the bar is not a child
        // of the actor, so its removal is left to the check at the top of this method.
        const engine::Entity bar = w.spawn(OverheadBar{e}, ui::Visibility::Hidden, ui::IgnorePicking{}, bar_node, ui_kit::kWorldLayer,
                                           ui::BackgroundColour{ui::Colour::srgb(0, 0, 0, 0.7f)},
                                           ui::BorderColour{ui::Colour::srgb(0, 0, 0, 0.9f)});
        ui::Node fill_node;
        fill_node.width = ui::percent(100);
        fill_node.height = ui::percent(100);
        const bool monster = w.get<MobKind>(e) != nullptr;
        // Added first so that it is the front child, whose width is updated on later runs.
        // Monsters are red, players green.
        w.add_child(bar, w.spawn(BarFill{}, ui::IgnorePicking{}, fill_node,
                                 ui::BackgroundColour{monster ? ui::Colour::srgb(0.85f, 0.20f, 0.20f)
                                                              : ui::Colour::srgb(0.30f, 0.80f, 0.30f)}));
        // An entity without a MobLevel gets a bar without a label. The text is set only here, so a
        // level that changes later does not alter it.
        if (const auto* level = w.get<shared::combat::MobLevel>(e)) {
            ui::Node text_node;
            text_node.position = ui::Position::Absolute;
            // One pixel more than the bar's width, which puts the label to the left of the bar and
            // lets a longer number grow away from it.
            text_node.right = ui::px(41);
            text_node.top = ui::px(-6);
            std::string text = lang ? lang->format("combat.mob_level", {{"level", level->level}})
                                    : "Lv" + std::to_string(level->level);
            w.add_child(bar, w.spawn(ui::Text{std::move(text)}, ui::TextFont{{}, 11},
                                     ui::TextColour{ui::Colour::srgb(1.0f, 0.86f, 0.55f)}, ui::TextShadow{},
                                     ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, ui::IgnorePicking{}, text_node));
        }
    }
}

}  // namespace client::combat_ui
