// The game stand-in's combat: monsters' health from the monster numbers, hurting players and
// monsters (the events everyone sees, deaths, the boss's phases and slam), a player's attacks and
// the weapon in its hand, and the control line `hurt`.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game_parts.hpp"
#include "net/replication.hpp"
#include "shared/enums.hpp"

namespace standins::game {
namespace {

using engine::Entity;
using engine::World;
using shared::combat::CombatEvent;
using shared::combat::EventKind;
using shared::combat::Health;

void tell(World& w, Entity target, float amount, EventKind kind, std::optional<Entity> source,
          std::optional<shared::combat::Weapon> weapon = {}, bool crit = false) {
    CombatEvent e;
    if (source && w.alive(*source)) e.source = net::to_wire(*source);
    e.target = net::to_wire(target);
    e.amount = amount;
    e.kind = kind;
    e.weapon = weapon;
    e.crit = crit;
    broadcast(w, e);
}

// The boss warns of a slam where it stands as it enters a new phase.
void slam(World& w, Entity boss) {
    const auto& numbers = w.resource<shared::balance::Balance>().monsters.boss;
    const shared::Position& at = *w.get<shared::Position>(boss);
    broadcast(w, shared::combat::BossSlam{at.x, at.y, numbers.slam_radius, numbers.slam_warning});
}

// A monster of a kind, named by its variant name: the first of that kind.
std::optional<Entity> monster_named(World& w, const std::string& word) {
    auto kind = mob_kind_named(word);
    if (!kind) return std::nullopt;
    for (auto [e, k] : w.query<Entity, const shared::combat::MobKind>())
        if (k == *kind) return e;
    return Entity();
}

// hurt TARGET AMOUNT: TARGET a client id, a monster kind (the first of it) or "companion".
base::Result<std::string> hurt_line(World& w, const std::vector<std::string>& args) {
    const char* usage = "usage: hurt ID|KIND|companion AMOUNT";
    auto amount = args.size() == 2 ? real_word(args[1]) : std::nullopt;
    if (!amount || *amount < 0) return base::error(usage);
    Entity target;
    if (args[0] == "companion") {
        target = companion(w);
        if (!w.alive(target)) return base::error("no companion");
    } else if (auto mob = monster_named(w, args[0])) {
        target = *mob;
        if (!w.alive(target)) return base::error("no " + args[0] + " in the world");
    } else {
        auto player = player_named(w, args[0]);
        if (!player) return base::error(player.error());
        target = *player;
    }
    hurt(w, target, *amount);
    const Health* left = w.alive(target) ? w.get<Health>(target) : nullptr;
    return left ? "hurt, " + std::to_string(static_cast<int>(left->hp)) + " left" : std::string("hurt, dead");
}

// A swing of the player's weapon towards the clicked point, by the balance numbers: every monster
// within the weapon's reach and inside its arc, nearest first, up to its number of targets, takes
// the weapon's damage at the player's level (a critical hit by the combat numbers); the other
// clients see the swing.
void attack(Session& s, const shared::combat::Attack& a) {
    const auto* at = s.world.alive(s.player) ? s.world.get<shared::Position>(s.player) : nullptr;
    const auto& balance = s.world.resource<shared::balance::Balance>();
    if (!at || !balance.weapons.contains(a.weapon)) return;
    const float dx = a.target.x - at->x, dy = a.target.y - at->y, len = std::hypot(dx, dy);
    if (!(len > 0) || !std::isfinite(len)) return;
    const shared::Vec2 dir{dx / len, dy / len};
    const auto& stats = balance.weapon(a.weapon);
    const float reach = balance.weapon_reach(a.weapon, 0);
    const shared::combat::AttackFx fx{net::to_wire(s.player), a.weapon, {dir.x, dir.y, reach}};
    for (Entity link : connected_links(s.world))
        if (link != s.link) send(s.world, link, fx);
    std::vector<std::pair<float, Entity>> in_reach;
    for (auto [e, p] : s.world.query<Entity, const shared::Position, engine::With<Monster>>()) {
        const float mx = p.x - at->x, my = p.y - at->y, d = std::hypot(mx, my);
        const float cosine = d > 0 ? (mx * dir.x + my * dir.y) / d : 1.0f;
        if (d <= reach && std::acos(std::clamp(cosine, -1.0f, 1.0f)) <= stats.arc * 0.5f + 1e-3f) in_reach.emplace_back(d, e);
    }
    std::sort(in_reach.begin(), in_reach.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    if (in_reach.size() > stats.max_targets) in_reach.resize(stats.max_targets);
    chop_trees(s, a);
    const auto* level = s.world.get<shared::combat::Level>(s.player);
    for (auto [d, e] : in_reach) {
        (void)d;
        float damage = balance.weapon_damage(a.weapon, 0, level ? level->level : 1, 0, 0, 0);
        const bool crit = s.state.rolls.unit() < balance.combat.crit_chance;
        if (crit) damage *= balance.combat.crit_damage;
        hurt(s.world, e, damage, s.player, a.weapon, crit);
    }
}

// The weapon in the player's hand, which the others see.
void hold(Session& s, const shared::combat::Hold& h) {
    if (!s.world.alive(s.player)) return;
    if (auto holding = s.world.get_mut<shared::combat::Holding>(s.player))
        holding.set_if_neq(shared::combat::Holding{h.weapon});
    else
        s.world.insert(s.player, shared::combat::Holding{h.weapon});
}

void bury(engine::Query<Entity, Dying> dying, engine::Commands commands) {
    for (auto [e, d] : dying)
        if (d.read().ticks == 0 || --d->ticks == 0) commands.entity(e).despawn();
}

}  // namespace

Health monster_health(const shared::balance::Balance& balance, shared::combat::MobKind kind, std::uint32_t level) {
    const auto& numbers = balance.monsters;
    auto it = numbers.mobs.find(kind);
    float hp = it == numbers.mobs.end() ? 1.0f : it->second.max_hp;
    hp *= 1.0f + numbers.mob_levels.hp_per_level * static_cast<float>(std::max<std::uint32_t>(level, 1) - 1);
    if (kind == shared::combat::MobKind::CaveTroll) hp *= numbers.boss.hp_base;
    hp *= balance.multipliers.mob_hp;
    return {hp, hp};
}

std::optional<shared::combat::MobKind> mob_kind_named(std::string_view word) {
    const auto& info = ron_enum(static_cast<const shared::combat::MobKind*>(nullptr));
    for (std::size_t i = 0; i < info.variants.size(); ++i)
        if (info.variants[i] == word) return static_cast<shared::combat::MobKind>(i);
    return std::nullopt;
}

std::uint8_t boss_phase(float fraction) {
    if (fraction > 2.0f / 3.0f) return 1;
    if (fraction > 1.0f / 3.0f) return 2;
    return 3;
}

void hurt(World& w, Entity target, float amount, std::optional<Entity> source, std::optional<shared::combat::Weapon> weapon,
          bool crit) {
    if (!w.alive(target) || !w.get<Health>(target) || w.get<Dying>(target)) return;
    Health health = *w.get<Health>(target);
    health.hp = std::max(0.0f, health.hp - amount);
    tell(w, target, amount, EventKind::Damage, source, weapon, crit);
    if (health.hp <= 0.0f) {
        tell(w, target, 0.0f, EventKind::Death, source);
        if (w.get<shared::combat::MobKind>(target)) {
            // It stays a moment, so the events naming it reach the clients before it goes.
            w.remove<Monster>(target);
            w.insert(target, Dying{kDyingTicks});
        } else {
            health.hp = health.max;  // a player stands up again where it fell
        }
    }
    w.get_mut<Health>(target).set_if_neq(health);
    if (const auto* phase = w.get<shared::combat::BossPhase>(target)) {
        const std::uint8_t now = boss_phase(health.fraction());
        if (now != phase->phase) {
            w.get_mut<shared::combat::BossPhase>(target)->phase = now;
            slam(w, target);
        }
    }
}

void add_combat(engine::App& app) {
    app.add_systems(engine::Schedule::FixedUpdate, bury);
    control_line(app, "hurt", hurt_line);
    answer(app, attack);
    answer(app, hold);
}

}  // namespace standins::game
