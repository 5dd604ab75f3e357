// The developer craft bot (TOVEL_BOT=gather: crafts one recipe once at the open station) and loop
// bot (TOVEL_BOT=loop: a timed script that cooks and eats a fish, enhances the sword and the bow
// at the workbench and shoots arrows). Systems of CraftUiPlugin's chain; they act only while the
// developer switch, read anew every frame, holds their value.
#pragma once

#include <cstdint>

#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/inventory.hpp"
#include "client/crafting/craft_nodes.hpp"
#include "client/crafting/craft_ui.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace client::craft_ui {

// The loop bot's place in its script.
struct LoopState {
    std::uint8_t step = 0;
    float timer = 0;  // seconds until the next step
};

// Logs "loop bot: {text}", moves to the next step and waits 4 s.
void loop_step(LoopState& state, std::string_view text);

void bot(engine::Local<bool> done, engine::Res<OpenStation> open, engine::Res<inventory::LocalInventory> inventory,
         engine::Res<shared::items::ItemDb> db, craft_nodes::Senders<shared::craft::Craft> senders);

void bot_loop(engine::Local<LoopState> state, engine::Res<engine::Time> time,
              engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
              engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::items::ItemDb> db,
              engine::Res<inventory::LocalInventory> inventory, engine::ResMut<OpenStation> open,
              engine::ResMut<player::BotGoal> goal, craft_nodes::Senders<shared::craft::Craft> crafts,
              craft_nodes::Senders<shared::items::InventoryAction> actions,
              craft_nodes::Senders<shared::items::Enhance> enhances, craft_nodes::Senders<shared::combat::Attack> attacks);

}  // namespace client::craft_ui
