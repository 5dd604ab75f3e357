// The combat display's developer bots: TOVEL_BOT "chop", "fish", "fight" and "swing[:weapon]"
// play by themselves through the same goals and attack step as a click, and F12 logs where the
// nearest monster is on screen so a test script can aim at it. The script is the player's
// (player::BotScript), which a release build never sets.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/actors/fishing.hpp"
#include "client/actors/overhead.hpp"
#include "client/actors/player_input.hpp"
#include "client/hud/combat_systems.hpp"
#include "engine/log.hpp"
#include "shared/craft.hpp"
#include "shared/protocol/craft.hpp"

namespace client::combat_ui {

namespace {

using shared::Vec2;
using shared::combat::MobKind;

float dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Gives null both without the resource and for an empty script, so callers need one test. The
// pointer leads into the resource and is not meant to be kept.
const std::string* script(engine::World& w) {
    const auto* s = w.get_resource<player::BotScript>();
    return s && !s->value.empty() ? &s->value : nullptr;
}
bool script_is(engine::World& w, std::string_view name) {
    const std::string* s = script(w);
    return s && *s == name;
}

// Gives nothing unless exactly one local player exists. The position is a copy, so it stays usable
// while the bots change the world.
std::optional<std::pair<engine::Entity, Vec2>> local_player(engine::World& w) {
    auto locals = w.query<engine::Entity, const shared::Position, engine::With<player::LocalPlayer>>();
    if (locals.count() != 1) return std::nullopt;
    auto [e, at] = *locals.single();
    return std::pair{e, Vec2{at.x, at.y}};
}

// The living monster nearest to `from`, the first met among equals.
std::optional<engine::Entity> nearest_mob(engine::World& w, Vec2 from) {
    // The distance is kept beside the entity so that each candidate needs one comparison; the
    // strict `<` below leaves the earlier one in place on a tie.
    std::optional<std::pair<float, engine::Entity>> best;
    for (auto [e, at, health] : w.query<engine::Entity, const shared::Position, const shared::combat::Health, engine::With<MobKind>>()) {
        if (!(health.hp > 0)) continue;
        const float d = dist({at.x, at.y}, from);
        if (!best || d < best->first) best = {d, e};
    }
    if (!best) return std::nullopt;
    return best->second;
}

// The target is remembered between updates and may have been despawned or have lost a component
// since, so each part is tested anew. bot_fight dereferences the Position without a check because
// of this test.
bool living_mob(engine::World& w, engine::Entity e) {
    if (!w.alive(e) || !w.get<MobKind>(e) || !w.get<shared::Position>(e)) return false;
    const auto* health = w.get<shared::combat::Health>(e);
    return health && health->hp > 0;
}

}  // namespace

// Samples 12 rings of 64 points, 24 units apart, so it looks no further than 288 units and can
// miss water lying between the samples. Ring 5 at i = 16, a quarter turn, tests the point 120
// units along positive y. The centre itself is not sampled.
std::optional<Vec2> nearest_water(Vec2 c, const shared::world::WorldMap& map) {
    std::optional<std::pair<float, Vec2>> best;
    for (int r = 1; r <= 12; ++r)
        for (int i = 0; i < 64; ++i) {
            const double angle = 2.0 * std::numbers::pi * i / 64.0;
            const float step = 24.0f * static_cast<float>(r);
            const Vec2 p{c.x + static_cast<float>(std::cos(angle)) * step, c.y + static_cast<float>(std::sin(angle)) * step};
            if (map.ground_at(p.x, p.y) != shared::world::GroundKind::Water) continue;
            const float d = dist(p, c);
            if (!best || d < best->first) best = {d, p};
        }
    if (!best) return std::nullopt;
    return best->second;
}

// Ignores the case of ASCII letters in `name` and compares whole words: "Bow" gives the bow, while
// "bows" and an empty name give nothing.
std::optional<Weapon> swing_weapon(std::string_view name) {
    static constexpr std::pair<std::string_view, Weapon> kNames[] = {
        {"sword", Weapon::Sword}, {"axe", Weapon::Axe}, {"bow", Weapon::Bow}, {"rod", Weapon::Rod}};
    for (auto [text, weapon] : kNames)
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(),
                       [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); }))
            return weapon;
    return std::nullopt;
}

