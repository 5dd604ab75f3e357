// The forge's systems and observer, shared between its source files (not for other modules).
#pragma once

#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/bag_drag.hpp"
#include "client/common/pending.hpp"
#include "client/crafting/craft_nodes.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/pointer.hpp"
#include "engine/ui/ui.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace client::forge_ui {

// A craft or enhancement on its way; any item notice answers it.
struct ForgeWait {};
using ForgePending = pending::Pending<ForgeWait>;

// The forge bot's progress: stage 0 until it opened the workbench, then 1; the timer counts down
// to the laying, and is negative once the bot is done.
struct ForgeBotState {
    // Stays 0 when the workbench was opened by something other than the bot, and the bot then lays
    // nothing.
    std::uint32_t stage = 0;
    // In seconds, set to 2 when the bot opens the workbench. The initial 0 does not count as done,
    // since the finished test asks for stage 1 and a value below 0.
    float timer = 0;
};

// Runs first in the chain, so a workbench it opens is seen by keep_laid in the same update.
void bot(engine::Local<ForgeBotState> state, engine::Res<engine::Time> time,
         engine::Query<const shared::Position, engine::With<player::LocalPlayer>> players,
         engine::OptRes<shared::world::WorldMap> map, engine::Res<inventory::LocalInventory> inventory,
         engine::Res<shared::items::ItemDb> db, engine::ResMut<craft_ui::OpenStation> open, engine::ResMut<Forge> forge,
         engine::ResMut<player::BotGoal> goal);

// The local flag holds whether the workbench was open at the last run, which is how both opening
// and closing are noticed.
void keep_laid(engine::Local<bool> was_open, engine::Res<craft_ui::OpenStation> open,
               engine::Res<inventory::LocalInventory> inventory, engine::ResMut<Forge> forge);

// The Changed filter gives a press once, when the state turns to Pressed, and not again while the
// button is held down.
void press_buttons(engine::Query<const engine::ui::Interaction, const ForgeButton, engine::Changed<engine::ui::Interaction>> buttons,
                   engine::ResMut<craft_ui::OpenStation> open, engine::ResMut<Forge> forge,
                   engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                   engine::Res<gather::LocalProfessions> professions, craft_nodes::Senders<shared::craft::Craft> crafts,
                   craft_nodes::Senders<shared::items::Enhance> enhances, craft_nodes::SfxWriter sfx,
                   engine::ResMut<ForgePending> wait, engine::Res<engine::Time> time);

// The trigger only says that a drop took place. What was dropped is read from Dragging, which must
// therefore still hold the drag when this runs.
void drop_to_lay(engine::Trigger<engine::ui::DragDrop> trigger, engine::Res<inventory_ui::Dragging> dragging,
                 engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                 engine::ResMut<Forge> forge, craft_nodes::SfxWriter sfx);

// Sits between keep_laid and press_buttons in the chain and takes the forge and the bag read-only:
// it works from a laid list already checked against the bag, and a press shows from the next run
// on. Language, icons, fonts and scale may be absent.
void rebuild_window(engine::Local<bool> wide, engine::Res<craft_ui::OpenStation> open, engine::Res<Forge> forge,
                    engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                    engine::Res<shared::balance::Balance> balance, engine::OptRes<shared::lang::Lang> lang,
                    engine::OptRes<inventory::ItemIcons> icons, engine::Res<ui_paint::UiArt> art,
                    engine::OptResMut<engine::ui::FontFiles> font_files, engine::OptRes<engine::ui::UiFonts> fonts,
                    engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                    engine::OptRes<engine::ui::UiScale> scale, engine::Res<gather::LocalProfessions> professions,
                    engine::Query<engine::Entity, engine::With<ForgeWindow>> existing, engine::Res<ForgePending> wait,
                    craft_nodes::SfxWriter sfx, engine::Commands commands);

}  // namespace client::forge_ui
