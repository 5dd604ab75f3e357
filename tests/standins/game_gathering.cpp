// The game stand-in's answers for gathering at the world's nodes: a request becomes a work of a
// few hits with the node's item, experience and a used-up mark that grows back; an axe swing at a
// tree hits it until it falls and drops its wood around it.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "game_parts.hpp"
#include "net/replication.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using engine::Entity;
using engine::World;
using shared::Vec2;
using shared::craft::GatherState;
using shared::craft::Profession;

// Turns gather requests and axe swings into items, experience and used-up nodes. A request only
// checks the player and puts a Working on them; work_nodes then counts it down each tick and pays
// out on the last hit. A swing is settled at once in chop_trees, with the tree's remaining health
// kept between swings. Both paths end in use_up, which spawns a mark that depleted looks for and
// regrow removes. A node's number is its index in the world map's props throughout.
constexpr float kGatherReach = 64.0f;         // world units between the player and the node
constexpr std::uint32_t kHitTicks = 15;       // half a second between hits
constexpr std::uint32_t kHitsPerWork = 3;
constexpr float kRegrowCapSecs = 30.0f;       // the data's respawn time, at most this here
constexpr float kTreeReach = 48.0f;           // from the swing's aim to the tree's base
constexpr float kWoodSpread = 20.0f;          // logs land within this of the tree

// A player's work at a node: hits left and ticks to the next.
struct Working {
    std::uint32_t node = 0;
    std::uint32_t hits_left = kHitsPerWork;
    std::uint32_t ticks = kHitTicks;
};

// A used-up node (its DepletedNode replicated) growing back.
struct Regrowing {
    std::uint32_t ticks = 0;
};

// Trees' health left, by node; a tree not in it is whole.
struct TreeHealth {
    // An entry appears at the first swing and goes when the tree falls; nothing heals it in
    // between, so a half-chopped tree stays that way.
    std::unordered_map<std::uint32_t, float> left;
};

// Level L + 1 starts at 25 * L * L experience: 24 is still level 1, 25 gives level 2 and 100 gives
// level 3. The 64-bit product keeps the comparison from wrapping near the top of the range.
std::uint32_t level_of(std::uint32_t xp) {
    std::uint32_t l = 0;
    while (25ull * (l + 1) * (l + 1) <= xp) ++l;
    return l + 1;
}

// Null for a number outside the map and for a prop whose kind has no gather entry, so a non-null
// result also proves that props[node] is in range.
const shared::craft::GatherDef* def_of(World& w, std::uint32_t node) {
    const auto& props = w.resource<shared::world::WorldMap>().props;
    if (node >= props.size()) return nullptr;
    const auto& table = w.resource<shared::items::ItemDb>().gather;
    auto it = table.find(props[node].kind);
    return it == table.end() ? nullptr : &it->second;
}

bool depleted(World& w, std::uint32_t node) {
    for (const auto& d : w.query<const shared::craft::DepletedNode>())
        if (d.node == node) return true;
    return false;
}

void use_up(World& w, std::uint32_t node, const shared::craft::GatherDef& def) {
    const float secs = std::min(def.respawn_secs, kRegrowCapSecs);
    // Ticks run at 30 a second: a respawn of 12 s gives 360 ticks, one of 45 s is capped to 30 s
    // and gives 900. A second call for the same node adds a second mark, and the node stays used
    // up until both are gone.
    w.spawn(net::Replicate{std::nullopt, true}, shared::craft::DepletedNode{node},
            Regrowing{static_cast<std::uint32_t>(secs * 30.0f)});
}

// With a full bag the item is not handed over, yet work_nodes still grants the experience and uses
// the node up.
void give(World& w, Player& p, const shared::items::ItemStack& stack) {
    if (!add_to_bag(p.inventory, stack, w.resource<shared::items::ItemDb>())) {
        send(w, p.link, shared::items::ItemNotice{shared::items::ItemNotice::BagFull{}});
        return;
    }
    send(w, p.link, shared::items::ItemNotice{shared::items::ItemNotice::Gained{stack}});
    send(w, p.link, shared::items::InventorySnapshot{p.inventory});
}

