// Speed of the world's hot paths: the movement step, the collision test, path search on the
// largest window the walker searches, the search grid, and loading worlds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "shared/movement.hpp"
#include "shared/path.hpp"
#include "shared/world.hpp"

namespace {

using namespace shared;
using namespace shared::world;

const std::string kAssets = std::string(DM_SOURCE_DIR) + "/assets";

// Ends the whole program on failure, since the benchmarks that use the sample have nothing to
// measure without it.
World sample_world() {
    const DataSource source(kAssets);
    auto w = load_world(world_source(source_reader(source)), {});
    if (!w.ok()) {
        std::fprintf(stderr, "cannot load the sample world: %s\n", w.error().c_str());
        std::exit(1);
    }
    return std::move(*w);
}

// Loaded once, by the first benchmark that asks, before its timed loop. The world is shared and
// const, so a benchmark that adds blockers works on its own copy of the collision map.
const World& sample() {
    static const World w = sample_world();
    return w;
}

void BM_apply_move_open_ground(benchmark::State& state) {
    const CollisionMap& map = sample().collision;
    const Position start{960, 608};  // the village's spawn, on the road
    for (auto _ : state) {
        // Position and facing start afresh in each round; otherwise the body would walk on and
        // later rounds would time other ground.
        Position p = start;
        Facing f = Facing::Down;
        apply_move(p, f, 1, 1, map);
        benchmark::DoNotOptimize(p);
    }
}

// Straight into a long wall with nothing to slide to: both nudge points and all 48 offsets of
// both sides are probed, among the sample world's blockers.
void BM_apply_move_corner_slide_worst(benchmark::State& state) {
    // A copy, so the extra wall does not reach the benchmarks that share the sample.
    CollisionMap map = sample().collision;
    // The wall is centred on the start's height, (540 + 676) / 2 = 608, and reaches 68 units to
    // both sides. Its face at x = 1000 is 6 units right of the start's centre.
    map.blockers.push_back({{1000, 540}, {1010, 676}});
    const Position start{994, 608};
    for (auto _ : state) {
        Position p = start;
        Facing f = Facing::Right;
        apply_move(p, f, 1, 0, map);
        benchmark::DoNotOptimize(p);
    }
    // One more step, untimed, proves that the case is the intended one: had the body moved at all,
    // the loop would have timed a slide or a free step.
    Position p = start;
    Facing f = Facing::Right;
    apply_move(p, f, 1, 0, map);
    if (!(p == start)) state.SkipWithError("the wall did not hold");
}

void BM_blocked(benchmark::State& state) {
    const CollisionMap& map = sample().collision;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> x(0, 3520), y(0, 2496);
    // The points are drawn beforehand to keep the random generator out of the timing. Their number
    // is a power of two, so `& 4095` wraps the index: 4096 becomes 0.
    std::vector<Vec2> points(4096);
    for (Vec2& p : points) p = {x(rng), y(rng)};
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Vec2 p = points[i++ & 4095];
        // Summing the results and handing over the sum below keeps the compiler from dropping the
        // calls.
        hits += map.blocked(p.x, p.y, kBodyHalfWidth, kBodyHalfHeight);
    }
    benchmark::DoNotOptimize(hits);
}

// A serpentine maze filling a 448 x 448-cell window: walls every 32 units with the gap at
// alternate ends, so the only way runs through every corridor.
CollisionMap maze() {
    constexpr float kSide = 1792;
    CollisionMap map;
    // The ground reaches 8 units past the window on all sides, and the closed end of each wall
    // goes just as far, so no way leads round it.
    map.walkable = {{{-8, -8}, {kSide + 8, kSide + 8}}};
    bool gap_right = true;
    // Gives 55 walls, at y = 28, 60, ... 1756, each 4 thick, with corridors 28 high between them.
    // The gap is 40 units wide, counted from the window's edge.
    for (float y = 28; y + 4 < kSide; y += 32, gap_right = !gap_right) {
        map.blockers.push_back(gap_right ? Rect{{-8, y}, {kSide - 40, y + 4}} : Rect{{40, y}, {kSide + 8, y + 4}});
    }
    return map;
}

