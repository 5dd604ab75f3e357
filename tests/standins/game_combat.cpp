// The game stand-in's combat: monsters' health from the monster numbers, hurting players and
// monsters (the events everyone sees, deaths with experience and levels, the boss's phases and
// timed slams), monsters striking a player in their reach, a player's attacks and the weapon in
// its hand, the war banners' scripted states, and the control lines `hurt` and `banner`.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game_parts.hpp"
#include "net/replication.hpp"
#include "shared/enums.hpp"
#include "shared/protocol/trade.hpp"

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

// A player's experience for a kill, with the levels it makes: a level takes level^2 x
// xp_per_level_sq + xp_base.
void reward(World& w, Entity player, shared::combat::MobKind kind) {
    if (!w.alive(player) || !w.get<Player>(player)) return;
    const auto* level = w.get<shared::combat::Level>(player);
    const auto& balance = w.resource<shared::balance::Balance>();
    auto it = balance.monsters.mobs.find(kind);
    if (!level || it == balance.monsters.mobs.end()) return;
    shared::combat::Level next = *level;
    std::uint64_t xp = std::uint64_t{next.xp} + it->second.xp;
    for (;;) {
        const std::uint64_t l = next.level;
        const std::uint64_t need = l * l * balance.player.xp_per_level_sq + balance.player.xp_base;
        if (need == 0 || xp < need || (balance.stats.max_level && next.level >= balance.stats.max_level)) break;
        xp -= need;
        ++next.level;
    }
    next.xp = static_cast<std::uint32_t>(std::min<std::uint64_t>(xp, UINT32_MAX));
    w.get_mut<shared::combat::Level>(player).set_if_neq(next);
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

// A swing of the player's weapon in the direction it sends, by the balance numbers: every monster
// within the weapon's reach and inside its arc, nearest first, up to its number of targets, takes
// the weapon's damage at the player's level (a critical hit by the combat numbers); the other
// clients see the swing.
void attack(Session& s, const shared::combat::Attack& a) {
    const auto* at = s.world.alive(s.player) ? s.world.get<shared::Position>(s.player) : nullptr;
    const auto& balance = s.world.resource<shared::balance::Balance>();
    if (!at || !balance.weapons.contains(a.weapon)) return;
    const float dx = a.target.x, dy = a.target.y, len = std::hypot(dx, dy);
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

// ---- monsters striking, the boss's timed slams -------------------------------------------------

inline constexpr float kTicksPerSec = 30.0f;

// A monster's ticks until it may strike again.
struct StrikeReady {
    std::uint32_t ticks = 0;
};

// Each monster strikes the nearest player in its attack range once per its cooldown.
void strike_players(World& w) {
    const auto& balance = w.resource<shared::balance::Balance>();
    std::vector<std::pair<Entity, Entity>> strikes;
    for (auto [e, kind, at, ready] :
         w.query<Entity, const shared::combat::MobKind, const shared::Position, engine::Opt<StrikeReady>, engine::With<Monster>>()) {
        if (ready && ready->ticks > 0) {
            --ready->ticks;
            continue;
        }
        auto it = balance.monsters.mobs.find(kind);
        if (it == balance.monsters.mobs.end()) continue;
        const float range = std::max(it->second.attack_range, 16.0f);
        Entity nearest;
        float best = range;
        for (auto [p, pos] : w.query<Entity, const shared::Position, engine::With<Player>>()) {
            const float d = std::hypot(pos.x - at.x, pos.y - at.y);
            if (d <= best) best = d, nearest = p;
        }
        if (nearest) strikes.emplace_back(e, nearest);
    }
    for (auto [mob, player] : strikes) {
        const auto kind = *w.get<shared::combat::MobKind>(mob);
        const auto& stats = balance.monsters.mobs.at(kind);
        w.insert(mob, StrikeReady{static_cast<std::uint32_t>(std::max(stats.attack_cooldown, 0.5f) * kTicksPerSec)});
        // Defence takes its share off the blow, as the inventory's stat line shows it.
        const float scale = balance.combat.defense_scale, defense = player_defense(w, player);
        const float taken = scale > 0.0f && defense > 0.0f ? stats.damage * scale / (defense + scale) : stats.damage;
        hurt(w, player, std::max(taken, 1.0f), mob);
    }
}

// A slam the boss announced: it lands on the players inside its radius when the ticks run out.
struct PendingSlam {
    shared::Vec2 at;
    float radius = 0;
    float damage = 0;
    std::uint32_t ticks = 0;
};
struct BossClock {
    std::uint32_t ticks_to_slam = 0;
    std::vector<PendingSlam> pending;
};

// The boss slams where the nearest player within 400 stands, every slam_every seconds.
void boss_slams(World& w) {
    const auto& boss = w.resource<shared::balance::Balance>().monsters.boss;
    auto& clock = w.resource_mut<BossClock>();
    std::vector<PendingSlam> landing;
    for (auto& slam : clock.pending)
        if (slam.ticks == 0 || --slam.ticks == 0) landing.push_back(slam);
    std::erase_if(clock.pending, [](const PendingSlam& p) { return p.ticks == 0; });
    for (const PendingSlam& slam : landing)
        for (auto [p, pos] : w.query<Entity, const shared::Position, engine::With<Player>>())
            if (std::hypot(pos.x - slam.at.x, pos.y - slam.at.y) <= slam.radius) hurt(w, p, slam.damage);
    if (clock.ticks_to_slam > 0) {
        --clock.ticks_to_slam;
        return;
    }
    for (auto [e, at, health] : w.query<Entity, const shared::Position, const Health, engine::With<shared::combat::BossPhase>,
                                        engine::With<Monster>>()) {
        if (!(health.hp > 0)) continue;
        std::optional<shared::Vec2> aim;
        float best = 400;
        for (auto [p, pos] : w.query<Entity, const shared::Position, engine::With<Player>>())
            if (const float d = std::hypot(pos.x - at.x, pos.y - at.y); d <= best) best = d, aim = shared::Vec2{pos.x, pos.y};
        if (!aim) continue;
        broadcast(w, shared::combat::BossSlam{aim->x, aim->y, boss.slam_radius, boss.slam_warning});
        w.resource_mut<BossClock>().pending.push_back(
            {*aim, boss.slam_radius, boss.slam_damage, static_cast<std::uint32_t>(boss.slam_warning * kTicksPerSec)});
        w.resource_mut<BossClock>().ticks_to_slam = static_cast<std::uint32_t>(std::max(boss.slam_every, 2.0f) * kTicksPerSec);
        return;
    }
}

// ---- war banners ---------------------------------------------------------------------------------

// The banners' states as scripted: the first held by one guild while another takes it, the second
// contested, the rest unclaimed until a control line says otherwise. Sent every two seconds.
struct BannerScript {
    std::vector<shared::territory::TerritoryState> states;
    std::uint32_t ticks = 0;
    bool started = false;
};

void war_banners(World& w) {
    auto& script = w.resource_mut<BannerScript>();
    if (!script.started) {
        script.started = true;
        const std::size_t n = w.resource<shared::world::WorldMap>().banner_positions().size();
        for (std::uint32_t i = 0; i < n; ++i) script.states.push_back({i, std::nullopt, std::nullopt, false});
        if (n > 0) script.states[0] = {0, "Reeds", shared::territory::Capture{"Otters", 0.125f}, false};
        if (n > 1) script.states[1] = {1, "Otters", shared::territory::Capture{"Reeds", 0.5f}, true};
    }
    if (script.ticks > 0) {
        --script.ticks;
        return;
    }
    script.ticks = static_cast<std::uint32_t>(2 * kTicksPerSec);
    for (const auto& state : script.states)
        if (state.holder || state.capture || state.contested) broadcast(w, state);
}

// banner INDEX free|contested|held GUILD|capture GUILD PROGRESS
base::Result<std::string> banner_line(World& w, const std::vector<std::string>& args) {
    const char* usage = "usage: banner INDEX free|contested|held GUILD|capture GUILD PROGRESS";
    auto& script = w.resource_mut<BannerScript>();
    const auto index = args.size() >= 2 ? number_word(args[0]) : std::nullopt;
    if (!index || *index >= script.states.size()) return base::error(usage);
    auto& state = script.states[*index];
    if (args[1] == "free" && args.size() == 2) {
        state = {state.banner, std::nullopt, std::nullopt, false};
    } else if (args[1] == "contested" && args.size() == 2) {
        state.contested = true;
    } else if (args[1] == "held" && args.size() == 3) {
        state.holder = args[2];
        state.capture.reset();
        state.contested = false;
    } else if (args[1] == "capture" && args.size() == 4 && real_word(args[3])) {
        state.capture = shared::territory::Capture{args[2], *real_word(args[3])};
        state.contested = false;
    } else {
        return base::error(usage);
    }
    broadcast(w, state);
    return std::string("banner ") + args[0] + " " + args[1];
}

// A new player holds the bow, so the client's first weapon choice is told at once; the stand-in's
// own player is flagged for PvP.
void arm_players(engine::Query<Entity, engine::With<Player>, engine::Without<shared::combat::Holding>> fresh,
                 engine::Query<Entity, engine::With<Companion>, engine::Without<shared::pvp::PvpFlag>> companions,
                 engine::Commands commands) {
    for (Entity e : fresh) commands.entity(e).insert(shared::combat::Holding{shared::combat::Weapon::Bow});
    for (Entity e : companions) commands.entity(e).insert(shared::pvp::PvpFlag{});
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
        if (const auto* kind = w.get<shared::combat::MobKind>(target)) {
            if (source) reward(w, *source, *kind);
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

void heal(World& w, Entity target, float amount) {
    if (!w.alive(target) || !w.get<Health>(target) || w.get<Dying>(target) || !(amount > 0.0f)) return;
    Health health = *w.get<Health>(target);
    const float gained = std::min(amount, std::max(0.0f, health.max - health.hp));
    if (gained <= 0.0f) return;
    health.hp += gained;
    w.get_mut<Health>(target).set_if_neq(health);
    tell(w, target, gained, EventKind::Heal, std::nullopt);
}

void add_combat(engine::App& app) {
    app.init_resource<BossClock>().init_resource<BannerScript>();
    app.add_systems(engine::Schedule::FixedUpdate, engine::systems(bury, arm_players, strike_players, boss_slams, war_banners));
    control_line(app, "hurt", hurt_line);
    control_line(app, "banner", banner_line);
    answer(app, attack);
    answer(app, hold);
}

}  // namespace standins::game
