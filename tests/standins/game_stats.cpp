// The game stand-in's answers for the stat sheet and perks: spending points the level grants,
// picking one perk per unlocked tier, and respecs (free up to a level, then a token, then gold
// at a training dummy). Every accepted action changes the player's replicated StatSheet; a
// refused one leaves it as it was. The control line `level ID N` sets a player's level.
#include <cmath>
#include <limits>

#include "game_parts.hpp"
#include "shared/stats_rules.hpp"
#include "shared/world.hpp"

namespace standins::game {

namespace {

using shared::stats::StatAction;
using shared::stats::StatSheet;

constexpr float kDummyReach = 72.0f;

bool near_dummy(const engine::World& w, engine::Entity player) {
    const auto* map = w.get_resource<shared::world::WorldMap>();
    const auto* at = w.get<shared::Position>(player);
    if (!map || !at) return false;
    for (const auto& prop : map->props)
        if (prop.kind.variant == shared::world::PropKind::Dummy && std::hypot(prop.pos.x - at->x, prop.pos.y - at->y) <= kDummyReach)
            return true;
    return false;
}

// The sheet after a spend, or none when it asks for nothing or for more than the level grants.
std::optional<StatSheet> spent(const StatSheet& sheet, const StatAction::Spend& s, const shared::balance::Balance& b,
                               std::uint32_t level) {
    const std::uint32_t total = std::uint32_t{s.body} + s.agility + s.strength + s.pulse;
    if (total == 0 || total > sheet.unspent_points(b, level)) return std::nullopt;
    StatSheet out = sheet;
    out.body = static_cast<std::uint16_t>(out.body + s.body);
    out.agility = static_cast<std::uint16_t>(out.agility + s.agility);
    out.strength = static_cast<std::uint16_t>(out.strength + s.strength);
    out.pulse = static_cast<std::uint16_t>(out.pulse + s.pulse);
    return out;
}

std::optional<StatSheet> picked(const StatSheet& sheet, const StatAction::Pick& p, const shared::stats::PerkDb& perks,
                                std::uint32_t level) {
    if (p.tier >= perks.tiers.size() || p.tier >= sheet.perks.size()) return std::nullopt;
    const auto& tier = perks.tiers[p.tier];
    if (p.perk >= tier.perks.size() || level < tier.level || sheet.perks[p.tier]) return std::nullopt;
    StatSheet out = sheet;
    out.perks[p.tier] = p.perk;
    return out;
}

void act_on_stats(Session& s, const StatAction& action) {
    Player* p = s.player_state();
    const auto* level = p ? s.world.get<shared::combat::Level>(s.player) : nullptr;
    const auto* sheet = p ? s.world.get<StatSheet>(s.player) : nullptr;
    const auto* balance = s.world.get_resource<shared::balance::Balance>();
    const auto* perks = s.world.get_resource<shared::stats::PerkDb>();
    if (!level || !sheet || !balance || !perks) return;
    std::optional<StatSheet> next;
    if (const auto* spend = std::get_if<StatAction::Spend>(&action.value)) {
        next = spent(*sheet, *spend, *balance, level->level);
    } else if (const auto* pick = std::get_if<StatAction::Pick>(&action.value)) {
        next = picked(*sheet, *pick, *perks, level->level);
    } else if (!sheet->is_blank()) {
        const auto price = shared::stats::respec_price(*balance, level->level, *sheet);
        StatSheet blank;
        blank.respec_tokens = sheet->respec_tokens;
        using Kind = shared::stats::RespecPrice::Kind;
        if (price.kind == Kind::Token) --blank.respec_tokens;
        if (price.kind == Kind::Gold) {
            if (!near_dummy(s.world, s.player) || p->inventory.gold < price.gold) return;
            p->inventory.gold -= price.gold;
            s.reply(shared::items::InventorySnapshot{p->inventory});
        }
        next = blank;
    }
    if (next) s.world.get_mut<StatSheet>(s.player).set_if_neq(*next);
}

base::Result<std::string> level_line(engine::World& w, const std::vector<std::string>& args) {
    if (args.size() != 2) return base::error("usage: level ID LEVEL");
    auto player = player_named(w, args[0]);
    if (!player) return base::error(player.error());
    const auto value = number_word(args[1]);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return base::error("not a level: " + args[1]);
    auto level = w.get_mut<shared::combat::Level>(*player);
    if (!level) return base::error("the player has no level");
    level->level = static_cast<std::uint32_t>(*value);
    return "level " + std::to_string(*value);
}

}  // namespace

void add_stats(engine::App& app) {
    answer(app, act_on_stats);
    control_line(app, "level", level_line);
}

}  // namespace standins::game
