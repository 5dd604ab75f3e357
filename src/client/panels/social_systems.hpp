// The social module's systems and what they share, for its own sources and its plugin.
#pragma once

#include <vector>

#include "client/actors/overhead.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/panel_io.hpp"
#include "client/common/sfx.hpp"
#include "client/login/touch.hpp"
#include "client/panels/social_ui.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"
#include "shared/items.hpp"
#include "shared/movement.hpp"

namespace client::social_ui {

using panel_io::Receivers;
using panel_io::SfxWriter;

// How full a party member's health bar is, 0..1; empty without a positive maximum.
float health_share(float hp, float max_hp);

// Update
void receive(Receivers<shared::chat::ChatLine> lines, Receivers<shared::chat::PartyInvite> party_invites,
             Receivers<shared::chat::PartyState> parties, Receivers<shared::chat::FriendList> friend_lists,
             Receivers<shared::chat::GuildInvite> guild_invites, Receivers<shared::chat::GuildState> guilds,
             engine::ResMut<Chat> chat, engine::ResMut<Social> social, engine::Res<engine::Time> time,
             engine::Res<shared::lang::Lang> lang, SfxWriter sfx, engine::Commands commands);
void open_keys(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<touch::TouchPointer> touch,
               engine::OptRes<engine::InterfaceFocus> focus, engine::ResMut<Chat> chat, engine::ResMut<Social> social,
               SfxWriter sfx);
void gm_say(SenderQuery<shared::chat::GmCommand> gm,
            engine::Query<engine::Entity, engine::Added<net::MessageSender<shared::chat::GmCommand>>> added);

// PostUpdate, Overlays
void place_bubbles(engine::Query<engine::Entity, Bubble, engine::ui::Node, engine::ui::Visibility,
                                 engine::Opt<const engine::ui::ComputedNode>>
                       bubbles,
                   engine::Query<const shared::Position> speakers, engine::Res<engine::Time> time,
                   overhead::Cameras cameras, overhead::Canvases canvases, overhead::Windows windows,
                   engine::OptRes<engine::ui::UiScale> ui_scale, engine::Commands commands);

// GUI pass: one sender bundle's queries, as each draw system takes them.
#define DM_SOCIAL_SENDER_PARAMS                                                                            \
    SenderQuery<shared::chat::ChatSend> chat_sender, SenderQuery<shared::chat::PartyCommand> party_sender,   \
        SenderQuery<shared::chat::FriendCommand> friend_sender,                                              \
        SenderQuery<shared::chat::GuildCommand> guild_sender, SenderQuery<shared::pvp::SetPvp> pvp_sender, \
        SenderQuery<shared::chat::GmCommand> gm_sender
#define DM_SOCIAL_SENDERS Senders{chat_sender, party_sender, friend_sender, guild_sender, pvp_sender, gm_sender}

void draw_chat(engine::ResMut<Chat> chat, engine::ResMut<Social> social, engine::Res<engine::Time> time,
               engine::Res<shared::lang::Lang> lang,
               engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players, DM_SOCIAL_SENDER_PARAMS);
// Characters in sight by name, with their level and health as replicated now.
using NamedCharacters = engine::Query<const shared::PlayerName, engine::Opt<const shared::combat::Level>,
                                      engine::Opt<const shared::combat::Health>>;
// The party as its box shows it: a member in sight with the level and health their character
// has now (the server's party state tells them only when the party changes), one out of sight
// as that state last said.
[[nodiscard]] std::vector<shared::chat::PartyMember> party_as_shown(const Social& social, NamedCharacters& characters);
void draw_party(engine::Res<Social> social, engine::Res<shared::lang::Lang> lang, NamedCharacters characters,
                SenderQuery<shared::chat::PartyCommand> party_sender);
void draw_invites(engine::ResMut<Social> social, engine::Res<shared::lang::Lang> lang,
                  engine::OptRes<panel_kit::PanelArt> art, SenderQuery<shared::chat::PartyCommand> party_sender,
                  SenderQuery<shared::chat::GuildCommand> guild_sender);
void draw_friends(engine::ResMut<Social> social, engine::ResMut<Chat> chat, engine::Res<shared::lang::Lang> lang,
                  engine::OptRes<panel_kit::PanelArt> art, DM_SOCIAL_SENDER_PARAMS);
void draw_guild(engine::ResMut<Social> social, engine::OptRes<inventory::LocalInventory> inventory,
                engine::Res<shared::items::ItemDb> items, engine::Res<shared::lang::Lang> lang,
                engine::OptRes<panel_kit::PanelArt> art, SenderQuery<shared::chat::GuildCommand> guild_sender);

}  // namespace client::social_ui
