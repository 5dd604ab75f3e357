// The mall's systems, shared between its source files; MallPlugin adds them.
#pragma once

#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/panel_io.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/app.hpp"
#include "shared/protocol/session.hpp"

namespace client::mall {

// State for the mall bot, separate from the window's MallView so that nothing the player does in
// the window touches it. It sits in this shared header so that more than one of the mall's source
// files can use the type, and its default value is the starting state: not done, with the timer at
// zero.
struct BotState {
    bool done = false;
    float timer = 0;
};

// Immediate-mode pass: the window and the confirmation.
void draw(engine::ResMut<MallView> view, engine::Res<LocalMallBag> bag, engine::ResMut<TopUp> topup,
          engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
          engine::Res<shared::lang::Lang> lang, engine::OptRes<panel_kit::PanelArt> art,
          engine::OptRes<PanelIcons> icons, engine::OptRes<AuthSession> session,
          engine::OptRes<login::AccountAccess> access,
          engine::Query<const shared::PlayerName, engine::With<player::LocalPlayer>> names, panel_io::SfxWriter sfx,
          panel_io::Senders<shared::mall::MallAction> senders);

}  // namespace client::mall
