// Replication cost: a server moving 1,000 entities and replicating them to 10 clients over the
// in-memory transport. Prints the server's CPU time per tick, the bytes it sends per tick, and
// one client's receive path per tick (goals: under 2 ms and under 0.5 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "net/layer.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "net/replication.hpp"
#include "shared/protocol/session.hpp"

namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

// Counts what the server hands to its transport.
class CountingHub final : public ServerTransport {
public:
    // Shares ownership of the hub, because the clients open their links on the same one: what
    // passes through this wrapper still reaches them.
    explicit CountingHub(std::shared_ptr<MemoryHub> hub) : hub_(std::move(hub)) {}
    void update(double now) override { hub_->update(now); }
    std::vector<Event> take_events() override { return hub_->take_events(); }
    // Adds up payload sizes for all clients together, before forwarding. Traffic from the clients
    // is not counted, as receive only passes it on.
    void send(std::uint64_t id, ByteSpan payload) override {
        bytes += payload.size();
        ++packets;
        hub_->send(id, payload);
    }
    std::optional<Bytes> receive(std::uint64_t id) override { return hub_->receive(id); }
    void disconnect(std::uint64_t id) override { hub_->disconnect(id); }
    std::uint64_t bytes = 0, packets = 0;

private:
    std::shared_ptr<MemoryHub> hub_;
};

// The step of one entity: each fixed tick x moves by dx and y by half of it. Half of the entities
// get 1 and the others -1.
struct Walker {
    float dx = 1;
};

struct World10 {
    static constexpr int kClients = 10;
    static constexpr int kEntities = 1000;
    std::shared_ptr<MemoryHub> hub = std::make_shared<MemoryHub>();
    // Must stay declared after `hub`, since members are initialised in order of declaration and
    // this one copies that pointer.
    std::shared_ptr<CountingHub> counting = std::make_shared<CountingHub>(hub);
    engine::App server;
    std::vector<std::unique_ptr<engine::App>> clients;

    World10() {
        // Time moves by one fixed step per update instead of by the wall clock, so the work of a
        // tick does not depend on how fast the machine is.
        server.world().resource_mut<engine::TimeSource>().manual_step = engine::kDefaultFixedTimestep;
        server.add_plugins(ServerPlugin{});
        shared::register_protocol(server);
        server.insert_resource(ServerHost{counting, {}});
        // Changes all 1,000 positions on every tick, so there is always movement to replicate.
        // Facing and Health keep the values they were spawned with.
        server.add_systems(engine::Schedule::FixedUpdate, [](engine::Query<shared::Position, const Walker> q) {
            for (auto [pos, w] : q) {
                pos->x += w.dx;
                pos->y += 0.5f * w.dx;
            }
        });
        for (int i = 0; i < kEntities; ++i)
            server.world().spawn(Replicate{}, shared::Position{float(i), 0}, shared::Facing::Down,
                                 shared::combat::Health{50, 50}, Walker{i % 2 ? 1.0f : -1.0f});
        for (int c = 0; c < kClients; ++c) {
            auto app = std::make_unique<engine::App>();
            app->world().resource_mut<engine::TimeSource>().manual_step = engine::kDefaultFixedTimestep;
            app->add_plugins(ClientPlugin{}, PredictionPlugin{});
            shared::register_protocol(*app);
            // Each client needs its own id on the hub; they run from 1 to 10. The link is in place
            // before Connect is triggered on the entity.
            engine::Entity e = app->world().spawn(ClientMarker{}, Link(hub->client(static_cast<std::uint64_t>(c + 1))));
            app->world().trigger(Connect{}, e);
            clients.push_back(std::move(app));
        }
        for (int f = 0; f < 90; ++f) step_clients_and_server();  // everyone spawned and settled
    }
    void step_clients_and_server() {
        for (auto& c : clients) c->update();
        server.update();
    }
};

void server_tick(benchmark::State& state) {
    World10 w;
    // The 90 settling frames have already sent packets, so their totals are subtracted at the end.
    std::uint64_t bytes_before = w.counting->bytes, packets_before = w.counting->packets;
    double client_seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        w.server.update();
        auto t1 = Clock::now();
        w.clients[0]->update();
        auto t2 = Clock::now();
        // The other nine clients must advance too, but they run after the last time stamp and so
        // appear in neither figure.
        for (std::size_t c = 1; c < w.clients.size(); ++c) w.clients[c]->update();
        // Only the server's update is reported as the iteration time; the first client's is summed
        // apart and becomes a counter.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        client_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["server_bytes_per_tick"] = static_cast<double>(w.counting->bytes - bytes_before) / n;
    state.counters["server_packets_per_tick"] = static_cast<double>(w.counting->packets - packets_before) / n;
    state.counters["client_receive_ms_per_tick"] = client_seconds * 1000.0 / n;
}
// UseManualTime makes the library take the time set in the loop instead of measuring the whole
// body, which also holds the client updates.
BENCHMARK(server_tick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
