/*
 * Carries payloads between a hub and its clients through in-process queues, with no sockets and no
 * clock. Client and hub share one slot: connect() adds it to the hub's list, and each side's
 * send() copies into the queue that the other side's receive() empties, oldest first. An end from
 * either side marks the slot, takes it off the list and queues an event for take_events(). A
 * client notices the server's disconnect at its next update(). Nothing here locks, so both ends
 * are meant to be stepped from one thread.
 */
#include "net/transport.hpp"

#include <deque>

namespace net {

// Owned jointly by the hub's list and the client, so the client can still read `ended`, `reason`
// and unread payloads once the hub has dropped it.
struct MemoryHub::Slot {
    std::uint64_t client_id = 0;
    std::deque<Bytes> to_server, to_client;
    bool connected = false;
    bool ended = false;
    std::string reason;
};

class MemoryClient final : public ClientTransport {
public:
    MemoryClient(std::shared_ptr<MemoryHub> hub, std::uint64_t id) : hub_(std::move(hub)), id_(id) {}
    void connect() override {
        // `slot_` stays set after the link ends, so one client object connects at most once.
        if (slot_) return;
        // With 64 slots listed and the default limit, the 65th client fails here. Its `slot_`
        // stays null, which is how refused() differs from closed_by_peer().
        if (hub_->slots_.size() >= hub_->max_clients) {
            state_ = State::Failed;
            failure_ = "the server is full";
            return;
        }
        slot_ = std::make_shared<MemoryHub::Slot>();
        slot_->client_id = id_;
        slot_->connected = true;
        hub_->slots_.push_back(slot_);
        hub_->events_.push_back({MemoryHub::Event::Kind::Connected, id_, {}, {}});
        state_ = State::Connected;
    }
    void update(double) override {
        // The state test keeps a client's own disconnect(), which also sets `ended`, from turning
        // into a failure.
        if (slot_ && slot_->ended && state_ == State::Connected) {
            state_ = State::Failed;
            failure_ = slot_->reason;
        }
    }
    State state() const override { return state_; }
    std::string failure() const override { return failure_; }
    bool closed_by_peer() const override { return slot_ && slot_->ended && state_ == State::Failed; }
    bool refused() const override { return !slot_ && state_ == State::Failed; }
    void send(ByteSpan payload) override {
        if (state_ == State::Connected) slot_->to_server.emplace_back(payload.begin(), payload.end());
    }
    std::optional<Bytes> receive() override {
        if (!slot_ || slot_->to_client.empty()) return std::nullopt;
        Bytes b = std::move(slot_->to_client.front());
        slot_->to_client.pop_front();
        return b;
    }
    void disconnect() override {
        if (state_ != State::Connected) return;
        state_ = State::Disconnected;
        slot_->ended = true;
        hub_->events_.push_back({MemoryHub::Event::Kind::Disconnected, id_, "the client disconnected", {}});
        std::erase(hub_->slots_, slot_);
    }

private:
    std::shared_ptr<MemoryHub> hub_;
    std::shared_ptr<MemoryHub::Slot> slot_;
    std::uint64_t id_;
    State state_ = State::Disconnected;
    std::string failure_;
};

// The hub must already be owned by a shared_ptr, or shared_from_this() throws; the client then
// keeps it alive.
std::unique_ptr<ClientTransport> MemoryHub::client(std::uint64_t client_id) {
    return std::make_unique<MemoryClient>(shared_from_this(), client_id);
}

std::vector<MemoryHub::Event> MemoryHub::take_events() { return std::exchange(events_, {}); }

// A payload for an id with no listed slot is dropped silently.
void MemoryHub::send(std::uint64_t client_id, ByteSpan payload) {
    for (auto& s : slots_)
        if (s->client_id == client_id) s->to_client.emplace_back(payload.begin(), payload.end());
}

std::optional<Bytes> MemoryHub::receive(std::uint64_t client_id) {
    for (auto& s : slots_)
        if (s->client_id == client_id && !s->to_server.empty()) {
            Bytes b = std::move(s->to_server.front());
            s->to_server.pop_front();
            return b;
        }
    return std::nullopt;
}

void MemoryHub::disconnect(std::uint64_t client_id) {
    for (auto& s : slots_)
        if (s->client_id == client_id) {
            // Mark before erasing: afterwards the hub has no way to reach the slot the client
            // still holds.
            s->ended = true;
            s->reason = "disconnected by the server";
        }
    std::erase_if(slots_, [&](const auto& s) { return s->client_id == client_id; });
    events_.push_back({Event::Kind::Disconnected, client_id, "disconnected by the server", {}});
}

}  // namespace net
