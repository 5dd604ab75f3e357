// The game stand-in's answers for crafting at the stations: a Craft within reach of a station of
// the recipe's kind takes the inputs and the fuel from the bag (by the shared rules), adds the
// output and answers a snapshot, the crafting experience and a notice.
#include <algorithm>
#include <cmath>

#include "game_parts.hpp"
#include "shared/craft_rules.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using shared::items::ItemNotice;

// The client closes a station beyond this; the stand-in allows no more.
constexpr float kStationReach = 88.0f;

std::uint32_t crafting_level(std::uint32_t xp) {
    std::uint32_t level = 1;
    while (25ull * level * level <= xp) ++level;
    return level;
}

bool near_station(engine::World& w, engine::Entity player, shared::world::PropKind station) {
    const auto* at = w.get<shared::Position>(player);
    if (!at) return false;
    const auto& props = w.resource<shared::world::WorldMap>().props;
    return std::ranges::any_of(props, [&](const shared::world::PropSpawn& p) {
        return p.kind == station && std::hypot(p.pos.x - at->x, p.pos.y - at->y) <= kStationReach;
    });
}

// Burns `n` fuel items: the least valuable kind first (old boots before dry branches).
void burn_fuel(shared::items::Inventory& inv, const shared::items::ItemDb& db, std::uint32_t n) {
    std::vector<std::uint16_t> fuels;
    for (std::size_t i = 0; i < db.items.size(); ++i)
        if (db.items[i].fuel) fuels.push_back(static_cast<std::uint16_t>(i));
    std::ranges::stable_sort(fuels, {}, [&](std::uint16_t i) { return db.items[i].value; });
    for (std::uint16_t item : fuels) {
        const std::uint32_t take = std::min(n, inv.count_item(item));
        if (take > 0) (void)inv.take_spec(db, db.items[item].key, take);
        n -= take;
    }
}

void craft(Session& s, const shared::craft::Craft& m) {
    Player* p = s.player_state();
    if (!p) return;
    const auto& db = s.world.resource<shared::items::ItemDb>();
    if (m.recipe >= db.recipes.size() || m.times == 0) return;
    const shared::craft::Recipe& recipe = db.recipes[m.recipe];
    if (!near_station(s.world, s.player, recipe.station)) return s.reply(ItemNotice{ItemNotice::TooFar{}});
    const std::uint32_t xp = profession_xp(s.world, s.client_id, shared::craft::Profession::Crafting);
    if (crafting_level(xp) < recipe.level) return s.reply(ItemNotice{ItemNotice::NeedLevel{recipe.level}});
    if (shared::craft::max_crafts(p->inventory, db, recipe) < m.times)
        return s.reply(ItemNotice{ItemNotice::MissingMaterials{}});
    const auto output = db.index_of(recipe.output.first);
    if (!output) return;

    shared::items::Inventory after = p->inventory;
    for (const auto& [spec, count] : recipe.inputs) (void)after.take_spec(db, spec, count * m.times);
    burn_fuel(after, db, recipe.fuel * m.times);
    const shared::items::ItemStack made{*output, recipe.output.second * m.times, 0, 0, 0};
    if (!add_to_bag(after, made, db)) return s.reply(ItemNotice{ItemNotice::BagFull{}});
    p->inventory = std::move(after);
    s.reply(shared::items::InventorySnapshot{p->inventory});
    gain_profession_xp(s.world, s.client_id, s.link, shared::craft::Profession::Crafting, recipe.xp * m.times);
    s.reply(ItemNotice{ItemNotice::Crafted{made}});
}

}  // namespace

void add_crafting(engine::App& app) { answer(app, craft); }

}  // namespace standins::game
