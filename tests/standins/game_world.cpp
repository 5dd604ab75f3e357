// The game stand-in's world: the hello, a player per connection, spawned at the world's spawn
// point and moved by its client's inputs with the shared movement step at every tick; the
// world time; the counters it keeps; and the control lines.
//
// Sections: players; ticks; counters and world time; control lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "game_parts.hpp"
#include "game_token.hpp"
#include "net/prediction.hpp"
#include "shared/env.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/items.hpp"

namespace standins::game {
namespace {

using engine::Entity;
using engine::World;
using shared::Position;
using shared::Vec2;

constexpr std::size_t kGuessesKept = 128;  // ticks; older guesses can no longer be corrected

// ---- players --------------------------------------------------------------------------------

// Welcome on the protocol it speaks, else the number it speaks.
void answer_hello(Session& s, const shared::ClientHello& hello) {
    shared::ServerWelcome w;
    if (hello.protocol == s.state.protocol)
        w.value = shared::ServerWelcome::Welcome{s.state.welcome};
    else
        w.value = shared::ServerWelcome::UpdateRequired{s.state.protocol};
    s.reply(std::move(w));
}


// Does nothing when the client already has a player. The name comes from the token's user data
// through character_of, or else from a running number that counts named players too, so an unnamed
// third arrival is "Player 3".
void spawn_player(World& w, Entity link, std::uint64_t client_id) {
    GameState& state = w.resource_mut<GameState>();
    if (state.players.contains(client_id)) return;
    const Vec2 at = w.resource<shared::world::WorldMap>().spawn;
    shared::items::Inventory inventory = starting_inventory(w.resource<shared::items::ItemDb>());
    const std::uint64_t n = ++state.players_made;
    const auto* data = w.get<net::ClientUserData>(link);
    std::string name = data ? character_of(data->bytes) : std::string();
    if (name.empty()) name = "Player " + std::to_string(n);
    Entity player = w.spawn(net::Replicate{client_id, true}, shared::PlayerId{{shared::PeerId::Netcode{client_id}}},
                            shared::PlayerName{std::move(name)}, Position{at.x, at.y},
                            shared::Facing::Down, shared::combat::Health{kPlayerHealth}, shared::combat::Level{1, 0},
                            shared::stats::StatSheet{}, Player{client_id, link, std::move(inventory), {}, {}, false, std::nullopt, std::nullopt, {}});
    w.resource_mut<GameState>().players[client_id] = player;
    take_up_character(w, player);
    greet_friends(w, player);
}

// Queued as a command because the work needs the whole World, to spawn and to send. The link's
// ClientOf is looked up when the command runs, and without one nothing happens.
void on_connected(engine::Trigger<engine::OnAdd<net::Connected>> t, engine::Commands commands) {
    commands.queue([link = t.target()](World& w) {
        const net::ClientOf* of = w.get<net::ClientOf>(link);
        if (!of) return;
        ++w.resource_mut<GameState>().connections;
        spawn_player(w, link, of->client_id);
        send(w, link, shared::WorldTime{world_clock(w.resource<GameState>())});
    });
}

// A link that ended takes its player with it.
void on_disconnected(engine::Trigger<engine::OnAdd<net::Disconnected>> t, engine::Commands commands) {
    commands.queue([link = t.target()](World& w) {
        const net::ClientOf* of = w.get<net::ClientOf>(link);
        if (!of) return;
        GameState& state = w.resource_mut<GameState>();
        // The resend baseline goes with the client, so a later connection under the same id starts
        // counting from zero.
        state.resends_seen.erase(of->client_id);
        if (auto it = state.players.find(of->client_id); it != state.players.end()) {
            Entity player = it->second;
            state.players.erase(it);
            if (w.get<Player>(player) && w.get<Player>(player)->link == link) {
                // The character is put away while the player still exists, since the despawn takes
                // its components with it.
                put_character_away(w, player);
                w.despawn(player);
            }
        }
        if (!w.resource<net::ServerHost>().links.contains(of->client_id)) w.despawn(link);
    });
}

// ---- ticks ----------------------------------------------------------------------------------

void move_players(engine::Query<Position, shared::Facing, const net::ActionState<shared::MoveInput>, Player,
                                engine::Opt<const net::InputHistory<shared::MoveInput>>>
                      players,
                  engine::Res<shared::world::CollisionMap> map, engine::Res<net::SimTick> tick) {
    for (auto [pos, facing, input, player, history] : players) {
        const shared::MoveInput in = input.value;
        // A tick with no recorded input is played with the current ActionState value, and that
        // value is noted as a guess for check_guesses to compare later. The player still moves at
        // once, so a late input does not hold up the tick.
        if (history && !history->at(tick->value)) {
            auto& guessed = player->guessed;
            guessed.emplace_back(tick->value, in);
            while (guessed.size() > kGuessesKept) guessed.pop_front();
        }
        walk_step(pos, facing, in.x, in.y, *map);
    }
}

// ---- counters and world time ----------------------------------------------------------------

// A guessed tick whose real input has arrived and differs: the client predicted otherwise.
void check_guesses(engine::Query<Player, const net::InputHistory<shared::MoveInput>> players, engine::ResMut<GameState> state) {
    // A guess stays queued until the history has the real input for its tick. It is then dropped
    // whether right or wrong, so a wrong guess counts once: guess right at tick 40, receive left,
    // and rollbacks rises by 1.
    for (auto [player, history] : players) {
        if (player.read().guessed.empty()) continue;
        auto& guessed = player->guessed;
        const net::InputHistory<shared::MoveInput>& inputs = history;
        std::erase_if(guessed, [&](const std::pair<std::uint32_t, shared::MoveInput>& g) {
            auto real = inputs.at(g.first);
            if (!real) return false;
            if (!(*real == g.second)) ++state->rollbacks;
            return true;
        });
    }
}

// The connection reports a running total, so the increase since the last look is added: 5 then 8
// adds 3. A total lower than the last adds nothing and becomes the new baseline. A client seen for
// the first time starts from 0, because operator[] makes the entry.
void count_resends(World& w) {
    GameState& state = w.resource_mut<GameState>();
    for (auto [of, link] : w.query<const net::ClientOf, const net::Link>()) {
        if (!link.connection) continue;
        std::uint64_t now = link.connection->stats().resends;
        std::uint64_t& seen = state.resends_seen[of.client_id];
        if (now > seen) state.resends += now - seen;
        seen = now;
    }
}

void send_world_time(World& w) {
    GameState& state = w.resource_mut<GameState>();
    const engine::Duration now = w.resource<engine::Time>().elapsed;
    if (now < state.next_world_time) return;
    // The next send is set from the current time, not from the time that was due, so a long frame
    // is followed by one message and not a burst.
    state.next_world_time = now + state.world_time_every;
    broadcast(w, shared::WorldTime{world_clock(state)});
}

// ---- control lines --------------------------------------------------------------------------

shared::chat::ChatLine notice(std::string key, std::vector<std::pair<std::string, std::string>> args = {}) {
    shared::chat::ChatLine line;
    line.kind = shared::chat::LineKind::System;
    line.text = std::move(key);
    line.args = std::move(args);
    return line;
}

// The links an optional client id names: that one, or all of them.
base::Result<std::vector<Entity>> links_named(World& w, const std::vector<std::string>& args) {
    if (args.empty()) return connected_links(w);
    auto id = number_word(args[0]);
    if (!id) return base::error("not a client id: " + args[0]);
    const auto& links = w.resource<net::ServerHost>().links;
    auto it = links.find(*id);
    if (it == links.end() || !w.get<net::Connected>(it->second)) return base::error("no client " + args[0]);
    return std::vector<Entity>{it->second};
}

}  // namespace

std::vector<Entity> connected_links(World& w) {
    // Collected into a list of its own, so callers can end links or change the world while they
    // loop over it.
    std::vector<Entity> out;
    for (Entity e : w.query<Entity, engine::With<net::ClientOf>, engine::With<net::Connected>>()) out.push_back(e);
    return out;
}

// Takes decimal digits and nothing else: "12" passes, while an empty text, "-1", "+1", " 12",
// "12a" and a number above 64 bits give none. from_chars stops at the first other character, so
// the end is compared as well.
std::optional<std::uint64_t> number_word(std::string_view text) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// strtof accepts text that is refused here: it reads "inf" and "nan", turns an overflow into
// infinity and stops quietly within "3x". The empty text needs its own test because there the end
// already points at the terminator.
std::optional<float> real_word(const std::string& text) {
    char* end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

base::Result<Entity> player_named(World& w, const std::string& word) {
    auto id = number_word(word);
    if (!id) return base::error("not a client id: " + word);
    Entity player = player_of(w, *id);
    // player_of gives the empty entity for an unknown id, and an entity in the map may be dead, so
    // one check covers both.
    if (!w.alive(player)) return base::error("no player for client " + word);
    return player;
}

Entity player_of(World& w, std::uint64_t client_id) {
    const auto& players = w.resource<GameState>().players;
    auto it = players.find(client_id);
    return it == players.end() ? Entity() : it->second;
}

double world_clock(const GameState& state) { return shared::unix_time() + state.clock_offset; }

// Turns a clock in seconds into an hour of the day. A clock of 0 reads 0.35 * 24 = 8.4. fmod keeps
// the sign of its argument, so a negative remainder has a day added: -0.25 becomes 0.75, which is
// 18.
float day_hour(double clock) {
    const double day = std::fmod(clock / kDaySecs + 0.35, 1.0);
    return static_cast<float>((day < 0 ? day + 1 : day) * 24.0);
}

// The step is made on copies, so the components are written only when it changed them; a player
// who stays put causes no write.
void walk_step(engine::Mut<Position>& pos, engine::Mut<shared::Facing>& facing, std::int8_t x, std::int8_t y,
               const shared::world::CollisionMap& map) {
    Position p = pos.read();
    shared::Facing f = facing.read();
    shared::apply_move(p, f, x, y, map);
    pos.set_if_neq(p);
    facing.set_if_neq(f);
}

Player* Session::player_state() {
    if (!world.alive(player)) return nullptr;
    auto p = world.get_mut<Player>(player);
    return p ? &*p : nullptr;
}

// try_emplace keeps the first handler when a verb is registered twice. world_command tries its own
// verbs before this table, so a "kick" or "clock" registered here would not be reached.
void control_line(engine::App& app, std::string verb, ControlLine line) {
    app.world().init_resource<ControlLines>();
    app.world().resource_mut<ControlLines>().by_verb.try_emplace(std::move(verb), std::move(line));
}

void add_world(engine::App& app, const GameOptions&) {
    answer(app, answer_hello);
    app.add_observer(on_connected);
    app.add_observer(on_disconnected);
    app.add_systems(engine::Schedule::FixedUpdate, move_players);
    app.add_systems(engine::Schedule::Update, engine::systems(check_guesses, send_world_time));
    app.add_systems(engine::Schedule::Last, count_resends);
}

base::Result<std::string> world_command(World& w, std::string_view verb, const std::vector<std::string>& args) {
    if (verb == "restart") {
        if (args.size() != 1 || !number_word(args[0])) return base::error("usage: restart SECS");
        broadcast(w, notice("server.restart", {{"secs", args[0]}}));
        return std::string("restart notice sent");
    }
    if (verb == "kick" || verb == "close") {
        auto links = links_named(w, args);
        if (!links) return base::error(links.error());
        for (Entity link : *links) {
            // kick sends the notice and leaves the link open; close ends the link and sends no
            // chat notice.
            if (verb == "kick")
                send(w, link, notice("server.kicked"));
            else
                net::end_link(w, link, {net::DisconnectReason::Kind::UserRequested, "closed by the stand-in"});
        }
        return std::string(verb == "kick" ? "kick notice sent to " : "closed ") + std::to_string(links->size());
    }
    if (verb == "desync") {
        // An odd count of words means that the first is a client id and the rest the shift: "7 4
        // 0" moves client 7 by 4 and 0, "4 0" moves everyone, and "7" moves client 7 by the
        // default 16 and 0. Four words leave a shift of four and are refused.
        std::vector<std::string> id(args.begin(), args.begin() + (args.size() % 2 == 1 ? 1 : 0));
        std::vector<std::string> shift(args.begin() + static_cast<std::ptrdiff_t>(id.size()), args.end());
        float dx = 16.0f, dy = 0.0f;
        if (shift.size() == 2) {
            auto x = real_word(shift[0]), y = real_word(shift[1]);
            if (!x || !y) return base::error("usage: desync [ID] [DX DY]");
            dx = *x;
            dy = *y;
        } else if (!shift.empty()) {
            return base::error("usage: desync [ID] [DX DY]");
        }
        auto links = links_named(w, id);
        if (!links) return base::error(links.error());
        std::size_t shifted = 0;
        for (Entity link : *links) {
            GameState& state = w.resource_mut<GameState>();
            auto it = state.players.find(w.get<net::ClientOf>(link)->client_id);
            if (it == state.players.end()) continue;
            auto pos = w.get_mut<Position>(it->second);
            pos->x += dx;
            pos->y += dy;
            ++state.rollbacks;
            ++shifted;
        }
        return "shifted " + std::to_string(shifted);
    }
    if (verb == "clock") {
        auto hour = args.size() == 1 ? real_word(args[0]) : std::nullopt;
        if (!hour || *hour < 0 || *hour >= 24) return base::error("usage: clock HOUR (0 to 24)");
        GameState& state = w.resource_mut<GameState>();
        const double now = world_clock(state);
        // The shift stays within the current day and may go backwards: at hour 20, "clock 6" gives
        // -14 / 24 of a day. It is added to the offset already there, so repeated commands build
        // on one another.
        double shift = (*hour - day_hour(now)) / 24.0 * kDaySecs;
        state.clock_offset += shift;
        broadcast(w, shared::WorldTime{world_clock(state)});
        return "clock " + args[0];
    }
    // The table exists once control_line has been called; without it, an unhandled verb is simply
    // unknown.
    if (const auto* lines = w.get_resource<ControlLines>()) {
        if (auto it = lines->by_verb.find(verb); it != lines->by_verb.end()) return it->second(w, args);
    }
    return base::error("unknown command: " + std::string(verb));
}

}  // namespace standins::game