// Chooses the nearest usable tree afresh on each run. Out of reach it only sets a walking goal;
// within reach it clears the goal and strikes, so a tree used up by the last blow is replaced by
// the next one without further state.
void bot_chop(engine::World& w) {
    if (!script_is(w, "chop")) return;
    const auto me = local_player(w);
    const auto* map = w.get_resource<shared::world::WorldMap>();
    const auto* db = w.get_resource<shared::items::ItemDb>();
    if (!me || !map || !db) return;
    w.resource_mut<HeldWeapon>().weapon = Weapon::Axe;
    std::vector<std::uint32_t> used;
    // A depleted node is named by its index in map->props, which is why the loop below compares
    // `i` with this list.
    for (const auto& d : w.query<const shared::craft::DepletedNode>()) used.push_back(d.node);
    std::optional<std::pair<float, shared::world::Rect>> best;
    for (std::size_t i = 0; i < map->props.size(); ++i) {
        const auto& prop = map->props[i];
        auto def = db->gather.find(prop.kind);
        if (def == db->gather.end() || def->second.profession != shared::craft::Profession::Woodcutting) continue;
        if (std::find(used.begin(), used.end(), static_cast<std::uint32_t>(i)) != used.end()) continue;
        const shared::world::Rect bounds = shared::world::prop_bounds(prop);
        // Measured to the bounds and not to the centre, so a wide prop counts as reached at its
        // edge.
        const float d = distance_to(bounds, me->second);
        if (!best || d < best->first) best = {d, bounds};
    }
    if (!best) return;
    auto& goal = w.resource_mut<player::BotGoal>().at;
    if (best->first > kChopReach) {
        goal = approach_point(best->second, me->second);
        return;
    }
    // Cleared before the sender is looked up, so the walking goal is gone even when no attack can
    // be sent.
    goal.reset();
    if (!single_sender<shared::combat::Attack>(w)) return;
    const auto& b = best->second;
    // Aims at the centre of the bounds, relative to the player: a box from (100, 200) to (120,
    // 240) seen from (90, 220) gives (20, 0).
    send_attack(w, Weapon::Axe, {(b.min.x + b.max.x) / 2 - me->second.x, (b.min.y + b.max.y) / 2 - me->second.y}, me->first);
}

// Acts only when the countdown has run out, and each branch sets the next wait: 2 s after a bite,
// 0.6 s while a cast or an intent is pending, 1 s after trying to cast. The rod is put in hand
// before the countdown is looked at.
void bot_fish(engine::World& w, engine::Local<float> countdown) {
    if (!script_is(w, "fish")) return;
    const auto me = local_player(w);
    const auto* map = w.get_resource<shared::world::WorldMap>();
    if (!me || !map) return;
    w.resource_mut<HeldWeapon>().weapon = Weapon::Rod;
    *countdown -= w.resource<engine::Time>().delta_secs();
    if (*countdown > 0) return;
    const auto* view = w.get_resource<fishing::FishingView>();
    auto& intent = w.resource_mut<ClickIntent>().intent;
    // Tested before cast_out, so a bite is answered even while the line still counts as out.
    if (view && view->bite) {
        if (auto* reel = single_sender<shared::craft::Reel>(w)) reel->send<shared::ControlChannel>(shared::craft::Reel{});
        *countdown = 2.0f;
    } else if ((view && (view->cast_out || view->reeling)) || intent) {
        *countdown = 0.6f;
    } else {
        // Leaves an intent instead of casting directly. When no water is found the intent stays
        // empty and the search is repeated after the wait.
        if (auto water = nearest_water(me->second, *map)) intent = FishIntent{*water};
        *countdown = 1.0f;
    }
}

