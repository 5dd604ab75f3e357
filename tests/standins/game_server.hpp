// Stand-in for the game server on loopback UDP: the server half of the networking layer with the
// game's protocol, the sample installation's data through the client's own loaders, players that
// walk by the shared movement step, a scene spawned from the world's data (its own player,
// monsters, ground items, townsfolk, workers, shops, plots, the world clock), scripted answers
// per area of the game, and fault controls for tests. Test infrastructure, not a game server.
//
// Everything runs on the caller's thread: update() is one frame (receive, fixed ticks, answers,
// send). Controls go through command(), one text line at a time, the same lines the program
// reads from its standard input:
//
//   restart SECS            notice "server.restart" {secs} to everyone (a System chat line)
//   kick [ID]               notice "server.kicked" to one client (all without ID)
//   close [ID]              end a connection from this side ("closed by peer" for the client)
//   deny on|off             refuse new connections
//   silent on|off           send and hear nothing, so clients time out
//   loss F | duplicate F    on what is sent: fraction lost, fraction sent twice
//   latency MS | jitter MS  on what is sent: added delay, +- spread (which reorders)
//   desync [ID] [DX DY]     shift a player's authoritative position (default 16 0)
//   counters                the counters, one "name value" per line ("received KIND N" per
//                           message kind, "asked KIND N" per shop action and trade edit)
//   token ID                a Base64 connect token for that client id
//   clock HOUR              set the world clock to that hour of the day (townsfolk follow it)
//   spawn mob KIND [LEVEL] [X Y]   a monster (KIND as the data names it: Slime ... CaveSpider)
//   spawn item KEY [COUNT] [X Y]   a ground item; both beside the spawn point without X Y
//   give ID ITEM [COUNT [LEVEL]]   into a client's bag, with the notice and a new inventory
//   hurt ID|KIND|companion AMOUNT  damage a player, the first monster of a kind, or the
//                           stand-in's own player, as everyone sees it
//   say TEXT                the stand-in's own player says TEXT
//   trade decline on|off    the stand-in's own player declines trade requests, or invites back
//   trade close ID REASON   end a client's trade with a reason (completed, cancelled, declined,
//                           too_far, bag_full, busy, mall_guest, mall_failed)
//   invite party|guild ID   the stand-in's own player invites a client's player to its party or
//                           to its guild ("Wanderers' Lodge")
//   stop                    ask the program to end
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "game_token.hpp"

namespace standins {

struct GameOptions {
    // Where it listens and what its tokens carry; port 0 lets the system pick (see address()).
    GameServerTarget target;
    std::uint32_t protocol = 37;  // the number it speaks in its welcome
    std::string welcome = "Welcome to Dunmarsh";
    std::chrono::milliseconds world_time_every{1000};
    std::uint64_t seed = 1;          // enhancement rolls
    bool swap_registration = false;  // exchange two messages' numbers: a protocol mismatch
    int max_clients = 64;
    // Tests: every frame lasts exactly this long instead of following the real clock.
    std::optional<std::chrono::nanoseconds> manual_step;
    // The stand-in's own player, a slime beside the spawn point, the ground items there; the
    // rest of the scene from the world's data (monsters at their spawns, townsfolk, workers,
    // shops, plots).
    bool bot = true, monster = true, ground_item = true, scene = true;
};

struct GameCounters {
    std::uint64_t connections = 0;    // connections made since start
    std::uint64_t players = 0;        // players in the world now
    std::uint64_t resends = 0;        // reliable messages sent again
    std::uint64_t rollbacks = 0;      // predictions a client must correct: desync shifts, and
                                      // ticks run on a guessed input that then arrived different
    std::uint64_t decode_errors = 0;  // received bytes that did not decode
    std::vector<std::pair<std::string, std::uint64_t>> received, sent;  // by message kind, non-zero
    // Received requests by kind where one message carries several: "ShopAction.Buy" (Buy, Sell,
    // Repair) and "TradeEdit.Ready" (Ready, Add, Remove, Gold, Accept, Cancel); non-zero.
    std::vector<std::pair<std::string, std::uint64_t>> asked;
    std::string text() const;         // "name value" lines
};

class GameServer {
public:
    explicit GameServer(GameOptions options = {});
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Loads the game data, binds the socket. Fails with the loader's text, on an address that is
    // not loopback, or when the socket cannot be bound.
    [[nodiscard]] base::Status start();
    // One frame. Needs start().
    void update();

    net::Address address() const;  // the bound address tokens must name
    engine::App& app();            // tests look into the world
    GameCounters counters();

    // One control line (see the list above); the answer text, or an error naming what was wrong.
    [[nodiscard]] base::Result<std::string> command(std::string_view line);
    bool stop_requested() const;
    // A Base64 connect token for `client_id` to this server; its player is named `character`,
    // or "Player N" without one.
    [[nodiscard]] base::Result<std::string> token(std::uint64_t client_id, std::string_view character = {}) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace standins
