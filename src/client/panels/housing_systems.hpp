// The housing module's systems, shared between its source files; HousingUiPlugin adds them.
#pragma once

#include "client/actors/gather.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/scene/input.hpp"
#include "shared/balance_rules.hpp"
#include "shared/items.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/session.hpp"

namespace client::housing_ui {

using LocalNames = engine::Query<const shared::PlayerName, engine::With<player::LocalPlayer>>;

// Update.
void open_office(engine::Res<npc::OpenOffice> office, panel_io::Senders<HousingAction> senders, panel_io::SfxWriter sfx);
// The map is optional here while notice_line needs a WorldMap, so the body has to have one before
// it can word a notice. HousingPending is not a parameter, so a wait begun by send_action is not
// ended through this system.
void receive(panel_io::Receivers<shared::housing::TreasuryState> treasury, panel_io::Receivers<HousingNotice> notices,
             engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::lang::Lang> lang,
             engine::ResMut<OfficeView> view, engine::ResMut<npc::OpenOffice> office,
             engine::MessageWriter<loot::LogMessage> log, panel_io::SfxWriter sfx);
// The opening rules are in next_plot_window: stepping away from the open plot closes it, and E
// opens the near plot or closes the open one. The shop, service and office resources are read
// because talking uses the same key, and PlotKeys tells the rules when one of them is open or has
// just changed. The keys, the focus, the near plot and the map are optional, so the body has to
// cope without them.
void open_plot_window(engine::Local<bool> switched, engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
                      engine::OptRes<engine::InterfaceFocus> focus, engine::OptRes<housing_view::NearPlot> near,
                      engine::Res<npc::OpenShop> shop, engine::Res<npc::OpenService> service,
                      engine::Res<npc::OpenOffice> office, engine::OptRes<shared::world::WorldMap> map,
                      engine::ResMut<PlotWindow> window);
// Held in the bot's Local, so it lasts from one run of that system to the next. A new app starts
// again from step 0.
struct BotMemory {
    std::uint8_t step = 0;
    float timer = 0;
};
void bot(engine::Local<BotMemory> memory, engine::Res<engine::Time> time, LocalNames names,
         engine::Query<const Plot> plots, engine::OptRes<shared::world::WorldMap> map,
         engine::Res<shared::housing::HouseDb> houses, engine::Res<shared::items::ItemDb> items,
         engine::Res<shared::balance::Balance> balance, engine::ResMut<OfficeView> view,
         panel_io::Senders<HousingAction> senders, panel_io::Senders<shared::chat::GmCommand> gm);

// Immediate-mode pass.
void draw_office(engine::ResMut<npc::OpenOffice> office, engine::ResMut<OfficeView> view,
                 engine::Query<const Plot> plots,
                 engine::Query<const shared::PlayerName, const shared::combat::Level, engine::With<player::LocalPlayer>> me,
                 engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::housing::HouseDb> houses,
                 engine::Res<shared::items::ItemDb> items, engine::Res<shared::balance::Balance> balance,
                 engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::lang::Lang> lang,
                 engine::OptRes<panel_kit::PanelArt> art, panel_io::Senders<HousingAction> senders,
                 engine::ResMut<HousingPending> wait, engine::Res<engine::Time> time, panel_io::SfxWriter sfx);
// The senders, the wait, the time and the sound writer are together what send_action takes. The
// wait is the same HousingPending resource that draw_office gets, so a payment on its way from one
// window also holds back a payment from the other. The professions and the art are optional.
void draw_plot(engine::ResMut<PlotWindow> window, engine::Query<const Plot> plots, LocalNames names,
               engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::housing::HouseDb> houses,
               engine::Res<shared::items::ItemDb> items, engine::Res<shared::balance::Balance> balance,
               engine::OptRes<gather::LocalProfessions> professions, engine::Res<inventory::LocalInventory> inventory,
               engine::Res<shared::lang::Lang> lang, engine::OptRes<panel_kit::PanelArt> art,
               panel_io::Senders<HousingAction> senders, engine::ResMut<HousingPending> wait,
               engine::Res<engine::Time> time, panel_io::SfxWriter sfx);

}  // namespace client::housing_ui
