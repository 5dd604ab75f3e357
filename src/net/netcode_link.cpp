/*
 * Adapts a netcode client and a netcode server to the layer's transport interfaces. The client
 * side starts from a connect token, either handed in or sealed on the spot from manual parameters,
 * and folds the netcode states into Connecting, Connected, Failed and Disconnected with the help
 * of two flags that remember what happened earlier. The server side speaks in client ids and looks
 * up the slot again on each call. Both wrappers own the object they wrap and move it forward only
 * through update(), after which the caller drains events and payloads.
 */
#include "net/netcode_link.hpp"

namespace net {
namespace {

class NetcodeClient final : public ClientTransport {
public:
    explicit NetcodeClient(std::unique_ptr<netcode::Client> c) : client_(std::move(c)) {}
    void connect() override {}  // the netcode client dials from its creation
    void update(double now) override {
        client_->update(now);
        // Latched here and not cleared again: once the link drops, the netcode state alone no
        // longer tells a lost connection from one that was not yet made.
        if (client_->connected()) was_connected_ = true;
    }
    State state() const override {
        auto s = client_->state();
        if (s == netcode::ClientState::connected) return State::Connected;
        if (s == netcode::ClientState::sending_connection_request || s == netcode::ClientState::sending_connection_response)
            return State::Connecting;
        // A disconnected state has three readings. With both flags false it still counts as
        // Connecting; after a connection it falls through to Failed; after a local disconnect() it
        // falls through to Disconnected.
        if (s == netcode::ClientState::disconnected && !was_connected_ && !left_) return State::Connecting;
        return left_ ? State::Disconnected : State::Failed;
    }
    std::string failure() const override {
        auto s = client_->state();
        if (s == netcode::ClientState::disconnected) return "the server closed the connection";
        return netcode::to_string(s);
    }
    bool closed_by_peer() const override {
        // True just when an established link ended without disconnect() being called on this side;
        // a failed attempt leaves was_connected_ false and so doesn't count.
        return was_connected_ && !left_ && client_->state() == netcode::ClientState::disconnected;
    }
    bool refused() const override { return client_->state() == netcode::ClientState::connection_denied; }
    // The result is dropped, so a caller gets no sign here that a payload was not sent.
    void send(ByteSpan payload) override { (void)client_->send_payload(payload); }
    std::optional<Bytes> receive() override { return client_->receive_payload(); }
    void disconnect() override {
        // Marks the end as our own choice, which makes state() report Disconnected instead of
        // Failed and keeps closed_by_peer() false.
        left_ = true;
        client_->disconnect();
    }

private:
    std::unique_ptr<netcode::Client> client_;
    bool was_connected_ = false;
    bool left_ = false;
};

class NetcodeServer final : public ServerTransport {
public:
    explicit NetcodeServer(std::unique_ptr<netcode::Server> s) : server_(std::move(s)) {}
    void update(double now) override { server_->update(now); }
    std::vector<Event> take_events() override {
        std::vector<Event> out;
        // Drains the queue completely, so a second call before the next update returns only what
        // was queued in between.
        while (auto ev = server_->poll_event()) {
            if (ev->kind == netcode::ServerEvent::Kind::connected) {
                // The user data comes back as a reference into server storage, so its bytes are
                // copied into the event.
                const auto& data = server_->client_user_data(ev->client_index);
                out.push_back({Event::Kind::Connected, ev->client_id, {}, Bytes(data.begin(), data.end())});
            } else {
                out.push_back({Event::Kind::Disconnected, ev->client_id, netcode::to_string(ev->reason), {}});
            }
        }
        return out;
    }
    void send(std::uint64_t client_id, ByteSpan payload) override {
        // Slots are reused by later clients, so the id is resolved anew each time; a negative slot
        // means the id is not connected and the payload is dropped.
        int slot = server_->find_client(client_id);
        if (slot >= 0) (void)server_->send_payload(slot, payload);
    }
    std::optional<Bytes> receive(std::uint64_t client_id) override {
        int slot = server_->find_client(client_id);
        if (slot < 0) return std::nullopt;
        return server_->receive_payload(slot);
    }
    void disconnect(std::uint64_t client_id) override {
        int slot = server_->find_client(client_id);
        if (slot >= 0) server_->disconnect(slot);
    }

private:
    std::unique_ptr<netcode::Server> server_;
};

}  // namespace

base::Result<std::unique_ptr<ClientTransport>> make_netcode_client(const Authentication& auth,
                                                                   const NetcodeSettings& settings, double now) {
    std::vector<std::uint8_t> token;
    if (const auto* t = std::get_if<ConnectTokenAuth>(&auth)) {
        token = t->token;
    } else {
        const ManualAuth& m = std::get<ManualAuth>(auth);
        netcode::TokenParams params;
        params.protocol_id = m.protocol_id;
        params.client_id = m.client_id;
        params.private_key = m.private_key;
        params.servers = {m.server};
        params.timeout_seconds = settings.timeout_seconds;
        params.expire_seconds = settings.token_expiry_seconds;
        auto sealed = netcode::generate_connect_token(params);
        // Sealing can fail, and its error text is passed on before any client is created.
        if (!sealed) return base::error(sealed.error());
        token.assign(sealed->begin(), sealed->end());
    }
    netcode::ClientConfig config;
    // Bind to any local address of the server's family, port chosen by the system. Named here
    // rather than left to the netcode client, whose own choice reads the token after moving it.
    Address any;
    any.family = Address::Family::ipv4;
    // Only the first listed server decides the family. A token that can't be read leaves ipv4 in
    // place and raises no error at this point.
    if (auto read = netcode::read_connect_token(token); read && !read->servers.empty())
        any.family = read->servers.front().family;
    config.bind = any;
    config.disconnect_packets = settings.disconnect_packets;
    config.keep_alive_interval = settings.keep_alive_interval;
    auto client = netcode::Client::create(token, std::move(config), now);
    if (!client) return base::error(client.error());
    return std::unique_ptr<ClientTransport>(std::make_unique<NetcodeClient>(std::move(*client)));
}

std::shared_ptr<ServerTransport> make_netcode_server(std::unique_ptr<netcode::Server> server) {
    return std::make_shared<NetcodeServer>(std::move(server));
}

}  // namespace net
