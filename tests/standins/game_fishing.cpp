// The game stand-in's answers for fishing: a cast into water within reach lands, a fish bites a
// moment later, reeling in during the bite catches it (into the bag), too late it escapes, too
// early the round just ends.
#include <cmath>

#include "game_parts.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using shared::craft::FishState;

constexpr float kCastReach = 160.0f;   // world units from the player to the water
constexpr std::uint32_t kBiteAfter = 45;  // ticks from landing to the bite (1.5 s)
constexpr std::uint32_t kBiteLasts = 60;  // ticks the fish stays on (2 s)
constexpr std::uint32_t kCatchXp = 4;

// A player's line in the water.
struct Line {
    enum class Phase : std::uint8_t { Waiting, Biting } phase = Phase::Waiting;
    std::uint32_t ticks = kBiteAfter;
};

void cast(Session& s, const shared::craft::Cast& c) {
    if (!s.world.alive(s.player)) return;
    const shared::Position& me = *s.world.get<shared::Position>(s.player);
    const auto& world = s.world.resource<shared::world::WorldMap>();
    if (world.ground_at(c.target.x, c.target.y) != shared::world::GroundKind::Water)
        return s.reply(FishState{FishState::NotWater{}});
    if (std::hypot(c.target.x - me.x, c.target.y - me.y) > kCastReach) return s.reply(FishState{FishState::TooFar{}});
    s.world.insert(s.player, Line{});
    s.reply(FishState{FishState::Waiting{c.target.x, c.target.y}});
}

void reel(Session& s, const shared::craft::Reel&) {
    if (!s.world.alive(s.player)) return;
    const Line* line = s.world.get<Line>(s.player);
    if (!line) return;
    const bool biting = line->phase == Line::Phase::Biting;
    s.world.remove<Line>(s.player);
    if (!biting) return s.reply(FishState{FishState::Stopped{}});
    Player* p = s.player_state();
    const auto& db = s.world.resource<shared::items::ItemDb>();
    auto fish = db.index_of("fish");
    if (!p || !fish) return s.reply(FishState{FishState::Stopped{}});
    const shared::items::ItemStack stack{*fish, 1, 0, 0, 0};
    if (!add_to_bag(p->inventory, stack, db)) {
        s.reply(shared::items::ItemNotice{shared::items::ItemNotice::BagFull{}});
        return s.reply(FishState{FishState::Escaped{}});
    }
    s.reply(FishState{FishState::Caught{stack}});
    s.reply(shared::items::InventorySnapshot{p->inventory});
    gain_profession_xp(s.world, s.client_id, s.link, shared::craft::Profession::Fishing, kCatchXp);
}

// Every tick: the bite comes, and goes again unless reeled in.
void wait_for_bites(engine::Query<engine::Entity, Line, const Player> lines, engine::Commands commands) {
    for (auto [e, line, player] : lines) {
        if (line.read().ticks > 0 && --line->ticks > 0) continue;
        if (line.read().phase == Line::Phase::Waiting) {
            *line = Line{Line::Phase::Biting, kBiteLasts};
            commands.queue([link = player.link](engine::World& w) { send(w, link, FishState{FishState::Bite{}}); });
        } else {
            commands.entity(e).remove<Line>();
            commands.queue([link = player.link](engine::World& w) { send(w, link, FishState{FishState::Escaped{}}); });
        }
    }
}

}  // namespace

void add_fishing(engine::App& app) {
    answer(app, cast);
    answer(app, reel);
    app.add_systems(engine::Schedule::FixedUpdate, engine::systems(wait_for_bites));
}

}  // namespace standins::game
