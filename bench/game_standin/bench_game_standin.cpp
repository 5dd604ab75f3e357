// The game stand-in under load: 50 clients of the networking layer on loopback UDP, each
// walking its own pattern, for 30 s (--seconds N for a quicker figure). Prints the server's CPU
// time per tick and the bytes it sends per tick, in all and per client.
//
//   game_standin_bench [--seconds N] [--clients N]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.hpp"
#include "game_client.hpp"
#include "game_server.hpp"
#include "net/layer.hpp"
#include "net/prediction.hpp"

namespace {

// CPU time of the calling thread only: it stands still while the thread sleeps, and work done on
// other threads is not in it. 2 s and 500,000,000 ns give 2.5.
double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Adds up the connections' own counters, skipping links without a connection. These are running
// totals, so main takes the difference of two readings.
std::uint64_t bytes_sent(engine::World& w) {
    std::uint64_t total = 0;
    for (auto [of, link] : w.query<const net::ClientOf, const net::Link>())
        if (link.connection) total += link.connection->stats().bytes_sent;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    int clients = 50;
    // Arguments are read in pairs: a last flag without a value is ignored, and an unknown flag is
    // skipped with its value. Text that is no number reads as 0; with 0 seconds no measured frame
    // runs, no tick is counted and the program returns 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (a == "--clients") clients = std::atoi(argv[i + 1]);
    }
    engine::log::set_level(engine::log::Level::Warn);
    standins::GameOptions options;
    options.target.address = net::Address::loopback(0);
    // The server is given room for at least one client, even when --clients is 0 or less and the
    // loop below starts none.
    options.max_clients = std::max(clients, 1);
    standins::GameServer server(options);
    if (auto st = server.start(); !st) {
        std::fprintf(stderr, "game_standin_bench: %s\n", st.error().c_str());
        return 1;
    }
    // The clients are started with the server's own collision map, so both sides work from the
    // same obstacles.
    const auto& collision = server.app().world().resource<shared::world::CollisionMap>();
    // Held by pointer so that an App keeps its address when the vector grows.
    std::vector<std::unique_ptr<engine::App>> apps;
    for (int c = 0; c < clients; ++c) {
        auto app = std::make_unique<engine::App>();
        // Each client gets an id of its own, from 1000 up.
        auto token = server.token(static_cast<std::uint64_t>(1000 + c));
        // A failed token is turned into the same result type as a failed start, so the one check
        // below reports both.
        auto link = token ? standins::start_game_client(*app, *token, collision) : base::Result<engine::Entity>(base::error(token.error()));
        if (!link) {
            std::fprintf(stderr, "game_standin_bench: client %d: %s\n", c, link.error().c_str());
            return 1;
        }
        apps.push_back(std::move(app));
    }

