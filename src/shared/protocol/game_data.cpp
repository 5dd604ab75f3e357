/*
 * Fills one GameData step by step from a data source and stops at the first step that fails,
 * returning its error with a prefix that names the step. Each loaded part is moved into the result
 * before the next begins, so a failure discards what was already loaded. World warnings are no
 * failure; they are handed on with the data.
 */
#include "shared/protocol/game_data.hpp"

namespace shared::protocol {

base::Result<GameData> load_game_data(const DataSource& source, const world::WorldEnv& env) {
    // Joins the step's prefix and the underlying reason. Reading and parsing houses.ron or
    // perks.ron share one prefix, so only the reason tells them apart.
    auto fail = [](const char* what, const std::string& why) { return base::error(std::string(what) + why); };
    GameData data;

    auto houses_text = read_data_text(source, "data/houses.ron");
    if (!houses_text) return fail("cannot load houses.ron: ", houses_text.error());
    auto houses = housing::HouseDb::load(*houses_text);
    if (!houses) return fail("cannot load houses.ron: ", houses.error());
    data.houses = std::move(*houses);

    auto balance = balance::Balance::load(source);
    if (!balance) return fail("cannot load balance.ron: ", balance.error());
    data.balance = std::move(*balance);

    auto items = items::ItemDb::load(source);
    if (!items) return fail("cannot load item data: ", items.error());
    data.items = std::move(*items);

    auto perks_text = read_data_text(source, "data/perks.ron");
    if (!perks_text) return fail("cannot load perks.ron: ", perks_text.error());
    auto perks = stats::PerkDb::load(*perks_text);
    if (!perks) return fail("cannot load perks.ron: ", perks.error());
    data.perks = std::move(*perks);

    auto world = world::load_world(world::world_source(world::source_reader(source)), env);
    if (!world) return fail("cannot load the world: ", world.error());
    data.map = std::move(world->map);
    data.collision = std::move(world->collision);
    data.warnings = std::move(world->warnings);
    return data;
}

}  // namespace shared::protocol