void BM_find_path_maze_448(benchmark::State& state) {
    const CollisionMap map = maze();
    // Built outside the loop, so the search alone is timed. The window is 1792 units wide, which
    // makes a cell 1792 / 448 = 4 units.
    const path::NavGrid grid = path::NavGrid::build(map, {0, 0}, {1792, 1792});
    std::size_t points = 0;
    for (auto _ : state) {
        // From above the first wall to below the last one, both near the left edge, so the path
        // has to pass all the gaps.
        auto found = path::find_path(grid, {10, 10}, {10, 1780}, false);
        if (!found) state.SkipWithError("no path through the maze");
        points = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["waypoints"] = static_cast<double>(points);
    state.counters["cells"] = static_cast<double>(grid.width * grid.height);
}

// The costliest plan a click on the screen makes: a target fenced in beside the spawn, so every
// search window is tried (the widest reaches 1024 units past start and target) before the
// partial walk towards it.
void BM_walker_plan_no_way_on_screen(benchmark::State& state) {
    CollisionMap map = sample().collision;
    const Vec2 spawn{960, 608}, target{spawn.x + 250, spawn.y + 120};
    // Four strips, 4 units thick, form a closed square of side 80 around the target at (1210,
    // 728). They overlap at the corners, leaving no diagonal gap; the top one covers x 1170 to
    // 1250 and y 688 to 692.
    for (const Rect& r : {Rect{{target.x - 40, target.y - 40}, {target.x + 40, target.y - 36}},
                          Rect{{target.x - 40, target.y + 36}, {target.x + 40, target.y + 40}},
                          Rect{{target.x - 40, target.y - 40}, {target.x - 36, target.y + 40}},
                          Rect{{target.x + 36, target.y - 40}, {target.x + 40, target.y + 40}}})
        map.blockers.push_back(r);
    for (auto _ : state) {
        // A new walker in each round carries no plan over from the last, so the planning itself is
        // timed.
        path::Walker walker;
        auto in = walker.steer(map, spawn, target);
        // Confirms that the fence held; with a way in, the search could end early and the time
        // would not be the worst case.
        if (walker.reach != path::Reach::NoWay) state.SkipWithError("the fenced target was reached");
        benchmark::DoNotOptimize(in);
    }
}

// A click across the screen to open ground, found in the nearest window.
void BM_walker_plan_on_screen(benchmark::State& state) {
    const CollisionMap& map = sample().collision;
    const Vec2 spawn{960, 608};
    for (auto _ : state) {
        path::Walker walker;
        auto in = walker.steer(map, spawn, {spawn.x + 250, spawn.y - 120});
        benchmark::DoNotOptimize(in);
    }
}

void BM_nav_grid_build_10k_blockers(benchmark::State& state) {
    CollisionMap map;
    // Two rectangles that meet at x = 1024, so the grid has to join ground across a seam.
    map.walkable = {{{0, 0}, {1024, 2048}}, {{1024, 0}, {2048, 2048}}};
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> at(0, 2000), size(2, 24);
    for (int i = 0; i < 10000; ++i) {
        const float x = at(rng), y = at(rng);
        // Blockers start below 2000 and are at most 24 long, so they end by 2024, inside the
        // ground. They may overlap one another or lie outside the window built below.
        map.blockers.push_back({{x, y}, {x + size(rng), y + size(rng)}});
    }
    for (auto _ : state) {
        auto grid = path::NavGrid::build(map, {100, 100}, {1892, 1892});
        benchmark::DoNotOptimize(grid);
    }
}

void BM_load_world_sample(benchmark::State& state) {
    for (auto _ : state) {
        // Created inside the loop, so setting up the data source counts towards the load time.
        const DataSource source(kAssets);
        auto w = load_world(world_source(source_reader(source)), {});
        if (!w.ok()) state.SkipWithError(w.error().c_str());
        benchmark::DoNotOptimize(w);
    }
}

// A large forest (200 x 150 tiles: roads, rivers, ponds, 3,000 listed props, 3,000 scattered)
// and a large cave (120 x 120 tiles of rock with 150 chambers and tunnels).
std::map<std::string, std::string> large_world() {
    // The fixed seed repeats the same maps within a build. How a distribution turns random bits
    // into numbers is left to the standard library, so another one may lay them out differently.
    std::mt19937 rng(3);
    // Both bounds are included, so uni(0, 7) below reaches all eight kinds.
    auto uni = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string forest = "MapFile(size: (200, 150), base_ground: ForestFloor, spawn: (100, 100), shapes: [\n";
    for (int i = 0; i < 40; ++i) {
        const char* kind = i % 3 == 0 ? "Water" : "Dirt";
        forest += "GroundShape(kind: " + std::string(kind) + ", width: 2.5, points: [";
        int x = uni(0, 200), y = uni(0, 150);
        // A random walk of six points, with steps of up to 20 tiles along each axis. Nothing
        // clamps it, so roads and rivers may run off the map.
        for (int k = 0; k < 6; ++k, x += uni(-20, 20), y += uni(-20, 20)) {
            forest += "(" + std::to_string(x) + ", " + std::to_string(y) + "), ";
        }
        forest += "]),\n";
    }
    for (int i = 0; i < 20; ++i) {
        // The margins keep the ponds on the map: corners reach at most x = 190 + 6 = 196 and y =
        // 140 + 5 = 145.
        const int x = uni(5, 190), y = uni(5, 140);
        forest += "GroundShape(kind: Water, points: [(" + std::to_string(x) + ", " + std::to_string(y) + "), (" +
                  std::to_string(x + 6) + ", " + std::to_string(y + 1) + "), (" + std::to_string(x + 5) + ", " +
                  std::to_string(y + 5) + "), (" + std::to_string(x - 1) + ", " + std::to_string(y + 4) + ")]),\n";
    }
    forest += "], props: [\n";
    const char* kinds[] = {"PineTree", "OakTree", "Boulder", "Bush", "Fern", "Tree(YangNa)", "Crate", "Well"};
    for (int i = 0; i < 3000; ++i) {
        // Props are placed in world units, not tiles: 6400 x 4800 is 200 x 150 tiles of 32 units.
        forest += "PropSpawn(kind: " + std::string(kinds[uni(0, 7)]) + ", pos: (" + std::to_string(uni(0, 6400)) + ", " +
                  std::to_string(uni(0, 4800)) + ")),\n";
    }
    forest += "], scatter: [\n";
    // Ten strips, 20 tiles wide, cover the full width without overlapping; the last spans 180 to
    // 200. With 300 props asked of each, they make up the 3,000 scattered ones.
    for (int i = 0; i < 10; ++i) {
        forest += "Scatter(kinds: [(PineTree, 4), (OakTree, 3), (Bush, 3), (Tuft, 5), (Tree(Sak), 1)], area: (" +
                  std::to_string(i * 20) + ", 0, " + std::to_string(i * 20 + 20) +
                  ", 150), off_paths: 1.0, count: 300, seed: " + std::to_string(1000 + i) + "),\n";
    }
    forest += "], npcs: [NpcSpawn(kind: Guard, pos: (300, 300))])\n";

    std::string cave = "MapFile(size: (120, 120), base_ground: CaveWall, spawn: (100, 100), ground: [\n";
    for (int i = 0; i < 100; ++i) {
        // Chambers start at 110 or less and are at most 9 long, so they end by 119, within the 120
        // tiles of rock.
        const int x = uni(1, 110), y = uni(1, 110);
        cave += "GroundArea(kind: CaveFloor, area: (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                std::to_string(x + uni(3, 9)) + ", " + std::to_string(y + uni(3, 9)) + ")),\n";
    }
    cave += "], shapes: [\n";
    for (int i = 0; i < 50; ++i) {
        cave += "GroundShape(kind: CaveFloor, width: 3, points: [(" + std::to_string(uni(0, 120)) + ", " +
                std::to_string(uni(0, 120)) + "), (" + std::to_string(uni(0, 120)) + ", " + std::to_string(uni(0, 120)) +
                ")]),\n";
    }
    cave += "], scatter: [Scatter(kinds: [(Pebbles(0), 3), (Stalagmite, 2), (GlowMushrooms, 2)], area: (0, 0, 120, "
            "120), count: 800, seed: 9)])\n";

    // The keys are the paths the loader asks for. A map named in the world file needs its text
    // here under the matching name, or the load fails as missing.
    return {{"maps/world.ron",
             R"(WorldFile(maps: [WorldEntry(map: "forest", origin: (0, 0)), WorldEntry(map: "cave", origin: (0, 160))]))"},
            {"maps/forest.ron", forest},
            {"maps/cave.ron", cave}};
}

