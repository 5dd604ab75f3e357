// The game stand-in's social answers: chat, parties and friends (the stand-in's own player
// joins a party it is invited to), and the control line `say`.
#include <algorithm>

#include "game_parts.hpp"
#include "shared/protocol/chat.hpp"

namespace standins::game {
namespace {

using shared::chat::ChatLine;
using shared::chat::LineKind;

LineKind line_kind(const shared::chat::Channel& channel) {
    using C = shared::chat::Channel;
    if (std::holds_alternative<C::World>(channel.value)) return LineKind::World;
    if (std::holds_alternative<C::Party>(channel.value)) return LineKind::Party;
    if (std::holds_alternative<C::Guild>(channel.value)) return LineKind::Guild;
    if (std::holds_alternative<C::Whisper>(channel.value)) return LineKind::WhisperTo;
    return LineKind::Say;
}

// The line back to everyone (a whisper's echo to its sender only), then a System line with an
// argument, as the server's own answers come.
void echo_chat(Session& s, const shared::chat::ChatSend& m) {
    const shared::PlayerName* name = s.world.alive(s.player) ? s.world.get<shared::PlayerName>(s.player) : nullptr;
    ChatLine line;
    line.kind = line_kind(m.channel);
    line.from = name ? name->name : "";
    line.text = m.text;
    if (s.world.alive(s.player)) line.speaker = net::to_wire(s.player);
    if (const auto* whisper = std::get_if<shared::chat::Channel::Whisper>(&m.channel.value)) {
        line.from = whisper->to;
        s.reply(line);
    } else {
        broadcast(s.world, line);
    }
    ChatLine system;
    system.kind = LineKind::System;
    system.text = "friend.online";
    system.args = {{"name", name ? name->name : ""}};
    s.reply(std::move(system));
}

const std::string* name_of(engine::World& w, engine::Entity e) {
    const shared::PlayerName* name = w.alive(e) ? w.get<shared::PlayerName>(e) : nullptr;
    return name ? &name->name : nullptr;
}

// The entity of a player or of the stand-in's own player by its name; null entity for none.
engine::Entity named(engine::World& w, const std::string& name) {
    for (auto [e, n] : w.query<engine::Entity, const shared::PlayerName>())
        if (n.name == name) return e;
    return {};
}

shared::chat::PartyMember member(engine::World& w, engine::Entity e, bool leader) {
    const auto* health = w.get<shared::combat::Health>(e);
    const auto* level = w.get<shared::combat::Level>(e);
    return {*name_of(w, e), level ? level->level : 1, health ? health->hp : 0, health ? health->max : 0, leader};
}

// An invitation to the stand-in's own player is taken at once; one to another player is passed
// on to that player.
void party(Session& s, const shared::chat::PartyCommand& m) {
    using C = shared::chat::PartyCommand;
    Player* p = s.player_state();
    if (!p) return;
    const std::string* me = name_of(s.world, s.player);
    if (const auto* invite = std::get_if<C::Invite>(&m.value)) {
        engine::Entity to = named(s.world, invite->name);
        if (to == companion(s.world) && s.world.alive(to)) {
            p->partied = true;
            s.reply(shared::chat::PartyState{{member(s.world, s.player, true), member(s.world, to, false)}});
        } else if (const Player* other = s.world.alive(to) ? s.world.get<Player>(to) : nullptr) {
            send(s.world, other->link, shared::chat::PartyInvite{me ? *me : ""});
        }
        return;
    }
    const auto* kick = std::get_if<C::Kick>(&m.value);
    if (std::holds_alternative<C::Leave>(m.value) || (kick && kick->name == kCompanionName)) {
        p->partied = false;
        s.reply(shared::chat::PartyState{});
    }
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
    shared::chat::FriendList list;
    for (const std::string& name : p->friends) list.friends.push_back({name, s.world.alive(named(s.world, name))});
    s.reply(std::move(list));
}

// say TEXT: the stand-in's own player says it.
base::Result<std::string> say_line(engine::World& w, const std::vector<std::string>& args) {
    if (args.empty()) return base::error("usage: say TEXT");
    if (!w.alive(companion(w))) return base::error("no companion");
    std::string text;
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    companion_says(w, text);
    return std::string(kCompanionName) + " says " + text;
}

}  // namespace

void add_social(engine::App& app) {
    answer(app, echo_chat);
    answer(app, party);
    answer(app, friends);
    control_line(app, "say", say_line);
}

}  // namespace standins::game
