// The game stand-in's social answers: chat on every channel (whispers both ways, the
// stand-in's own player answering one), parties and friends (the stand-in's player joins a
// party it is invited to), guilds (founded for 100 gold, invitations, ranks, the bank), and the
// control lines `say` and `invite party|guild ID` (the stand-in's player invites a client).
#include <algorithm>
#include <map>

#include "game_parts.hpp"
#include "shared/protocol/chat.hpp"

namespace standins::game {
namespace {

using shared::chat::ChatLine;
using shared::chat::GuildRank;
using shared::chat::LineKind;

constexpr std::uint32_t kGuildPrice = 100;
constexpr std::size_t kBankSlots = 8;
constexpr std::string_view kCompanionGuild = "Wanderers' Lodge";

struct GuildData {
    std::vector<std::pair<std::string, GuildRank>> members;  // names, in the order they joined
    shared::items::SlotList bank = shared::items::SlotList(kBankSlots);
};

// The guilds by name, and the invitations waiting for an answer, by client id.
struct Social {
    std::map<std::string, GuildData, std::less<>> guilds;
    std::map<std::uint64_t, std::pair<std::string, std::string>> guild_invites;  // inviter, guild
    std::map<std::uint64_t, std::string> party_invites;                         // inviter
};

const std::string* name_of(engine::World& w, engine::Entity e) {
    const shared::PlayerName* name = w.alive(e) ? w.get<shared::PlayerName>(e) : nullptr;
    return name ? &name->name : nullptr;
}

// The entity of a player or of the stand-in's own player by its name; null entity for none.
engine::Entity named(engine::World& w, std::string_view name) {
    for (auto [e, n] : w.query<engine::Entity, const shared::PlayerName>())
        if (n.name == name) return e;
    return {};
}

// The link of a connected player by name; null entity for the stand-in's player or nobody.
engine::Entity link_of(engine::World& w, std::string_view name) {
    engine::Entity e = named(w, name);
    const Player* p = w.alive(e) ? w.get<Player>(e) : nullptr;
    return p ? p->link : engine::Entity();
}

// ---- chat -----------------------------------------------------------------------------------

LineKind line_kind(const shared::chat::Channel& channel) {
    using C = shared::chat::Channel;
    if (std::holds_alternative<C::World>(channel.value)) return LineKind::World;
    if (std::holds_alternative<C::Party>(channel.value)) return LineKind::Party;
    if (std::holds_alternative<C::Guild>(channel.value)) return LineKind::Guild;
    if (std::holds_alternative<C::Whisper>(channel.value)) return LineKind::WhisperTo;
    return LineKind::Say;
}

std::string guild_of(engine::World& w, std::string_view name) {
    for (const auto& [guild, data] : w.resource<Social>().guilds)
        if (std::ranges::any_of(data.members, [&](const auto& m) { return m.first == name; })) return guild;
    return {};
}

// Say and World go to everyone; Party and Guild to the sender's fellows; a whisper to its
// addressee (the stand-in's player whispers back) with the echo to the sender.
void echo_chat(Session& s, const shared::chat::ChatSend& m) {
    const std::string me = name_of(s.world, s.player) ? *name_of(s.world, s.player) : "";
    ChatLine line;
    line.kind = line_kind(m.channel);
    line.from = me;
    line.text = m.text;
    if (s.world.alive(s.player)) line.speaker = net::to_wire(s.player);
    if (const auto* whisper = std::get_if<shared::chat::Channel::Whisper>(&m.channel.value)) {
        ChatLine heard = line;
        heard.kind = LineKind::WhisperFrom;
        line.from = whisper->to;
        s.reply(line);
        if (engine::Entity to = link_of(s.world, whisper->to); s.world.alive(to)) {
            send(s.world, to, heard);
        } else if (whisper->to == kCompanionName) {
            s.reply(ChatLine{LineKind::WhisperFrom, std::string(kCompanionName), "I hear you, " + me, {}, {}, false, false});
        }
    } else if (line.kind == LineKind::Guild) {
        const std::string guild = guild_of(s.world, me);
        if (guild.empty()) return;
        for (const auto& member : s.world.resource<Social>().guilds.at(guild).members)
            if (engine::Entity to = link_of(s.world, member.first); s.world.alive(to)) send(s.world, to, line);
    } else if (line.kind == LineKind::Party) {
        const Player* p = s.player_state();
        if (!p || !p->partied) return;
        s.reply(line);
    } else {
        broadcast(s.world, line);
    }
}

// ---- parties and friends ----------------------------------------------------------------------

shared::chat::PartyMember member(engine::World& w, engine::Entity e, bool leader) {
    const auto* health = w.get<shared::combat::Health>(e);
    const auto* level = w.get<shared::combat::Level>(e);
    return {*name_of(w, e), level ? level->level : 1, health ? health->hp : 0, health ? health->max : 0, leader};
}

// The party of a player and the stand-in's player; `player_leads` says who leads it.
shared::chat::PartyState party_with_companion(engine::World& w, engine::Entity player, bool player_leads) {
    return {{member(w, player, player_leads), member(w, companion(w), !player_leads)}};
}

// An invitation to the stand-in's own player is taken at once; one to another player is passed
// on to that player. An invitation from the stand-in's player is accepted or declined.
void party(Session& s, const shared::chat::PartyCommand& m) {
    using C = shared::chat::PartyCommand;
    Player* p = s.player_state();
    if (!p) return;
    const std::string* me = name_of(s.world, s.player);
    auto& invites = s.world.resource_mut<Social>().party_invites;
    if (const auto* invite = std::get_if<C::Invite>(&m.value)) {
        engine::Entity to = named(s.world, invite->name);
        if (to == companion(s.world) && s.world.alive(to)) {
            p->partied = true;
            s.reply(party_with_companion(s.world, s.player, true));
        } else if (const Player* other = s.world.alive(to) ? s.world.get<Player>(to) : nullptr) {
            send(s.world, other->link, shared::chat::PartyInvite{me ? *me : ""});
        }
        return;
    }
    if (std::holds_alternative<C::Accept>(m.value) || std::holds_alternative<C::Decline>(m.value)) {
        if (!invites.erase(s.client_id)) return;
        if (std::holds_alternative<C::Accept>(m.value) && s.world.alive(companion(s.world))) {
            p->partied = true;
            s.reply(party_with_companion(s.world, s.player, false));
        }
        return;
    }
    const auto* kick = std::get_if<C::Kick>(&m.value);
    if (std::holds_alternative<C::Leave>(m.value) || (kick && kick->name == kCompanionName)) {
        p->partied = false;
        s.reply(shared::chat::PartyState{});
    }
}

shared::chat::FriendList friend_list(engine::World& w, const Player& p) {
    shared::chat::FriendList list;
    for (const std::string& name : p.friends) list.friends.push_back({name, w.alive(named(w, name))});
    return list;
}

void friends(Session& s, const shared::chat::FriendCommand& m) {
    using C = shared::chat::FriendCommand;
    Player* p = s.player_state();
    if (!p) return;
    if (const auto* add = std::get_if<C::Add>(&m.value)) {
        if (std::ranges::find(p->friends, add->name) == p->friends.end()) p->friends.push_back(add->name);
    } else {
        std::erase(p->friends, std::get<C::Remove>(m.value).name);
    }
    s.reply(friend_list(s.world, *p));
}

// ---- guilds -----------------------------------------------------------------------------------

// What one member sees of a guild: its state with their own rank; the empty state without one.
shared::chat::GuildState guild_state(engine::World& w, std::string_view name) {
    shared::chat::GuildState state;
    const std::string guild = guild_of(w, name);
    if (guild.empty()) return state;
    const GuildData& data = w.resource<Social>().guilds.at(guild);
    state.name = guild;
    for (const auto& [member, rank] : data.members) {
        state.members.push_back({member, rank, w.alive(named(w, member))});
        if (member == name) state.rank = rank;
    }
    state.bank = data.bank;
    return state;
}

// Sends each connected member of `guild` their view of it, and `also` (one who just left) the
// empty state.
void tell_guild(engine::World& w, const std::string& guild, std::string_view also = {}) {
    auto& guilds = w.resource<Social>().guilds;
    if (auto it = guilds.find(guild); it != guilds.end())
        for (const auto& member : it->second.members)
            if (engine::Entity to = link_of(w, member.first); w.alive(to)) send(w, to, guild_state(w, member.first));
    if (engine::Entity to = link_of(w, also); !also.empty() && w.alive(to)) send(w, to, shared::chat::GuildState{});
}

GuildRank* rank_in(GuildData& g, std::string_view name) {
    for (auto& [member, rank] : g.members)
        if (member == name) return &rank;
    return nullptr;
}

void guild(Session& s, const shared::chat::GuildCommand& m) {
    using C = shared::chat::GuildCommand;
    Player* p = s.player_state();
    const std::string* me_ptr = name_of(s.world, s.player);
    if (!p || !me_ptr) return;
    const std::string me = *me_ptr;
    Social& social = s.world.resource_mut<Social>();
    const std::string mine = guild_of(s.world, me);

    if (const auto* create = std::get_if<C::Create>(&m.value)) {
        // The server judges the name: 3 to 20 characters (code points), not taken.
        const auto length = std::ranges::count_if(create->name, [](char c) { return (c & 0xC0) != 0x80; });
        if (!mine.empty() || length < 3 || length > 20 || social.guilds.contains(create->name) ||
            p->inventory.gold < kGuildPrice)
            return;
        p->inventory.gold -= kGuildPrice;
        social.guilds[create->name].members.emplace_back(me, GuildRank::Leader);
        s.reply(shared::items::InventorySnapshot{p->inventory});
        tell_guild(s.world, create->name);
        return;
    }
    if (std::holds_alternative<C::Accept>(m.value) || std::holds_alternative<C::Decline>(m.value)) {
        auto invite = social.guild_invites.find(s.client_id);
        if (invite == social.guild_invites.end()) return;
        const std::string joining = invite->second.second;
        social.guild_invites.erase(invite);
        if (std::holds_alternative<C::Decline>(m.value) || !mine.empty()) return;
        // The stand-in's player founds its lodge when a first player takes up its invitation.
        if (joining == kCompanionGuild && !social.guilds.contains(joining) && guild_of(s.world, kCompanionName).empty())
            social.guilds[joining].members.emplace_back(kCompanionName, GuildRank::Leader);
        if (!social.guilds.contains(joining)) return;
        social.guilds[joining].members.emplace_back(me, GuildRank::Member);
        tell_guild(s.world, joining);
        return;
    }
    if (mine.empty()) return;
    GuildData& g = social.guilds.at(mine);
    const GuildRank my_rank = *rank_in(g, me);
    const bool manager = my_rank != GuildRank::Member;
    auto above = [&](const std::string& name) {
        GuildRank* theirs = rank_in(g, name);
        return theirs && static_cast<int>(my_rank) < static_cast<int>(*theirs) ? theirs : nullptr;
    };
    if (const auto* invite = std::get_if<C::Invite>(&m.value)) {
        if (!manager || !guild_of(s.world, invite->name).empty()) return;
        if (invite->name == kCompanionName && s.world.alive(companion(s.world))) {
            g.members.emplace_back(invite->name, GuildRank::Member);  // the stand-in's player says yes at once
        } else if (engine::Entity to = link_of(s.world, invite->name); s.world.alive(to)) {
            if (const net::ClientOf* of = s.world.get<net::ClientOf>(to)) social.guild_invites[of->client_id] = {me, mine};
            send(s.world, to, shared::chat::GuildInvite{me, mine});
            return;
        } else {
            return;
        }
    } else if (std::holds_alternative<C::Leave>(m.value)) {
        std::erase_if(g.members, [&](const auto& member) { return member.first == me; });
        if (g.members.empty()) {
            social.guilds.erase(mine);
        } else if (my_rank == GuildRank::Leader) {
            g.members.front().second = GuildRank::Leader;  // the longest-standing member leads on
        }
        tell_guild(s.world, mine, me);
        return;
    } else if (const auto* kick = std::get_if<C::Kick>(&m.value)) {
        if (!above(kick->name)) return;
        std::erase_if(g.members, [&](const auto& member) { return member.first == kick->name; });
        tell_guild(s.world, mine, kick->name);
        return;
    } else if (const auto* promote = std::get_if<C::Promote>(&m.value)) {
        GuildRank* theirs = my_rank == GuildRank::Leader ? above(promote->name) : nullptr;
        if (!theirs) return;
        if (*theirs == GuildRank::Officer) {  // handing over the lead
            *theirs = GuildRank::Leader;
            *rank_in(g, me) = GuildRank::Officer;
        } else {
            *theirs = GuildRank::Officer;
        }
    } else if (const auto* demote = std::get_if<C::Demote>(&m.value)) {
        GuildRank* theirs = my_rank == GuildRank::Leader ? above(demote->name) : nullptr;
        if (!theirs || *theirs != GuildRank::Officer) return;
        *theirs = GuildRank::Member;
    } else if (const auto* deposit = std::get_if<C::Deposit>(&m.value)) {
        auto& bag = p->inventory.bag;
        auto free = std::ranges::find_if(g.bank, [](const auto& slot) { return !slot; });
        if (deposit->slot >= bag.size() || !bag[deposit->slot] || free == g.bank.end()) return;
        *free = std::exchange(bag[deposit->slot], std::nullopt);
        s.reply(shared::items::InventorySnapshot{p->inventory});
    } else if (const auto* withdraw = std::get_if<C::Withdraw>(&m.value)) {
        if (!manager || withdraw->slot >= g.bank.size() || !g.bank[withdraw->slot]) return;
        if (!add_to_bag(p->inventory, *g.bank[withdraw->slot], s.world.resource<shared::items::ItemDb>())) return;
        g.bank[withdraw->slot].reset();
        s.reply(shared::items::InventorySnapshot{p->inventory});
    }
    tell_guild(s.world, mine);
}

// ---- control lines -------------------------------------------------------------------------------

// say TEXT: the stand-in's own player says it.
base::Result<std::string> say_line(engine::World& w, const std::vector<std::string>& args) {
    if (args.empty()) return base::error("usage: say TEXT");
    if (!w.alive(companion(w))) return base::error("no companion");
    std::string text;
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    companion_says(w, text);
    return std::string(kCompanionName) + " says " + text;
}

// invite party|guild ID: the stand-in's own player invites that client's player (to its own
// guild, which it founds and leads once the first player accepts).
base::Result<std::string> invite_line(engine::World& w, const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[0] != "party" && args[0] != "guild")) return base::error("usage: invite party|guild ID");
    if (!w.alive(companion(w))) return base::error("no companion");
    auto player = player_named(w, args[1]);
    if (!player) return std::move(player).take_error();
    const Player& p = *w.get<Player>(*player);
    const std::uint64_t id = *number_word(args[1]);
    Social& social = w.resource_mut<Social>();
    if (args[0] == "party") {
        social.party_invites[id] = std::string(kCompanionName);
        send(w, p.link, shared::chat::PartyInvite{std::string(kCompanionName)});
        return std::string(kCompanionName) + " invites client " + args[1] + " to a party";
    }
    const std::string lodge(kCompanionGuild);
    social.guild_invites[id] = {std::string(kCompanionName), lodge};
    send(w, p.link, shared::chat::GuildInvite{std::string(kCompanionName), lodge});
    return std::string(kCompanionName) + " invites client " + args[1] + " to " + lodge;
}

}  // namespace

void greet_friends(engine::World& w, engine::Entity player) {
    const std::string* me = name_of(w, player);
    const Player* mine = w.get<Player>(player);
    if (!me || !mine) return;
    if (!mine->friends.empty()) send(w, mine->link, friend_list(w, *mine));
    for (auto [e, other] : w.query<engine::Entity, const Player>()) {
        if (e == player || std::ranges::find(other.friends, *me) == other.friends.end()) continue;
        ChatLine line;
        line.kind = LineKind::System;
        line.text = "friend.online";
        line.args = {{"name", *me}};
        send(w, other.link, std::move(line));
        send(w, other.link, friend_list(w, other));
    }
}

void add_social(engine::App& app) {
    app.world().init_resource<Social>();
    answer(app, echo_chat);
    answer(app, party);
    answer(app, friends);
    answer(app, guild);
    control_line(app, "say", say_line);
    control_line(app, "invite", invite_line);
}

}  // namespace standins::game