    // Connect everyone first; the measure starts once all are in.
    auto step = [&](double& server_cpu) {
        // The clients run on this same thread, so they are updated before the first clock reading;
        // only server.update() lies between the two.
        for (auto& app : apps) app->update();
        const double before = thread_cpu_seconds();
        server.update();
        server_cpu += thread_cpu_seconds() - before;
    };
    double ignored = 0;
    auto rollbacks_now = [&] {
        std::uint64_t n = 0;
        for (auto& app : apps) n += app->world().resource<net::PredictionStats>().rollbacks;
        return n;
    };
    const auto connect_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Gives up after 20 s. The run then goes on with those who got in, and the first line printed
    // tells how many.
    while (server.counters().connections < static_cast<std::uint64_t>(clients) && std::chrono::steady_clock::now() < connect_by) {
        step(ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::uint64_t connected = server.counters().connections;

    // Each client walks a square of its own phase, a new leg every 1.5 s.
    const auto walk_start = std::chrono::steady_clock::now();
    // Steps everyone until `end`, adds the server's CPU seconds to `server_cpu` and returns the
    // number of frames. The legs are timed from walk_start, so the walk carries on unbroken from
    // the settling call to the measured one.
    auto walk_until = [&](std::chrono::steady_clock::time_point end, double& server_cpu) {
        std::uint64_t frames = 0;
        while (std::chrono::steady_clock::now() < end) {
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - walk_start).count();
            for (std::size_t c = 0; c < apps.size(); ++c) {
                static constexpr shared::MoveInput legs[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}};
                // At 4 s the leg number is 2 (4 / 1.5 rounded down); client 5 adds its 5, and 7 %
                // 6 picks leg 1, {0, 1}. Neighbouring clients are thus one leg apart.
                const auto leg = (static_cast<std::size_t>(t / 1.5) + c) % std::size(legs);
                apps[c]->world().resource_mut<net::LocalInput<shared::MoveInput>>().value = legs[leg];
            }
            step(server_cpu);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    };
    // The clocks settle first: a client's tick starts where the server's was and is moved ahead
    // by the round trip, and the rollbacks of that time say nothing about steady play.
    const std::uint64_t settling_rollbacks_before = rollbacks_now();
    walk_until(walk_start + std::chrono::seconds(5), ignored);
    const std::uint64_t settling_rollbacks = rollbacks_now() - settling_rollbacks_before;

    engine::World& sw = server.app().world();
    // Starting values, read after the settling time, so the differences below cover the measured
    // stretch alone.
    const std::uint32_t tick0 = sw.resource<net::SimTick>().value;
    const std::uint64_t bytes0 = bytes_sent(sw);
    const std::uint64_t rollbacks0 = rollbacks_now();
    double server_cpu = 0;
    const auto start = std::chrono::steady_clock::now();
    // The cast is needed because a duration in fractional seconds does not convert by itself to
    // the clock's whole ticks.
    const std::uint64_t frames = walk_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(seconds)),
                                            server_cpu);
    // Measured rather than taken from `seconds`, as the last frame can run past the end.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint32_t ticks = sw.resource<net::SimTick>().value - tick0;
    const std::uint64_t bytes = bytes_sent(sw) - bytes0;
    const std::uint64_t rollbacks = rollbacks_now() - rollbacks0;
    // Printed as they stand, with no starting value taken off, unlike the ticks, bytes and client
    // rollbacks above.
    const standins::GameCounters counters = server.counters();

    std::printf("game stand-in: %llu of %d clients connected, %.1f s, %u server ticks, %llu frames\n",
                static_cast<unsigned long long>(connected), clients, wall, ticks, static_cast<unsigned long long>(frames));
    // Leaves before the divisions by `ticks` below.
    if (ticks == 0) return 1;
    // Server frames in which no tick fell are counted in too: 3 s of CPU over 1,500 ticks prints 2
    // ms.
    std::printf("server CPU per tick (whole frames over ticks): %.3f ms\n", server_cpu * 1000.0 / ticks);
    std::printf("server bytes sent per tick: %.0f (%.0f per client)\n", static_cast<double>(bytes) / ticks,
                static_cast<double>(bytes) / ticks / std::max<std::uint64_t>(connected, 1));
    std::printf("resends %llu, decode errors %llu, server-seen rollbacks %llu\n",
                static_cast<unsigned long long>(counters.resends), static_cast<unsigned long long>(counters.decode_errors),
                static_cast<unsigned long long>(counters.rollbacks));
    // 100 rollbacks in 30 s among 50 clients make 100 * 60 / 30 / 50 = 4 per client-minute. The
    // count is raised to at least 1, so that nobody connected does not divide by zero.
    std::printf("client rollbacks: %llu while the clocks settled (5 s), %llu after (%.2f per client-minute)\n",
                static_cast<unsigned long long>(settling_rollbacks), static_cast<unsigned long long>(rollbacks),
                static_cast<double>(rollbacks) * 60.0 / wall / std::max<std::uint64_t>(connected, 1));
    return 0;
}
