// How the scene's residents move, every tick with the shared movement step: monsters wander in
// their spawn areas, townsfolk follow their day plan by the world clock, workers go their rounds
// between home, work and their shop, and the stand-in's own player walks to and fro and now and
// then says something.
#include <algorithm>
#include <array>
#include <cmath>

#include "game_parts.hpp"
#include "net/replication.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/townsfolk_rules.hpp"

namespace standins::game {
namespace {

using engine::Entity;
using engine::World;
using shared::Position;
using shared::Vec2;

constexpr float kArrived = 6.0f;       // world units from a target that count as there
constexpr float kCloseEnough = 48.0f;  // where a walker that can get no nearer stops
constexpr std::uint32_t kWanderLimit = 150;  // ticks a monster walks before it picks anew
constexpr std::uint32_t kWorkTicks = 30 * 8, kRestTicks = 30 * 6;
constexpr std::uint32_t kTalkEvery = 30 * 20;

bool near(const Position& p, Vec2 t) { return std::abs(p.x - t.x) <= kArrived && std::abs(p.y - t.y) <= kArrived; }

std::int8_t sign_towards(float from, float to) {
    if (to - from > 2.0f) return 1;
    if (from - to > 2.0f) return -1;
    return 0;
}

// Straight at its target; a monster that stops getting anywhere rests and picks another.
void wander_monsters(engine::Query<Position, shared::Facing, Monster> monsters,
                     engine::Res<shared::world::CollisionMap> map, engine::ResMut<SceneDice> dice) {
    for (auto [pos, facing, monster] : monsters) {
        if (monster.read().rest > 0) {
            --monster->rest;
            continue;
        }
        if (!monster.read().target) monster->target = dice->in(monster.read().area);
        const Vec2 target = *monster.read().target;
        const Position before = pos.read();
        walk_step(pos, facing, sign_towards(before.x, target.x), sign_towards(before.y, target.y), *map);
        const bool stuck = pos.read() == before;
        if (stuck || ++monster->walking >= kWanderLimit) {
            monster->target.reset();
            monster->walking = 0;
            monster->rest = 30 + static_cast<std::uint32_t>(dice->unit() * 90.0f);
        }
    }
}

// Walks towards `target` by the shared path search; true once there, or as near as it gets
// when the target itself cannot be stood on (a stall's counter).
bool walk_to(engine::Mut<Position>& pos, engine::Mut<shared::Facing>& facing, shared::path::Walker& walker, Vec2 target,
             const shared::world::CollisionMap& map) {
    if (near(pos.read(), target)) return true;
    auto in = walker.steer(map, {pos.read().x, pos.read().y}, target);
    const Position before = pos.read();
    walk_step(pos, facing, in.x, in.y, map);
    const bool stopped = pos.read() == before;
    return near(pos.read(), target) ||
           (stopped && std::hypot(pos.read().x - target.x, pos.read().y - target.y) <= kCloseEnough);
}

void live_the_day(engine::Query<Position, shared::Facing, shared::townsfolk::Townsfolk, Resident> residents,
                  engine::Res<shared::world::CollisionMap> map, engine::Res<shared::world::WorldMap> world,
                  engine::Res<shared::items::ItemDb> db, engine::Res<GameState> state) {
    using shared::townsfolk::Activity;
    const float hour = day_hour(world_clock(*state));
    for (auto [pos, facing, folk, resident] : residents) {
        const std::size_t index = folk.read().index;
        if (index >= world->townsfolk.size()) continue;
        const auto& spawn = world->townsfolk[index];
        auto def = db->townsfolk.find(spawn.id);
        if (def == db->townsfolk.end()) continue;
        shared::townsfolk::Townsfolk now = folk.read();
        now.activity = shared::townsfolk::activity_at(def->second.day, hour);
        const Vec2 target = place_of(*world, *db, index, now.activity);
        // Once there it stays put until the plan sends it elsewhere: no search for a place it
        // cannot get nearer to.
        const bool there = resident.read().arrived_at == target || walk_to(pos, facing, resident->walker, target, *map);
        if (there && resident.read().arrived_at != target) resident->arrived_at = target;
        // At work it faces its work; a keeper at its stall faces the street, where buyers come.
        if (there && now.activity == Activity::Work) facing.set_if_neq(spawn.work_facing);
        if (there && now.activity == Activity::Shop) facing.set_if_neq(shared::Facing::Down);
        now.arrived = there;
        now.carrying = !there && now.activity == Activity::Deliver && !def->second.delivers.empty();
        folk.set_if_neq(now);
    }
}

// A worker's load lands on its shop's first stock line, up to the line's most.
void unload(World& w, const std::string& shop) {
    const auto& shops = w.resource<shared::items::ItemDb>().shops;
    auto def = shops.find(shop);
    if (def == shops.end() || def->second.stock.empty()) return;
    const auto& line = def->second.stock.front();
    for (auto stock : w.query<shared::workers::ShopStock>()) {
        if (stock.read().shop != shop) continue;
        auto books = stock.read().stock;
        for (auto& [item, count] : books)
            if (item == line.item) count = std::min(count + 1, line.max);
        stock.set_if_neq({shop, std::move(books)});
    }
}

void go_rounds(World& w) {
    using Leg = WorkerRound::Leg;
    using State = shared::workers::WorkerState;
    const auto spawns = w.resource<shared::world::WorldMap>().workers;
    const auto& map = w.resource<shared::world::CollisionMap>();
    std::vector<std::string> unloaded;
    for (auto [pos, facing, worker, round] : w.query<Position, shared::Facing, shared::workers::Worker, WorkerRound>()) {
        if (worker.read().index >= spawns.size()) continue;
        const auto& spawn = spawns[worker.read().index];
        State state = worker.read().state;
        switch (round.read().leg) {
            case Leg::Resting:
                state.value = State::First{};
                if (walk_to(pos, facing, round->walker, spawn.home, map) && ++round->ticks >= kRestTicks) {
                    round->leg = Leg::ToWork;
                    round->spot = w.resource_mut<SceneDice>().in(shared::world::Rect::from_tiles(spawn.area));
                    round->ticks = 0;
                }
                break;
            case Leg::ToWork:
                state.value = State::Second{};
                if (walk_to(pos, facing, round->walker, round.read().spot, map) || ++round->ticks > kWorkTicks * 4) {
                    round->leg = Leg::Working;
                    round->ticks = 0;
                }
                break;
            case Leg::Working:
                state.value = State::Working{(round.read().ticks / 30) % 2 == 1};
                if (++round->ticks >= kWorkTicks) {
                    round->leg = Leg::ToUnload;
                    round->ticks = 0;
                }
                break;
            case Leg::ToUnload:
                state.value = State::Carrying{};
                if (walk_to(pos, facing, round->walker, spawn.unload, map) || ++round->ticks > kWorkTicks * 4) {
                    unloaded.push_back(spawn.shop);
                    round->leg = Leg::Resting;
                    round->ticks = 0;
                }
                break;
        }
        if (!(state == worker.read().state)) worker->state = state;
    }
    for (const std::string& shop : unloaded) unload(w, shop);
}

void walk_companion(engine::Query<Position, shared::Facing, Bot> bots, engine::Res<shared::world::CollisionMap> map) {
    for (auto [pos, facing, bot] : bots) {
        if (bot.read().points.empty()) continue;
        const Vec2 here{pos.read().x, pos.read().y};
        Vec2 target = bot.read().points[bot.read().next];
        if (std::abs(here.x - target.x) < 4.0f && std::abs(here.y - target.y) < 4.0f) {
            bot->next = (bot.read().next + 1) % bot.read().points.size();
            target = bot.read().points[bot.read().next];
        }
        auto in = bot->walker.steer(*map, here, target);
        if (in.x == 0 && in.y == 0 && bot.read().walker.path.empty())
            bot->next = (bot.read().next + 1) % bot.read().points.size();  // unreachable: try the other
        walk_step(pos, facing, in.x, in.y, *map);
    }
}

void talk(World& w) {
    constexpr std::array<const char*, 3> kLines = {"สวัสดีครับ", "Anyone up for the cave troll?", "ขายมะม่วงถูก ๆ ครับ"};
    std::optional<std::string> line;
    for (auto self : w.query<Companion>()) {
        if (self.read().next_line > 0) {
            --self->next_line;
            continue;
        }
        self->next_line = kTalkEvery;
        line = kLines[self.read().lines_said % kLines.size()];
        ++self->lines_said;
    }
    if (line) companion_says(w, std::move(*line));
}

}  // namespace

Vec2 place_of(const shared::world::WorldMap& world, const shared::items::ItemDb& db, std::size_t index,
              shared::townsfolk::Activity activity) {
    using shared::townsfolk::Activity;
    const auto& spawn = world.townsfolk[index];
    switch (activity) {
        case Activity::Sleep: return spawn.home;
        case Activity::Work: return spawn.work;
        case Activity::Shop: return spawn.stall;
        case Activity::Meal: return spawn.meal.value_or(spawn.home);
        case Activity::Fire: return spawn.fire.value_or(spawn.home);
        case Activity::Deliver: {
            // To the stall of the townsfolk that keeps the shop of its first delivery.
            auto def = db.townsfolk.find(spawn.id);
            if (def == db.townsfolk.end() || def->second.delivers.empty()) return spawn.work;
            for (const auto& other : world.townsfolk) {
                auto keeper = db.townsfolk.find(other.id);
                if (keeper != db.townsfolk.end() && keeper->second.shop == def->second.delivers.front().to) return other.stall;
            }
            return spawn.work;
        }
    }
    return spawn.home;
}

Vec2 resident_place(World& w, std::size_t index, shared::townsfolk::Activity activity) {
    return place_of(w.resource<shared::world::WorldMap>(), w.resource<shared::items::ItemDb>(), index, activity);
}

void companion_says(World& w, std::string text) {
    Entity who = companion(w);
    if (!w.alive(who)) return;
    shared::chat::ChatLine line;
    line.kind = shared::chat::LineKind::Say;
    line.from = std::string(kCompanionName);
    line.text = std::move(text);
    line.speaker = net::to_wire(who);
    broadcast(w, line);
}

void add_residents(engine::App& app) {
    app.add_systems(engine::Schedule::FixedUpdate,
                    engine::systems(wander_monsters, live_the_day, go_rounds, walk_companion, talk));
}

}  // namespace standins::game