void gather(Session& s, const shared::craft::Gather& g) {
    Player* p = s.player_state();
    if (!p) return;
    const shared::craft::GatherDef* def = def_of(s.world, g.node);
    if (!def) return s.reply(GatherState{GatherState::Stopped{}});
    // Trees are refused here whatever the player holds; they are worked only through chop_trees.
    if (def->profession == Profession::Woodcutting) return s.reply(GatherState{GatherState::NeedAxe{}});
    if (depleted(s.world, g.node)) return s.reply(GatherState{GatherState::Depleted{}});
    const Vec2 at = s.world.resource<shared::world::WorldMap>().props[g.node].pos;
    const shared::Position& me = *s.world.get<shared::Position>(s.player);
    if (std::hypot(at.x - me.x, at.y - me.y) > kGatherReach) return s.reply(GatherState{GatherState::TooFar{}});
    if (level_of(p->professions[static_cast<std::size_t>(def->profession)]) < def->level)
        return s.reply(GatherState{GatherState::NeedLevel{def->level}});
    s.world.insert(s.player, Working{g.node});
    s.reply(GatherState{GatherState::Working{g.node}});
}

// Every tick: each work's next hit; the last one yields the item, the experience and the answer.
void work_nodes(World& w) {
    // The players are collected first because the loop removes components and spawns marks, which
    // must not happen under a running query.
    std::vector<Entity> players;
    for (auto [e, work] : w.query<Entity, const Working>()) players.push_back(e);
    for (Entity e : players) {
        Working& work = *w.get_mut<Working>(e);
        Player& p = *w.get_mut<Player>(e);
        const shared::craft::GatherDef* def = def_of(w, work.node);
        const Vec2 at = w.resource<shared::world::WorldMap>().props[work.node].pos;
        const shared::Position& me = *w.get<shared::Position>(e);
        if (!def || std::hypot(at.x - me.x, at.y - me.y) > kGatherReach) {
            send(w, p.link, GatherState{GatherState::Stopped{}});
            w.remove<Working>(e);
            continue;
        }
        // Hits fall on ticks 15, 30 and 45, so an undisturbed work takes 1.5 seconds.
        if (--work.ticks > 0) continue;
        work.ticks = kHitTicks;
        const bool last = --work.hits_left == 0;
        // Copied out because work is gone once Working is removed, while the node is still needed
        // below.
        const std::uint32_t node = work.node;
        // Marks are spawned directly in the world, so when two players finish in the same tick the
        // first gets the yield and the second finds the node depleted.
        if (depleted(w, node)) {  // someone else finished it first
            send(w, p.link, GatherState{GatherState::Depleted{}});
            w.remove<Working>(e);
            continue;
        }
        // Each hit shows a third of the node's health: 30 hp gives three hits of 10.
        broadcast(w, shared::craft::NodeHit{node, def->hp / static_cast<float>(kHitsPerWork), last});
        if (!last) continue;
        w.remove<Working>(e);
        if (auto item = w.resource<shared::items::ItemDb>().index_of(def->item))
            give(w, p, shared::items::ItemStack{*item, def->count.first, 0, 0, 0});
        gain_profession_xp(w, p.client_id, p.link, def->profession, def->xp);
        use_up(w, node, *def);
        send(w, p.link, GatherState{GatherState::Finished{}});
    }
}

void regrow(engine::Query<Entity, Regrowing> growing, engine::Commands commands) {
    // Zero is tested before the decrement because an unsigned 0 would wrap to a huge count.
    // Despawning the mark is all it takes to free the node.
    for (auto [e, r] : growing)
        if (r.read().ticks == 0 || --r->ticks == 0) commands.entity(e).despawn();
}

// depleted NODE: uses a node up as a finished work would.
base::Result<std::string> depleted_line(World& w, const std::vector<std::string>& args) {
    auto node = args.size() == 1 ? number_word(args[0]) : std::nullopt;
    // The range check must precede the cast, or 4294967296 would be cut down to node 0.
    if (!node || *node > 0xFFFFFFFFu) return base::error("usage: depleted NODE");
    const auto* def = def_of(w, static_cast<std::uint32_t>(*node));
    if (!def) return base::error("no gathering node " + args[0]);
    use_up(w, static_cast<std::uint32_t>(*node), *def);
    return "node " + args[0] + " used up";
}

}  // namespace

void gain_profession_xp(World& w, std::uint64_t client, Entity link, Profession p, std::uint32_t amount) {
    const Entity player = player_of(w, client);
    if (!w.alive(player)) return;
    auto state = w.get_mut<Player>(player);
    if (!state) return;
    auto& xp = state->professions[static_cast<std::size_t>(p)];
    const std::uint32_t before = level_of(xp);
    xp += amount;
    // Sends the new total, not the gain, and whether a level was crossed: 20 plus 10 gives 30,
    // from level 1 to 2, so true.
    send(w, link, shared::craft::ProfessionXp{p, xp, level_of(xp) > before});
}

