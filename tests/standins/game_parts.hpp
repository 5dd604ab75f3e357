// The game stand-in's pieces, shared by its source files: its resource and server-side
// components, the shape of a scripted answer, and the conditions on what it sends.
//
// A scripted answer is one function of a Session and the message, added with answer<M>():
//
//   void echo_chat(Session& s, const shared::chat::ChatSend& m) { s.reply(shared::chat::ChatLine{...}); }
//   answer(app, echo_chat);
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "game_server.hpp"
#include "net/conditioner.hpp"
#include "net/layer.hpp"
#include "net/netcode.hpp"
#include "net/transport.hpp"
#include "shared/items_rules.hpp"
#include "shared/path.hpp"
#include "shared/protocol/session.hpp"

namespace standins::game {

// ---- world state ----------------------------------------------------------------------------

// The server's side of a connected player; not replicated.
struct Player {
    std::uint64_t client_id = 0;
    engine::Entity link;
    shared::items::Inventory inventory;
    // Ticks run on a guessed input (none had arrived), with the input used, oldest first.
    std::deque<std::pair<std::uint32_t, shared::MoveInput>> guessed;
};

// A bot walking back and forth between its points.
struct Bot {
    shared::path::Walker walker;
    std::vector<shared::Vec2> points;
    std::size_t next = 0;
};

struct GameState {
    std::uint32_t protocol = 37;
    std::string welcome;
    engine::Duration world_time_every{};
    engine::Duration next_world_time{};
    net::Random rolls{1};
    std::unordered_map<std::uint64_t, engine::Entity> players;  // by client id
    std::uint64_t players_made = 0;
    std::uint64_t connections = 0, rollbacks = 0, resends = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> resends_seen;  // per live link, by client id
};

// ---- sending --------------------------------------------------------------------------------

// Queues `m` on the control channel of one link; nothing when the link does not send M.
template <class M>
void send(engine::World& w, engine::Entity link, M m) {
    if (auto s = w.get_mut<net::MessageSender<M>>(link)) s->template send<shared::ControlChannel>(std::move(m));
}

// Every connected link.
std::vector<engine::Entity> connected_links(engine::World& w);

template <class M>
void broadcast(engine::World& w, const M& m) {
    for (engine::Entity link : connected_links(w)) send(w, link, m);
}

// ---- scripted answers -----------------------------------------------------------------------

// One message's context: who sent it and their player (null entity before the player exists).
struct Session {
    engine::World& world;
    GameState& state;
    engine::Entity link;
    std::uint64_t client_id = 0;
    engine::Entity player;

    template <class M>
    void reply(M m) {
        send(world, link, std::move(m));
    }
    // The sender's server-side state; null without a player.
    Player* player_state();
};

template <class M>
using Handler = void (*)(Session&, const M&);

// Runs `handler` in Update for every M that arrived this frame, in arrival order per link.
template <class M>
void answer(engine::App& app, Handler<M> handler) {
    app.add_systems(engine::Schedule::Update, [handler](engine::World& w) {
        std::vector<std::pair<engine::Entity, std::vector<M>>> arrived;
        for (auto [e, r] : w.query<engine::Entity, net::MessageReceiver<M>, engine::With<net::Connected>>())
            if (!r.read().received.empty()) arrived.emplace_back(e, r->take());
        for (auto& [link, messages] : arrived) {
            const net::ClientOf* of = w.get<net::ClientOf>(link);
            if (!of) continue;
            GameState& state = w.resource_mut<GameState>();
            auto player = state.players.find(of->client_id);
            Session session{w, state, link, of->client_id, player == state.players.end() ? engine::Entity() : player->second};
            for (const M& m : messages) handler(session, m);
        }
    });
}

// The scripted answers: hello, chat, inventory sort, enhancement, pick-up.
void add_answers(engine::App& app);

// Players, the bot, the ground item and the monster; movement; world time; the counters kept
// in GameState.
void add_world(engine::App& app, const GameOptions& options);

// The control lines of game_server.hpp that act on the world (notices, close, desync).
base::Result<std::string> world_command(engine::World& w, std::string_view verb, const std::vector<std::string>& args);

// ---- conditions on what is sent -------------------------------------------------------------

struct SendConditions {
    net::LinkConditions link;
    double duplicate = 0;  // fraction of payloads sent twice
    bool any() const { return link.latency.count() > 0 || link.jitter.count() > 0 || link.loss > 0 || duplicate > 0; }
};

// Wraps the server's transport: conditions on outgoing payloads, per client, and silence (no
// packet in or out, keep-alives included).
class ConditionedTransport : public net::ServerTransport {
public:
    explicit ConditionedTransport(std::shared_ptr<net::ServerTransport> inner) : inner_(std::move(inner)) {}
    void set_conditions(const SendConditions& c);
    const SendConditions& conditions() const { return conditions_; }
    void set_silent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }

    void update(double now_seconds) override;
    std::vector<Event> take_events() override { return inner_->take_events(); }
    void send(std::uint64_t client_id, net::ByteSpan payload) override;
    std::optional<net::Bytes> receive(std::uint64_t client_id) override { return inner_->receive(client_id); }
    void disconnect(std::uint64_t client_id) override;

private:
    void flush_due();
    std::shared_ptr<net::ServerTransport> inner_;
    SendConditions conditions_;
    bool silent_ = false;
    net::Instant now_{};
    std::map<std::uint64_t, net::Conditioner> lanes_;
    net::Random duplicates_{0xD0B1E};
    std::uint64_t lane_seed_ = 1;
};

}  // namespace standins::game
