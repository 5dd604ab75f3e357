// Figures for the engine core: query iteration, spawning and despawning, messages and the
// per-frame cost of running systems.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/app.hpp"

using namespace engine;

namespace {

struct Position {
    float x = 0, y = 0;
};
struct Velocity {
    float x = 0, y = 0;
};
struct Ping {
    std::uint32_t n = 0;
};

// Iterating 1,000,000 entities with two components, writing one (goal: under 3 ms).
void iterate_1m_write(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1'000'000; ++i) world.spawn(Position{}, Velocity{1.0f, 0.5f});
    auto q = world.query<Position, const Velocity>();
    for (auto _ : state) {
        for (auto [p, v] : q) {
            p->x += v.x;
            p->y += v.y;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(iterate_1m_write)->Unit(benchmark::kMillisecond);

void iterate_1m_read(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1'000'000; ++i) world.spawn(Position{1.0f, 2.0f}, Velocity{1.0f, 0.5f});
    auto q = world.query<const Position, const Velocity>();
    for (auto _ : state) {
        float sum = 0;
        for (auto [p, v] : q) sum += p.x * v.x + p.y * v.y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(iterate_1m_read)->Unit(benchmark::kMillisecond);

// The same write loop as a system in a schedule, with a third component filtered out.
void iterate_1m_system(benchmark::State& state) {
    App app;
    app.world().resource_mut<TimeSource>().manual_step = Duration(16'000'000);
    for (int i = 0; i < 1'000'000; ++i) app.world().spawn(Position{}, Velocity{1.0f, 0.5f});
    app.add_systems(Schedule::Update, [](Query<Position, const Velocity> q) {
        for (auto [p, v] : q) p->x += v.x;
    });
    app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(iterate_1m_system)->Unit(benchmark::kMillisecond);

// Spawning 100,000 entities with two components, then despawning them all.
void spawn_despawn_100k(benchmark::State& state) {
    World world;
    std::vector<Entity> entities(100'000);
    for (auto _ : state) {
        for (auto& e : entities) e = world.spawn(Position{}, Velocity{});
        for (Entity e : entities) world.despawn(e);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(spawn_despawn_100k)->Unit(benchmark::kMillisecond);

// Spawning and despawning 100,000 entities through Commands in a schedule.
void spawn_despawn_100k_commands(benchmark::State& state) {
    App app;
    app.world().resource_mut<TimeSource>().manual_step = Duration(16'000'000);
    app.add_systems(Schedule::Update, [](Commands commands, Query<Entity, With<Position>> existing) {
        for (Entity e : existing) commands.entity(e).despawn();
        for (int i = 0; i < 100'000; ++i) commands.spawn(Position{}, Velocity{});
    });
    app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(spawn_despawn_100k_commands)->Unit(benchmark::kMillisecond);

// Sending 100,000 messages and reading them, one frame.
void messages_100k(benchmark::State& state) {
    App app;
    app.world().resource_mut<TimeSource>().manual_step = Duration(16'000'000);
    std::uint64_t total = 0;
    app.add_systems(Schedule::Update,
                    systems(
                        [](MessageWriter<Ping> out) {
                            for (std::uint32_t i = 0; i < 100'000; ++i) out.write(Ping{i});
                        },
                        [&total](MessageReader<Ping> in) {
                            for (const Ping& p : in.read()) total += p.n;
                        })
                        .chain());
    app.update();
    for (auto _ : state) app.update();
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(messages_100k)->Unit(benchmark::kMillisecond);

// A whole frame of 200 systems that do nothing.
void frame_200_empty_systems(benchmark::State& state) {
    App app;
    app.world().resource_mut<TimeSource>().manual_step = Duration(16'000'000);
    for (int i = 0; i < 200; ++i) app.add_systems(Schedule::Update, [] {});
    app.update();
    for (auto _ : state) app.update();
}
BENCHMARK(frame_200_empty_systems)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