std::uint32_t profession_xp(World& w, std::uint64_t client, Profession p) {
    const Entity player = player_of(w, client);
    const Player* state = w.alive(player) ? w.get<Player>(player) : nullptr;
    // No player counts as 0 experience, which level_of reads as level 1.
    return state ? state->professions[static_cast<std::size_t>(p)] : 0;
}

void chop_trees(Session& s, const shared::combat::Attack& a) {
    if (a.weapon != shared::combat::Weapon::Axe) return;
    Player* p = s.player_state();
    if (!p) return;
    World& w = s.world;
    const auto& props = w.resource<shared::world::WorldMap>().props;
    const shared::Position& me = *w.get<shared::Position>(s.player);
    const float reach = w.resource<shared::balance::Balance>().weapon_reach(shared::combat::Weapon::Axe, 0);
    // The swing's direction, carried out to the axe's reach, is where it lands.
    const float len = std::hypot(a.target.x, a.target.y);
    // Written as a negation so that NaN is refused too; a zero or infinite length would spoil the
    // division below.
    if (!(len > 0) || !std::isfinite(len)) return;
    // Only the direction of the target counts: from (100, 100) with target (3, 4) and a reach of
    // 50, the aim is (130, 140).
    const Vec2 aim{me.x + a.target.x / len * reach, me.y + a.target.y / len * reach};
    std::optional<std::uint32_t> tree;
    float best = 0;
    for (std::size_t i = 0; i < props.size(); ++i) {
        const auto* def = def_of(w, static_cast<std::uint32_t>(i));
        if (!def || def->profession != Profession::Woodcutting || depleted(w, static_cast<std::uint32_t>(i))) continue;
        const Vec2 at = props[i].pos;
        const float from_me = std::hypot(at.x - me.x, at.y - me.y);
        const float from_aim = std::hypot(at.x - aim.x, at.y - aim.y);
        if (from_me > reach + kTreeReach || from_aim > kTreeReach) continue;
        // One tree per swing, the nearest to the aim; on a tie the lower index wins.
        if (!tree || from_aim < best) {
            tree = static_cast<std::uint32_t>(i);
            best = from_aim;
        }
    }
    if (!tree) return;
    const auto& def = *def_of(w, *tree);
    // Checked after the choice, so a swing at a tree above the player's level does not pass to an
    // easier one nearby.
    if (level_of(profession_xp(w, s.client_id, Profession::Woodcutting)) < def.level) return s.reply(GatherState{GatherState::NeedLevel{def.level}});
    auto& health = w.resource_mut<TreeHealth>().left;
    // Sets full health only on the first swing; later ones find what is left. With 30 hp and 12
    // damage it goes 18, 6, -6 and falls on the third.
    auto [it, fresh] = health.try_emplace(*tree, def.hp);
    (void)fresh;
    const float damage = w.resource<shared::balance::Balance>().weapon_damage(shared::combat::Weapon::Axe, 0, 1, 0, 0, 0);
    it->second -= damage;
    const bool felled = it->second <= 0;
    broadcast(w, shared::craft::NodeHit{*tree, damage, felled});
    if (!felled) return;
    // Forgetting the entry lets the tree come back whole after regrowing.
    health.erase(it);
    const Vec2 at = props[*tree].pos;
    if (auto item = w.resource<shared::items::ItemDb>().index_of(def.item)) {
        auto& dice = w.resource_mut<SceneDice>();
        // At least one log drops even if the data's count is 0, each as its own ground item rather
        // than into the bag.
        for (std::uint32_t n = 0; n < std::max<std::uint32_t>(def.count.first, 1); ++n) {
            const float angle = dice.unit() * 6.2831853f, r = dice.unit() * kWoodSpread;
            spawn_ground_item(w, shared::items::ItemStack{*item, 1, 0, 0, 0}, {at.x + r * std::cos(angle), at.y + r * std::sin(angle)});
        }
    }
    gain_profession_xp(w, s.client_id, s.link, Profession::Woodcutting, def.xp);
    use_up(w, *tree, def);
}

void add_gathering(engine::App& app) {
    // chop_trees reads TreeHealth unconditionally, so it must exist before the first axe swing.
    app.init_resource<TreeHealth>();
    answer(app, gather);
    app.add_systems(engine::Schedule::FixedUpdate, engine::systems(work_nodes, regrow));
    control_line(app, "depleted", depleted_line);
}

}  // namespace standins::game
