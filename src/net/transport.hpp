// What the layer needs below it: a connection that carries payloads of up to 1200 bytes to one
// peer (client) or to numbered client slots (server). The netcode client and server implement
// these; tests use an in-memory pair.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/packet.hpp"

namespace net {


class ClientTransport {
public:
    enum class State : std::uint8_t { Disconnected, Connecting, Connected, Failed };
    virtual ~ClientTransport() = default;
    virtual void connect() = 0;
    // Moves time on: sends and receives what is due.
    virtual void update(double now_seconds) = 0;
    virtual State state() const = 0;
    // Why the link failed or ended, in the transport's words.
    virtual std::string failure() const = 0;
    // Whether the server ended it (rather than a time-out or a refused handshake).
    virtual bool closed_by_peer() const = 0;
    // Whether the server turned the connection request down (it was heard, and said no).
    virtual bool refused() const { return false; }
    virtual void send(ByteSpan payload) = 0;
    virtual std::optional<Bytes> receive() = 0;
    virtual void disconnect() = 0;
};

class ServerTransport {
public:
    struct Event {
        enum class Kind : std::uint8_t { Connected, Disconnected } kind;
        std::uint64_t client_id;
        std::string reason;  // for a disconnection
        Bytes user_data;     // for a connection: what the client's token carried for the server
    };
    virtual ~ServerTransport() = default;
    virtual void update(double now_seconds) = 0;
    virtual std::vector<Event> take_events() = 0;
    virtual void send(std::uint64_t client_id, ByteSpan payload) = 0;
    virtual std::optional<Bytes> receive(std::uint64_t client_id) = 0;
    virtual void disconnect(std::uint64_t client_id) = 0;
};

// An in-process pair of ends, for tests and benchmarks: a hub plays the server, each client
// transport made from it one client slot.
class MemoryHub : public ServerTransport, public std::enable_shared_from_this<MemoryHub> {
public:
    std::unique_ptr<ClientTransport> client(std::uint64_t client_id);
    void update(double) override {}
    std::vector<Event> take_events() override;
    void send(std::uint64_t client_id, ByteSpan payload) override;
    std::optional<Bytes> receive(std::uint64_t client_id) override;
    void disconnect(std::uint64_t client_id) override;
    std::size_t max_clients = 64;

    struct Slot;

private:
    friend class MemoryClient;
    std::vector<std::shared_ptr<Slot>> slots_;
    std::vector<Event> events_;
};

}  // namespace net
