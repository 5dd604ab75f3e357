// Figures for the engine core: query iteration, spawning and despawning, messages, the
// per-frame cost of running systems and a rollback of predicted entities.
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
struct Predicted {
    float x = 0, y = 0;
    bool operator==(const Predicted&) const = default;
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

// A correction 20 ticks back for 10 predicted entities: check the confirmed values against the
// history, restore them and replay the 20 ticks, recording the history again on the way.
void rollback_20_ticks_10_entities(benchmark::State& state) {
    constexpr int kEntities = 10;
    constexpr std::uint64_t kTicks = 20;
    App app;
    World& world = app.world();
    world.resource_mut<TimeSource>().manual_step = kDefaultFixedTimestep;
    ComponentId id = world.register_component<Predicted>("shared::Predicted").value();
    std::vector<Entity> bodies;
    for (int i = 0; i < kEntities; ++i) bodies.push_back(world.spawn(Predicted{}, Velocity{1.0f, 0.5f}));
    for (int i = 0; i < 1000; ++i) world.spawn(Position{}, Velocity{});  // entities not predicted
    app.add_systems(Schedule::FixedUpdate, [](Query<Predicted, const Velocity> q) {
        for (auto [p, v] : q) {
            p->x += v.x;
            p->y += v.y;
        }
    });
    // history[t % kSlots][i]: the value of bodies[i] after tick t
    constexpr std::uint64_t kSlots = kTicks + 1;
    std::vector<std::vector<ComponentBox>> history(kSlots);
    auto record = [&](std::uint64_t tick) {
        auto& slot = history[tick % kSlots];
        slot.clear();
        for (Entity e : bodies) slot.push_back(world.clone_component(e, id).value());
    };
    for (std::uint64_t t = 1; t <= kSlots; ++t) {
        app.update();
        record(t);
    }
    const std::uint64_t now = world.resource<FixedTime>().tick;
    const std::uint64_t from = now - kTicks;
    std::vector<ComponentBox> confirmed;
    for (int i = 0; i < kEntities; ++i) confirmed.push_back(world.make_box(Predicted{-1.0f, 0.0f}));
    for (auto _ : state) {
        bool differs = false;
        for (int i = 0; i < kEntities; ++i) differs |= !world.equal_boxes(confirmed[i], history[from % kSlots][i]).value();
        if (!differs) state.SkipWithError("the confirmed values matched the prediction");
        // The confirmed values are not written into the history here, so every run rolls back.
        for (int i = 0; i < kEntities; ++i) (void)world.restore_component(bodies[i], confirmed[i]);
        for (std::uint64_t t = from + 1; t <= now; ++t) {
            (void)world.replay_fixed_tick(t);
            record(t);
        }
    }
    benchmark::DoNotOptimize(world.get<Predicted>(bodies[0])->x);
    state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(rollback_20_ticks_10_entities)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
