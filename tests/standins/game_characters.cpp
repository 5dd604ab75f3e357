// The game stand-in's characters: what a character has made of itself (level and experience,
// stat points and perks, bag, gold, worn gear, professions, friends) is kept by its name for as
// long as the stand-in runs, so a rejoin after a drop and a new login both find it as it was left;
// and the health and defence its worn gear and strength give.
//
// One character is in the world once: a login while its last link is still open (a drop the
// stand-in has not noticed yet) takes the character over from that link and ends it, so nothing
// is kept twice and nothing the old link did afterwards overwrites it.
#include <algorithm>
#include <map>

#include "game_parts.hpp"
#include "net/layer.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"
#include "shared/stats_rules.hpp"

namespace standins::game {
namespace {

using engine::Entity;
using engine::World;

// What a character takes from one stay in the world to the next.
struct Kept {
    shared::items::Inventory inventory;
    shared::combat::Level level;
    shared::stats::StatSheet sheet;
    Professions professions{};
    std::vector<std::string> friends;
};

struct Characters {
    std::map<std::string, Kept, std::less<>> by_name;
    std::map<std::string, Entity, std::less<>> in_world;  // the player holding each character now
};

const std::string* name_of(World& w, Entity player) {
    const auto* n = w.get<shared::PlayerName>(player);
    return n ? &n->name : nullptr;
}

Kept kept_of(World& w, Entity player) {
    const Player& p = *w.get<Player>(player);
    Kept k{p.inventory, *w.get<shared::combat::Level>(player), *w.get<shared::stats::StatSheet>(player), p.professions,
           p.friends};
    return k;
}

void put_on(World& w, Entity player, const Kept& k) {
    auto p = w.get_mut<Player>(player);
    p->inventory = k.inventory;
    p->professions = k.professions;
    p->friends = k.friends;
    w.get_mut<shared::combat::Level>(player).set_if_neq(k.level);
    w.get_mut<shared::stats::StatSheet>(player).set_if_neq(k.sheet);
}

// What the armour worn gives, each piece's numbers raised by its enhancement level.
struct GearStats {
    float max_hp = 0.0f, defense = 0.0f;
};

GearStats gear_stats(const shared::items::Inventory& inv, const shared::items::ItemDb& db,
                     const shared::balance::ArmorScale& scale) {
    GearStats out;
    for (const auto& slot : inv.equipment) {
        const shared::items::ItemDef* def = slot ? db.def(slot->item) : nullptr;
        const auto* armor = def ? std::get_if<shared::items::Armor>(&def->kind) : nullptr;
        if (!armor) continue;
        const float level = static_cast<float>(slot->level);
        out.max_hp += armor->max_hp * (1.0f + scale.max_hp_per_level * level);
        out.defense += armor->defense * (1.0f + scale.defense_per_level * level);
    }
    return out;
}

// Every tick: a player's maximum health follows its gear and strength. A higher maximum adds the
// gain to what it has (a helmet put on at full health leaves it at full health), a lower one cuts
// what is above it.
void fit_health(engine::Query<shared::combat::Health, const Player, const shared::combat::Level, const shared::stats::StatSheet> players,
                engine::Res<shared::items::ItemDb> db, engine::Res<shared::balance::Balance> balance,
                engine::Res<shared::stats::PerkDb> perks) {
    for (auto [health, p, level, sheet] : players) {
        const float max = player_max_health(p.inventory, level.level, sheet, *db, *balance, *perks);
        const shared::combat::Health now = health.read();
        if (max == now.max) continue;
        shared::combat::Health next{std::clamp(now.hp + (max - now.max), 0.0f, max), max};
        if (now.hp <= 0.0f) next.hp = 0.0f;
        health.set_if_neq(next);
    }
}

}  // namespace

float player_max_health(const shared::items::Inventory& inv, std::uint32_t level, const shared::stats::StatSheet& sheet,
                        const shared::items::ItemDb& db, const shared::balance::Balance& balance,
                        const shared::stats::PerkDb& perks) {
    const float strength = shared::stats::derive_bonuses(balance, perks, level, sheet).max_hp;
    return kPlayerHealth.max + strength + gear_stats(inv, db, balance.armor).max_hp;
}

float player_defense(World& w, Entity player) {
    const Player* p = w.get<Player>(player);
    const auto* level = w.get<shared::combat::Level>(player);
    const auto* sheet = w.get<shared::stats::StatSheet>(player);
    const auto* db = w.get_resource<shared::items::ItemDb>();
    const auto* balance = w.get_resource<shared::balance::Balance>();
    const auto* perks = w.get_resource<shared::stats::PerkDb>();
    if (!p || !level || !sheet || !db || !balance || !perks) return 0.0f;
    return gear_stats(p->inventory, *db, balance->armor).defense +
           shared::stats::derive_bonuses(*balance, *perks, level->level, *sheet).defense;
}

void take_up_character(World& w, Entity player) {
    const std::string* name = name_of(w, player);
    if (!name) return;
    auto& chars = w.resource_mut<Characters>();
    if (auto held = chars.in_world.find(*name); held != chars.in_world.end() && held->second != player) {
        const Entity old = held->second;
        if (w.alive(old) && w.get<Player>(old)) {
            chars.by_name[*name] = kept_of(w, old);
            const Entity old_link = w.get<Player>(old)->link;
            if (w.alive(old_link))
                net::end_link(w, old_link, {net::DisconnectReason::Kind::UserRequested, "the character logged in again"});
        }
    }
    chars.in_world[*name] = player;
    if (auto it = chars.by_name.find(*name); it != chars.by_name.end()) put_on(w, player, it->second);

    // The client hears its character as it stands: the bag, and every profession begun.
    const Player& p = *w.get<Player>(player);
    send(w, p.link, shared::items::InventorySnapshot{p.inventory});
    for (std::size_t i = 0; i < p.professions.size(); ++i)
        if (p.professions[i] > 0)
            send(w, p.link, shared::craft::ProfessionXp{static_cast<shared::craft::Profession>(i), p.professions[i], false});
}

void put_character_away(World& w, Entity player) {
    const std::string* name = w.alive(player) ? name_of(w, player) : nullptr;
    if (!name || !w.get<Player>(player)) return;
    auto& chars = w.resource_mut<Characters>();
    auto held = chars.in_world.find(*name);
    // A player whose character was taken over by a newer login keeps nothing.
    if (held == chars.in_world.end() || held->second != player) return;
    chars.by_name[*name] = kept_of(w, player);
    chars.in_world.erase(held);
}

void add_characters(engine::App& app) {
    app.init_resource<Characters>();
    app.add_systems(engine::Schedule::FixedUpdate, fit_health);
}

}  // namespace standins::game