// Keeps its target while that lives and looks for the nearest monster only afterwards. It sets no
// walking goal, so a target out of reach is simply waited for.
void bot_fight(engine::World& w) {
    if (!script_is(w, "fight")) return;
    const auto me = local_player(w);
    if (!me) return;
    // A reference into the resource: the choice made here is also the target that
    // update_overhead_bars reads, so the bot's opponent shows its bar.
    auto& target = w.resource_mut<CurrentTarget>().entity;
    if (!target || !living_mob(w, *target)) target = nearest_mob(w, me->second);
    w.resource_mut<HeldWeapon>().weapon = Weapon::Sword;
    if (!target) return;
    const auto& at = *w.get<shared::Position>(*target);
    const Vec2 v{at.x - me->second.x, at.y - me->second.y};
    if (std::hypot(v.x, v.y) <= w.resource<Loadout>().reach[index_of(Weapon::Sword)] && single_sender<shared::combat::Attack>(w))
        send_attack(w, Weapon::Sword, v, me->first);
}

// The direction changes with each swing and the weapon after four, unless the script names one.
// Swing 5 is an axe swing towards (-1, 0), and swing 16 starts again with the sword.
void bot_swing(engine::World& w, engine::Local<SwingBotState> state) {
    const std::string* s = script(w);
    if (!s || !s->starts_with("swing")) return;
    // Drops "swing", then the loop drops the colons: "swing:bow" leaves "bow". An empty or unknown
    // name falls back to the rotation.
    std::string_view name = std::string_view(*s).substr(5);
    while (!name.empty() && name.front() == ':') name.remove_prefix(1);
    const auto me = local_player(w);
    if (!me || !single_sender<shared::combat::Attack>(w)) return;
    // Runs down only after the checks above, so time without a player or a sender does not count.
    state->countdown -= w.resource<engine::Time>().delta_secs();
    if (state->countdown > 0) return;
    static constexpr Weapon kOrder[] = {Weapon::Sword, Weapon::Axe, Weapon::Bow, Weapon::Rod};
    static constexpr Vec2 kDirections[] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    const Weapon weapon = swing_weapon(name).value_or(kOrder[(state->swings / 4) % 4]);
    w.resource_mut<HeldWeapon>().weapon = weapon;
    // Removes what an earlier swing may have left for this weapon before send_attack runs; the
    // bot's pace comes from its own countdown.
    w.resource_mut<LocalCooldowns>().left.erase(weapon);
    send_attack(w, weapon, kDirections[state->swings % 4], me->first);
    // A full rotation takes 20 s: four seconds each for sword, axe and bow, and eight for the rod.
    state->countdown = weapon == Weapon::Rod ? 2.0f : 1.0f;
    ++state->swings;
}

// Writes one line for a press of F12 while the interface leaves the keys free. Whatever is
// missing, be it player, monster, camera, canvas or window, ends it without a message.
void log_nearest_mob(engine::World& w) {
    const auto* keys = w.get_resource<engine::ButtonInput<engine::KeyCode>>();
    if (!keys || !keys->just_pressed(engine::KeyCode::F12) || !player::keys_free(w.get_resource<engine::InterfaceFocus>()))
        return;
    const auto me = local_player(w);
    if (!me) return;
    const auto mob = nearest_mob(w, me->second);
    if (!mob) return;
    // nearest_mob only returns entities that have both a Position and a MobKind, so neither lookup
    // is tested here.
    const auto& at = *w.get<shared::Position>(*mob);
    const MobKind kind = *w.get<MobKind>(*mob);
    auto cameras = w.query<const engine::Transform, engine::With<render::WorldCamera>>();
    auto canvases = w.query<const engine::Transform, engine::With<render::Canvas>>();
    auto windows = w.query<const engine::Window, engine::With<engine::PrimaryWindow>>();
    if (cameras.count() != 1 || canvases.count() != 1 || windows.count() != 1) return;
    // Half the height aims at the middle of the body instead of the feet: 21 units up for a wolf
    // of 42.
    const engine::Vec2 p =
        iso::label_position(at.x, at.y, mob_size(kind).height / 2, *cameras.single(), *canvases.single(), *windows.single());
    const auto& names = ron_enum(static_cast<const MobKind*>(nullptr)).variants;
    const auto index = static_cast<std::size_t>(kind);
    engine::log::info("combat_ui", "nearest mob {} on screen at {} {}", index < names.size() ? names[index] : "?",
                      static_cast<long long>(std::round(p.x)), static_cast<long long>(std::round(p.y)));
}

}  // namespace client::combat_ui
