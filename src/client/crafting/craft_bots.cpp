// The craft bot and the loop bot: developer tools that drive the stations without a player.
#include "client/crafting/craft_bots.hpp"

#include <cmath>
#include <string>

#include "engine/log.hpp"
#include "shared/craft_rules.hpp"
#include "shared/env.hpp"

namespace client::craft_ui {

namespace {

using shared::world::PropKind;

bool bot_is(std::string_view value) {
    const auto v = shared::dev_env_var("TOVEL_BOT");
    return v && *v == value;
}

}  // namespace

// The index goes into the Craft request as 16 bits, so the search stops at 65535 and the cast
// stays exact. With no such recipe the loop bot sends no craft.
std::optional<std::uint16_t> grilled_fish_recipe(const shared::items::ItemDb& db) {
    for (std::size_t i = 0; i < db.recipes.size() && i <= 0xFFFF; ++i)
        if (db.recipes[i].output.first == "grilled_fish") return static_cast<std::uint16_t>(i);
    return std::nullopt;
}

std::optional<std::uint8_t> grilled_fish_slot(const shared::items::ItemDb& db, const shared::items::Inventory& inventory) {
    const auto fish = db.index_of("grilled_fish");
    if (!fish) return std::nullopt;
    // Empty slots are passed over before the item is compared. The slot is sent as 8 bits, so
    // those past 255 are not looked at.
    for (std::size_t i = 0; i < inventory.bag.size() && i <= 0xFF; ++i)
        if (inventory.bag[i] && inventory.bag[i]->item == *fish) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

bool go_to_station(shared::Vec2 player, const shared::world::WorldMap& map, PropKind::Variant kind, OpenStation& open,
                   std::optional<shared::Vec2>& goal) {
    const shared::world::PropSpawn* best = nullptr;
    float best_d = 0;
    for (const auto& prop : map.props) {
        if (prop.kind.variant != kind) continue;
        const float d = std::hypot(prop.pos.x - player.x, prop.pos.y - player.y);
        if (!best || d < best_d) best = &prop, best_d = d;
    }
    if (!best) return false;
    // 60 lies inside both kUseReach (72) and kWalkAway (88), so use_station does not close a
    // station opened from here. The goal, 34 units from the prop, is nearer still, so a bot that
    // reaches it passes this test on a later frame.
    if (best_d > 60.0f) {
        goal = shared::Vec2{best->pos.x, best->pos.y - 34.0f};
        return false;
    }
    goal.reset();
    // Only the kind is compared: an open station of the wanted kind stays as it is, while an open
    // workbench is replaced when a campfire is wanted.
    if (!open.station || open.station->kind.variant != kind) open.station = Station{best->pos, best->kind};
    return true;
}

void loop_step(LoopState& state, std::string_view text) {
    engine::log::info("client::craft_ui", "loop bot: {}", text);
    ++state.step;
    state.timer = 4.0f;
}

void bot(engine::Local<bool> done, engine::Res<OpenStation> open, engine::Res<inventory::LocalInventory> inventory,
         engine::Res<shared::items::ItemDb> db, craft_nodes::Senders<shared::craft::Craft> senders) {
    if (*done || !open->station || !bot_is("gather")) return;
    // Tested before `done` is set, so the single try is not used up while there is no connection.
    if (!senders.single()) return;
    *done = true;
    for (std::size_t i = 0; i < db->recipes.size() && i <= 0xFFFF; ++i) {
        const auto& recipe = db->recipes[i];
        if (recipe.station != open->station->kind || shared::craft::max_crafts(inventory->inventory, *db, recipe) == 0) continue;
        engine::log::info("client::craft_ui", "bot crafts recipe {}", i);
        (void)craft_nodes::send(senders, shared::craft::Craft{static_cast<std::uint16_t>(i), 1});
        return;
    }
    engine::log::info("client::craft_ui", "bot has nothing to craft");
}

// Runs at most one step a frame. Steps 0 and 4 have no fixed length: until the station is reached
// the timer stays at or below zero and they are tried again every frame. The other steps move on
// whether or not their request went out.
void bot_loop(engine::Local<LoopState> state, engine::Res<engine::Time> time,
              engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
              engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::items::ItemDb> db,
              engine::Res<inventory::LocalInventory> inventory, engine::ResMut<OpenStation> open,
              engine::ResMut<player::BotGoal> goal, craft_nodes::Senders<shared::craft::Craft> crafts,
              craft_nodes::Senders<shared::items::InventoryAction> actions,
              craft_nodes::Senders<shared::items::Enhance> enhances, craft_nodes::Senders<shared::combat::Attack> attacks) {
    auto player = players.single();
    if (!bot_is("loop") || !player || !map) return;
    LoopState& s = *state;
    s.timer -= time->delta_secs();
    if (s.timer > 0) return;
    const shared::Vec2 at{player->x, player->y};
    // Looks before writing, because a write marks OpenStation changed and makes rebuild_window run
    // again.
    auto close = [&] {
        if (open.read().station) open->station.reset();
    };
    auto enhance = [&](shared::items::EquipSlot slot, std::uint32_t catalysts) {
        (void)craft_nodes::send(enhances, shared::items::Enhance{{shared::items::SlotRef::Equipped{slot}}, catalysts});
    };
    // Works on copies and writes back only what differs, so the frames spent walking do not mark
    // the station or the goal as changed.
    auto station = [&](PropKind::Variant kind) {
        OpenStation o = open.read();
        std::optional<shared::Vec2> g = goal.read().at;
        const bool there = go_to_station(at, *map, kind, o, g);
        open.set_if_neq(o);
        if (g != goal.read().at) goal->at = g;
        return there;
    };
    const std::uint8_t step = s.step;
    if (step == 0) {
        if (station(PropKind::Campfire)) loop_step(s, "campfire open");
    } else if (step == 1) {
        // The 4 s wait after this step is the time in which the fish must reach the bag, where
        // step 2 looks for it.
        if (auto recipe = grilled_fish_recipe(*db)) (void)craft_nodes::send(crafts, shared::craft::Craft{*recipe, 3});
        loop_step(s, "cooked grilled fish");
    } else if (step == 2) {
        if (auto slot = grilled_fish_slot(*db, inventory->inventory))
            (void)craft_nodes::send(actions, shared::items::InventoryAction{shared::items::InventoryAction::Use{*slot}});
        loop_step(s, "ate grilled fish");
    } else if (step == 3) {
        close();
        loop_step(s, "leaving the campfire");
        // Replaces the 4 s that loop_step has just set, so the walk to the workbench starts on the
        // next frame.
        s.timer = 0;
    } else if (step == 4) {
        if (station(PropKind::Workbench)) loop_step(s, "workbench open");
    } else if (step <= 9) {
        // Steps 5 to 9 come here: five requests with 4 catalysts each, 1.5 s apart.
        enhance(shared::items::EquipSlot::Weapon, 4);
        loop_step(s, "enhanced the sword");
        s.timer = 1.5f;
    } else if (step == 10) {
        enhance(shared::items::EquipSlot::Bow, 0);
        loop_step(s, "enhanced the bow");
    } else if (step == 11) {
        loop_step(s, "workbench done");
    } else if (step <= 16) {
        // Steps 12 to 16 come here, five shots one second apart; the first also closes the
        // workbench.
        close();
        // The attack carries a direction: to the player's right.
        (void)craft_nodes::send(attacks, shared::combat::Attack{shared::combat::Weapon::Bow, {1.0f, 0.0f}});
        loop_step(s, "shot an arrow");
        s.timer = 1.0f;
    } else if (step == 17) {
        // Raises the step to 18, which no branch handles, so the script does not start again.
        loop_step(s, "done");
    }
}

}  // namespace client::craft_ui