void BM_load_world_large(benchmark::State& state) {
    // The texts are generated once, before timing. The reader shares ownership of them, so copying
    // it copies a pointer and not the maps.
    const auto files = std::make_shared<std::map<std::string, std::string>>(large_world());
    const ReadText read = [files](std::string_view path) -> base::Result<std::string> {
        auto it = files->find(std::string(path));
        if (it == files->end()) return base::error(std::string(path) + ": missing");
        // Hands out a copy of the text, which is part of the measured time.
        return it->second;
    };
    std::size_t props = 0, blockers = 0;
    for (auto _ : state) {
        auto w = load_world(world_source(read), {});
        if (!w.ok()) {
            state.SkipWithError(w.error().c_str());
            // Leaves the loop at once, because a failed load has no world to count.
            break;
        }
        props = w->map.props.size();
        blockers = w->collision.blockers.size();
        benchmark::DoNotOptimize(w);
    }
    state.counters["props"] = static_cast<double>(props);
    state.counters["blockers"] = static_cast<double>(blockers);
}

// These three report in the default nanoseconds; the longer ones below ask for milliseconds.
BENCHMARK(BM_apply_move_open_ground);
BENCHMARK(BM_apply_move_corner_slide_worst);
BENCHMARK(BM_blocked);
BENCHMARK(BM_find_path_maze_448)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walker_plan_no_way_on_screen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walker_plan_on_screen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nav_grid_build_10k_blockers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_world_sample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_world_large)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using the library's ready-made main, so that the goals appear above the
// results. They are for the reader to compare: no time is checked against them, and the program
// returns 0 either way.
int main(int argc, char** argv) {
    std::printf("goals: apply_move under 1 us (open ground and worst corner slide); the worst 448 x 448 path "
                "under 10 ms; the sample world under 50 ms\n");
    // Has to come before the run, as it reads the benchmark options, such as a filter, from the
    // command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
