// The game stand-in's assembly: the app with the layer's server half, the protocol and the game
// data, the netcode server behind the conditioned transport, and the control lines.
#include "game_server.hpp"

#include <cstdlib>
#include <sstream>

#include "game_client.hpp"
#include "game_parts.hpp"
#include "net/netcode_link.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/protocol/game_data.hpp"

namespace standins {

using game::ConditionedTransport;
using game::GameState;

// State behind the public class, filled in two steps: the constructor sets only `options`, and
// start() sets the rest. Until start() succeeds, `netcode` and `transport` are null, so code that
// uses them must check `started` first.
struct GameServer::Impl {
    GameOptions options;
    engine::App app;
    net::netcode::Server* netcode = nullptr;  // owned by the transport
    std::shared_ptr<ConditionedTransport> transport;
    net::Address address;
    bool started = false;
    // Only a flag: command("stop") sets it and stop_requested() reports it. update() does not look
    // at it, so the caller decides when to leave its loop.
    bool stop = false;
};

namespace {

bool loopback(const net::Address& a) {
    if (a.family == net::Address::Family::ipv4) return a.ip[0] == 127;
    if (a.family == net::Address::Family::ipv6) {
        for (std::size_t i = 0; i < 15; ++i)
            if (a.ip[i] != 0) return false;
        return a.ip[15] == 1;
    }
    return false;
}

// Splits on runs of whitespace, so no word is ever empty and a blank line gives an empty list.
// There is no quoting: "loss   0.1" becomes {"loss", "0.1"}.
std::vector<std::string> words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

base::Result<bool> on_off(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "on") return true;
    if (args.size() == 1 && args[0] == "off") return false;
    return base::error("expected on or off");
}

// A wrong argument count is caught before `end` is read, since it is still null then. The whole
// word must be consumed, so "0.5x" fails at the 'x'. The range test is written as a negation so
// that "nan", which strtod accepts, is refused too.
base::Result<double> fraction(const std::vector<std::string>& args) {
    char* end = nullptr;
    double v = args.size() == 1 ? std::strtod(args[0].c_str(), &end) : -1;
    if (args.size() != 1 || *end != '\0' || !(v >= 0 && v <= 1)) return base::error("expected a fraction from 0 to 1");
    return v;
}

// Same scheme as fraction(). A number too large for long comes back from strtol clamped to the
// largest or smallest long, so the range check refuses it as well.
base::Result<std::chrono::milliseconds> millis(const std::vector<std::string>& args) {
    char* end = nullptr;
    long v = args.size() == 1 ? std::strtol(args[0].c_str(), &end, 10) : -1;
    if (args.size() != 1 || *end != '\0' || v < 0 || v > 60'000) return base::error("expected milliseconds from 0 to 60000");
    return std::chrono::milliseconds(v);
}

}  // namespace

std::string GameCounters::text() const {
    std::string out = "connections " + std::to_string(connections) + "\nplayers " + std::to_string(players) +
                      "\nresends " + std::to_string(resends) + "\nrollbacks " + std::to_string(rollbacks) +
                      "\ndecode_errors " + std::to_string(decode_errors) + "\n";
    for (const auto& [name, n] : received) out += "received " + name + " " + std::to_string(n) + "\n";
    for (const auto& [name, n] : sent) out += "sent " + name + " " + std::to_string(n) + "\n";
    for (const auto& [name, n] : asked) out += "asked " + name + " " + std::to_string(n) + "\n";
    return out;
}

GameServer::GameServer(GameOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
GameServer::~GameServer() = default;

base::Status GameServer::start() {
    Impl& m = *impl_;
    if (m.started) return base::error("already started");
    const GameOptions& o = m.options;
    if (!loopback(o.target.address)) return base::error("the game stand-in listens on loopback only, not " + o.target.address.to_string());
    // Loaded before the socket is opened, so bad data fails without binding a port.
    auto data = shared::protocol::load_game_data();
    if (!data) return base::error(data.error());

    net::netcode::ServerConfig config;
    config.bind = o.target.address;
    config.protocol_id = o.target.protocol_id;
    config.private_key = o.target.private_key;
    config.max_clients = o.max_clients;
    auto server = net::netcode::Server::create(std::move(config), 0.0);
    if (!server) return base::error(server.error());
    // The pointer and the bound address are taken before the server is moved into the transport,
    // as `server` no longer holds it afterwards. `netcode` stays valid only as long as the
    // transport keeps the server alive.
    m.netcode = server->get();
    m.address = (*server)->address();
    m.transport = std::make_shared<ConditionedTransport>(net::make_netcode_server(std::move(*server)));

    engine::App& app = m.app;
    if (o.manual_step) app.world().resource_mut<engine::TimeSource>().manual_step = *o.manual_step;
    app.world().resource_mut<engine::FixedTime>().timestep = kGameTick;  // as the client runs
    app.add_plugins(net::ServerPlugin{});
    shared::register_protocol(app);
    // Must follow register_protocol(), which fills the table. Entries 0 and 1 trade places, so
    // each message takes the other's position.
    if (o.swap_registration) {
        auto& messages = app.world().resource_mut<net::Protocol>().messages;
        std::swap(messages[0], messages[1]);
    }
    shared::insert_game_data(app, std::move(*data));
    GameState state;
    state.protocol = o.protocol;
    state.welcome = o.welcome;
    state.world_time_every = o.world_time_every;
    state.rolls = net::Random(o.seed);
    app.insert_resource(std::move(state));
    // The host gets the same transport that Impl keeps, so conditions set later through command()
    // act on live traffic.
    app.insert_resource(net::ServerHost{m.transport, {}});
    game::add_world(app, o);
    game::add_scene(app, o);
    for (auto add : {game::add_combat, game::add_items, game::add_gathering, game::add_fishing, game::add_crafting,
                     game::add_shops, game::add_trade, game::add_social, game::add_housing, game::add_land,
                     game::add_travel, game::add_mall, game::add_market, game::add_stats, game::add_characters})
        add(app);
    // Set last. Every error return comes before the app is first touched, so a failed start leaves
    // it unbuilt and start() may be called again.
    m.started = true;
    return {};
}

void GameServer::update() {
    if (impl_->started) impl_->app.update();
}

net::Address GameServer::address() const { return impl_->address; }
engine::App& GameServer::app() { return impl_->app; }
bool GameServer::stop_requested() const { return impl_->stop; }

GameCounters GameServer::counters() {
    GameCounters c;
    // Before start() the resources read below have not been inserted, so the answer is all zeros.
    if (!impl_->started) return c;
    engine::World& w = impl_->app.world();
    const GameState& state = w.resource<GameState>();
    c.connections = state.connections;
    c.players = state.players.size();
    c.resends = state.resends;
    c.rollbacks = state.rollbacks;
    c.asked.assign(state.asked.begin(), state.asked.end());
    const auto& stats = w.resource<net::LayerStats>();
    const auto& messages = w.resource<net::Protocol>().messages;
    c.decode_errors = stats.decode_errors;
    // The layer counts by a message's position in the protocol table, and the name comes from the
    // same position. The size checks cover count lists shorter than the table, and zero counts are
    // dropped.
    for (std::size_t n = 0; n < messages.size(); ++n) {
        if (n < stats.received.size() && stats.received[n]) c.received.emplace_back(messages[n].name, stats.received[n]);
        if (n < stats.sent.size() && stats.sent[n]) c.sent.emplace_back(messages[n].name, stats.sent[n]);
    }
    return c;
}

base::Result<std::string> GameServer::token(std::uint64_t client_id, std::string_view character) const {
    GameServerTarget target = impl_->options.target;
    // With port 0 the real port is known only after binding, so once started the bound address
    // replaces the configured one.
    if (impl_->started) target.address = impl_->address;
    return mint_token(target, client_id, character);
}

// The first word picks the action and the rest are its arguments. `stop` and `token` work before
// start(); the other verbs need the running app or transport.
base::Result<std::string> GameServer::command(std::string_view line) {
    Impl& m = *impl_;
    std::vector<std::string> args = words(line);
    if (args.empty()) return base::error("empty command");
    const std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "stop") {
        m.stop = true;
        return std::string("stopping");
    }
    if (verb == "token") {
        char* end = nullptr;
        unsigned long long id = args.size() == 1 ? std::strtoull(args[0].c_str(), &end, 10) : 0;
        // strtoull accepts a minus sign and wraps, so "-1" would become the largest 64-bit id; the
        // check on the first character refuses it.
        if (args.size() != 1 || *end != '\0' || args[0].empty() || args[0][0] == '-') return base::error("usage: token ID");
        return token(id);
    }
    if (!m.started) return base::error("not started");
    if (verb == "counters") return counters().text();
    if (verb == "deny" || verb == "silent") {
        auto on = on_off(args);
        if (!on) return base::error(verb + ": " + on.error());
        // The two verbs act at different levels: `deny on` passes false to set_accepting() on the
        // netcode server, while `silent on` acts on the transport beneath it.
        if (verb == "deny")
            m.netcode->set_accepting(!*on);
        else
            m.transport->set_silent(*on);
        return verb + (*on ? " on" : " off");
    }
    if (verb == "loss" || verb == "duplicate") {
        auto f = fraction(args);
        if (!f) return base::error(verb + ": " + f.error());
        // The current conditions are read, one field is changed and the whole set is written back,
        // so `loss 0.1` followed by `latency 50` leaves both in force.
        game::SendConditions c = m.transport->conditions();
        if (verb == "loss")
            c.link.loss = static_cast<float>(*f);
        else
            c.duplicate = *f;
        m.transport->set_conditions(c);
        return verb + " " + args[0];
    }
    if (verb == "latency" || verb == "jitter") {
        auto ms = millis(args);
        if (!ms) return base::error(verb + ": " + ms.error());
        game::SendConditions c = m.transport->conditions();
        (verb == "latency" ? c.link.latency : c.link.jitter) = *ms;
        m.transport->set_conditions(c);
        return verb + " " + args[0] + " ms";
    }
    // Any verb not handled above goes to the world's own commands, with the verb already removed
    // from `args`.
    return game::world_command(m.app.world(), verb, args);
}

}  // namespace standins
