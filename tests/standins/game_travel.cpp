// The game stand-in's coaches: a ride from beside a coachman to another coach stop, for the fare.
#include <cmath>

#include "game_parts.hpp"
#include "shared/protocol/trade.hpp"

namespace standins::game {

namespace {

constexpr std::uint32_t kFare = 15;
constexpr float kCoachmanReach = 120.0f;

void ride(Session& s, const shared::travel::Ride& m) {
    Player* p = s.player_state();
    if (!p) return;
    auto pos = s.world.get_mut<shared::Position>(s.player);
    if (!pos) return;
    const auto& map = s.world.resource<shared::world::WorldMap>();
    bool near = false;
    for (const auto& npc : map.npcs)
        near = near || (npc.kind == shared::world::NpcKind::Coachman &&
                        std::hypot(npc.pos.x - pos->x, npc.pos.y - pos->y) <= kCoachmanReach);
    const auto coaches = map.coach_positions();
    if (!near || m.destination >= coaches.size()) return s.reply(shared::travel::RideResult::TooFar);
    if (p->inventory.gold < kFare) return s.reply(shared::travel::RideResult::NoGold);
    p->inventory.gold -= kFare;
    const shared::Vec2 to = coaches[m.destination];
    pos->x = to.x + 40.0f;  // beside the coach, clear of it
    pos->y = to.y - 24.0f;
    s.reply(shared::travel::RideResult::Departed);
    s.reply(shared::items::InventorySnapshot{p->inventory});
}

}  // namespace

void add_travel(engine::App& app) { answer(app, ride); }

}  // namespace standins::game
