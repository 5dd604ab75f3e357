// The game stand-in's scene: what the sample world holds besides the connected players, spawned
// at start from the game data: the stand-in's own player, monsters of every kind at their
// spawns, a few ground items, townsfolk and workers, the shops' stock and the keepers' ledgers,
// and the housing plots; the control line `spawn`. How they move is in game_residents.cpp.
//
// Sections: the companion; monsters and items; townsfolk, workers and shops; plots; spawn line.
#include <algorithm>
#include <cmath>

#include "game_parts.hpp"
#include "net/replication.hpp"
#include "shared/env.hpp"
#include "shared/housing_rules.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/items.hpp"
#include "shared/townsfolk_rules.hpp"

namespace standins::game {
namespace {

using engine::Entity;
using engine::World;
using shared::Position;
using shared::Vec2;
using shared::world::Rect;

constexpr int kPlaceTries = 24;  // random places tried for one monster before its area's centre

net::Replicate everyone() { return net::Replicate{std::nullopt, true}; }

std::optional<shared::items::ItemStack> stack_of(const shared::items::ItemDb& db, std::string_view key,
                                                 std::uint32_t count, std::uint8_t level = 0) {
    auto item = db.index_of(key);
    if (!item) return std::nullopt;
    return shared::items::ItemStack{*item, count, level, 0, 0};
}

// ---- the companion --------------------------------------------------------------------------

void spawn_companion(World& w, Vec2 at) {
    const auto& db = w.resource<shared::items::ItemDb>();
    Companion companion;
    companion.inventory.gold = 800;
    std::size_t slot = 0;
    for (auto [key, count] : {std::pair{"mango", 5u}, std::pair{"wolf_pelt", 3u}})
        if (auto stack = stack_of(db, key, count)) companion.inventory.bag[slot++] = *stack;
    companion.next_line = 30 * 20;
    Bot bot;
    bot.points = {{at.x - 96.0f, at.y + 32.0f}, {at.x + 96.0f, at.y + 32.0f}};
    w.spawn(everyone(), shared::PlayerId{{shared::PeerId::Server{}}}, shared::PlayerName{std::string(kCompanionName)},
            Position{at.x, at.y + 32.0f}, shared::Facing::Down, shared::combat::Health{kPlayerHealth},
            shared::combat::Level{3, 0}, shared::stats::StatSheet{}, shared::combat::Holding{shared::combat::Weapon::Sword},
            std::move(bot), std::move(companion));
}

// ---- monsters and items ---------------------------------------------------------------------

// A free place in the area for a body, else its centre.
Vec2 free_place(World& w, const Rect& area) {
    const auto& collision = w.resource<shared::world::CollisionMap>();
    auto& dice = w.resource_mut<SceneDice>();
    for (int i = 0; i < kPlaceTries; ++i) {
        const Vec2 p = dice.in(area);
        if (!collision.blocked(p.x, p.y, shared::kBodyHalfWidth, shared::kBodyHalfHeight)) return p;
    }
    return {(area.min.x + area.max.x) / 2, (area.min.y + area.max.y) / 2};
}

}  // namespace

Entity spawn_monster(World& w, shared::combat::MobKind kind, std::uint32_t level, Vec2 at, Rect area,
                     std::optional<std::size_t> spawn) {
    const auto health = monster_health(w.resource<shared::balance::Balance>(), kind, level);
    Entity e = w.spawn(everyone(), Position{at.x, at.y}, shared::Facing::Down, kind, shared::combat::Health{health},
                       shared::combat::MobLevel{level}, Monster{spawn, area, std::nullopt, 0, 0});
    if (kind == shared::combat::MobKind::CaveTroll) w.insert(e, shared::combat::BossPhase{1});
    return e;
}

Entity spawn_ground_item(World& w, const shared::items::ItemStack& stack, Vec2 at) {
    return w.spawn(everyone(), Position{at.x, at.y}, shared::items::GroundItem{stack});
}

namespace {

void spawn_monsters(World& w) {
    const auto spawns = w.resource<shared::world::WorldMap>().mobs;
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        const Rect area = Rect::from_tiles(spawns[i].area);
        for (std::uint32_t n = 0; n < spawns[i].count; ++n)
            spawn_monster(w, spawns[i].kind, spawns[i].level, free_place(w, area), area, i);
    }
}

// Within reach of the spawn point, so a new player can pick them up without walking.
void spawn_ground_items(World& w, Vec2 at) {
    const auto& db = w.resource<shared::items::ItemDb>();
    struct Lying {
        const char* key;
        std::uint32_t count;
        std::uint8_t level;
        Vec2 offset;
    } const items[] = {
        {"mango", 2, 0, {24.0f, -24.0f}},
        {"iron_ingot", 4, 0, {-24.0f, -24.0f}},
        {"wolf_pelt", 1, 0, {0.0f, -40.0f}},
        {"iron_sword", 1, 2, {40.0f, 8.0f}},
    };
    for (const Lying& l : items)
        if (auto stack = stack_of(db, l.key, l.count, l.level))
            spawn_ground_item(w, *stack, {at.x + l.offset.x, at.y + l.offset.y});
}

// ---- townsfolk, workers and shops -------------------------------------------------------------

// A shop's lines half full.
shared::workers::ShopStock shop_stock(const std::string& key, const shared::workers::ShopDef& shop) {
    shared::workers::ShopStock stock{key, {}};
    for (const auto& line : shop.stock) stock.stock.emplace_back(line.item, std::max<std::uint32_t>(line.max / 2, 1));
    return stock;
}

// A keeper's books: a little of what it makes held outside its lines, and a purse.
shared::townsfolk::ShopLedger ledger(const std::string& key, const shared::workers::ShopDef& shop) {
    shared::townsfolk::ShopLedger books{key, {}, 400, 0, {}};
    if (shop.keeper) {
        for (const auto& make : shop.keeper->makes)
            if (!shop.stock_line(make.item)) books.stock.emplace_back(make.item, make.count);
        for (const auto& want : shop.keeper->wants) books.bought.emplace_back(want.first, 0);
    }
    return books;
}

// Every townsfolk with a record at the place of what it does now; a keeper carries its
// shop's stock and books.
void spawn_townsfolk(World& w, std::vector<std::string>& kept) {
    const auto& map = w.resource<shared::world::WorldMap>();
    const auto& db = w.resource<shared::items::ItemDb>();
    const float hour = day_hour(world_clock(w.resource<GameState>()));
    std::vector<std::tuple<std::uint8_t, Vec2, shared::townsfolk::Activity>> who;
    for (std::size_t i = 0; i < map.townsfolk.size() && i < 256; ++i) {
        auto def = db.townsfolk.find(map.townsfolk[i].id);
        if (def == db.townsfolk.end()) continue;
        const auto activity = shared::townsfolk::activity_at(def->second.day, hour);
        who.emplace_back(static_cast<std::uint8_t>(i), resident_place(w, i, activity), activity);
    }
    for (auto [i, at, activity] : who) {
        const auto& spawn = w.resource<shared::world::WorldMap>().townsfolk[i];
        const auto& def = w.resource<shared::items::ItemDb>().townsfolk.at(spawn.id);
        // It starts at the place of what it does: arrived.
        Entity e = w.spawn(everyone(), Position{at.x, at.y}, spawn.work_facing,
                           shared::townsfolk::Townsfolk{i, activity, true, false}, Resident{});
        const auto& shops = w.resource<shared::items::ItemDb>().shops;
        if (auto shop = shops.find(def.shop); shop != shops.end()) {
            w.insert(e, shop_stock(shop->first, shop->second));
            if (shop->second.keeper) w.insert(e, ledger(shop->first, shop->second));
            kept.push_back(shop->first);
        }
    }
}

void spawn_workers(World& w) {
    const auto spawns = w.resource<shared::world::WorldMap>().workers;
    for (std::size_t i = 0; i < spawns.size() && i < 256; ++i)
        w.spawn(everyone(), Position{spawns[i].home.x, spawns[i].home.y}, shared::Facing::Down,
                shared::workers::Worker{static_cast<std::uint8_t>(i), {shared::workers::WorkerState::First{}}, 0},
                WorkerRound{});
}

// Every shop no townsfolk keeps shows its stock on an entity of its own (the workers' piles
// and the non-player characters' shops read it), in the shop table's key order.
void spawn_shops(World& w, const std::vector<std::string>& kept) {
    const auto& shops = w.resource<shared::items::ItemDb>().shops;
    std::vector<std::string> keys;
    for (const auto& [key, shop] : shops)
        if (std::ranges::find(kept, key) == kept.end()) keys.push_back(key);
    std::ranges::sort(keys);
    for (const std::string& key : keys) {
        auto stock = shop_stock(key, w.resource<shared::items::ItemDb>().shops.at(key));
        w.spawn(everyone(), std::move(stock));
    }
}

// ---- plots ----------------------------------------------------------------------------------

// One plot per site, in four states by turn: free, owned and being built, on sale, and
// finished; a house whose walls stand blocks its rectangle as the client's collision map does.
void spawn_plots(World& w) {
    const auto sites = w.resource<shared::world::WorldMap>().plots;
    const auto& houses = w.resource<shared::housing::HouseDb>();
    const auto now = static_cast<std::int64_t>(shared::unix_time());
    for (std::size_t i = 0; i < sites.size() && i <= 0xFFFF; ++i) {
        shared::housing::Plot plot;
        plot.index = static_cast<std::uint16_t>(i);
        switch (i % 4) {
            case 0: break;
            case 1:
                plot.owner = std::string(kCompanionName);
                plot.style = shared::housing::HouseStyle::Cottage;
                plot.stage = 1;
                plot.work = 4;
                plot.helpers = shared::housing::Helpers::Everyone;
                plot.paid_until = now + 7 * 86400;
                break;
            case 2:
                plot.owner = std::string(kCompanionName);
                plot.listing = shared::housing::PlotListing{2500, std::nullopt, 0, now};
                plot.paid_until = now + 30 * 86400;
                break;
            default:
                plot.owner = std::string(kCompanionName);
                plot.style = shared::housing::HouseStyle::ThaiHouse;
                plot.stage = 5;
                plot.paid_until = now - 40 * 86400;  // overdue
                break;
        }
        // The site being built has its stage's materials laid out, so anyone may hammer on.
        if (auto stage = plot.current_stage(houses))
            for (const auto& material : stage->materials) plot.delivered.push_back(material.second);
        wall_in(w, plot);
        w.spawn(everyone(), std::move(plot));
    }
}

void spawn_scene(World& w, const GameOptions& options) {
    const Vec2 at = w.resource<shared::world::WorldMap>().spawn;
    if (options.bot) spawn_companion(w, at);
    if (options.ground_item) spawn_ground_items(w, at);
    if (options.monster) {
        // One slime a few steps from the spawn point, for a fight without a walk.
        const Rect near = Rect::centred({at.x - 64.0f, at.y - 64.0f}, 48.0f, 48.0f);
        spawn_monster(w, shared::combat::MobKind::Slime, 1, {at.x - 64.0f, at.y - 64.0f}, near, std::nullopt);
    }
    if (!options.scene) return;
    spawn_monsters(w);
    std::vector<std::string> kept;
    spawn_townsfolk(w, kept);
    spawn_workers(w);
    spawn_shops(w, kept);
    spawn_plots(w);
}

// ---- the spawn line ---------------------------------------------------------------------------

// Where a spawn line puts something: X Y when given, else beside the world's spawn point.
base::Result<Vec2> place(World& w, const std::vector<std::string>& rest, const char* usage) {
    if (rest.empty()) {
        const Vec2 at = w.resource<shared::world::WorldMap>().spawn;
        return Vec2{at.x + 48.0f, at.y};
    }
    auto x = rest.size() == 2 ? real_word(rest[0]) : std::nullopt;
    auto y = rest.size() == 2 ? real_word(rest[1]) : std::nullopt;
    if (!x || !y) return base::error(usage);
    return Vec2{*x, *y};
}

// spawn mob KIND [LEVEL] [X Y] | spawn item KEY [COUNT] [X Y]
base::Result<std::string> spawn_line(World& w, const std::vector<std::string>& args) {
    const char* usage = "usage: spawn mob KIND [LEVEL] [X Y] | spawn item KEY [COUNT] [X Y]";
    if (args.size() < 2 || (args[0] != "mob" && args[0] != "item")) return base::error(usage);
    std::vector<std::string> rest(args.begin() + 2, args.end());
    std::uint64_t amount = 1;
    if (rest.size() % 2 == 1) {
        auto n = number_word(rest.front());
        if (!n || *n == 0 || *n > 0xFFFF) return base::error(usage);
        amount = *n;
        rest.erase(rest.begin());
    }
    auto at = place(w, rest, usage);
    if (!at) return base::error(at.error());
    Entity e;
    if (args[0] == "mob") {
        auto kind = mob_kind_named(args[1]);
        if (!kind) return base::error("no monster kind " + args[1]);
        e = spawn_monster(w, *kind, static_cast<std::uint32_t>(amount), *at, Rect::centred(*at, 64.0f, 64.0f), std::nullopt);
    } else {
        const auto& db = w.resource<shared::items::ItemDb>();
        auto stack = stack_of(db, args[1], static_cast<std::uint32_t>(amount));
        if (!stack) return base::error("no item " + args[1]);
        e = spawn_ground_item(w, *stack, *at);
    }
    return "spawned " + args[1] + " as entity " + std::to_string(e.index()) + " at " +
           std::to_string(static_cast<int>(std::lround(at->x))) + " " + std::to_string(static_cast<int>(std::lround(at->y)));
}

}  // namespace

Entity companion(World& w) {
    for (Entity e : w.query<Entity, engine::With<Companion>>()) return e;
    return {};
}

void add_scene(engine::App& app, const GameOptions& options) {
    app.insert_resource(SceneDice{shared::world::SplitMix64{options.seed}});
    app.add_systems(engine::Schedule::Startup, [options](World& w) { spawn_scene(w, options); });
    add_residents(app);
    control_line(app, "spawn", spawn_line);
}

}  // namespace standins::game
