// The village frame in a real 1280 x 720 window with the client's own plugin table: the village
// alone; with 100 players and 100 monsters walking, each with its body, shadow and label; and
// with every townsfolk, worker and plot of the sample world beside 100 walkers; each at the fog
// qualities High (the default), Low and Off. Each run is a child process of its own (a window
// system per process) and prints its mean, 95th percentile and worst frame, wall clock from one
// frame's start to the next (drawing included), and the process's CPU time a frame, then the GPU
// time of each pass (timer queries) and its share of the mean frame, then the renderer's time on
// the main thread with its draw calls (each costs the software rasteriser's setup there).
#include "village_frames.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/actors/player.hpp"
#include "client/login/login_flow.hpp"
#include "client/shell/app.hpp"
#include "client/world_view/fog.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/render.hpp"
#include "engine/render/render.hpp"
#include "net/replication.hpp"
#include "shared/env.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/session.hpp"

namespace bench_actors {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmup = 90;  // the loading curtain lifts and the pictures arrive
constexpr int kMeasured = 300;
constexpr shared::Vec2 kAt{960, 560};  // the market street

struct Walking {
    float cx = 0, cy = 0, r = 0, phase = 0;
};

void spawn_walkers(engine::World& w, int players, int monsters) {
    for (int i = 0; i < players + monsters; ++i) {
        const float fi = static_cast<float>(i);
        const Walking wk{kAt.x - 300 + static_cast<float>(i % 20) * 30, kAt.y - 150 + static_cast<float>(i / 20) * 30,
                         12 + static_cast<float>(i % 7), fi};
        engine::Entity e;
        if (i < players) {
            shared::PlayerId id;
            id.peer.value = shared::PeerId::Netcode{static_cast<std::uint64_t>(i + 1)};
            e = w.spawn(net::Replicated{}, id, shared::PlayerName{"Walker " + std::to_string(i)}, shared::Position{kAt.x, kAt.y},
                        shared::Facing{}, wk);
            w.insert(e, net::Interpolated{});
        } else {
            e = w.spawn(net::Replicated{}, shared::Position{kAt.x, kAt.y}, shared::Facing{},
                        static_cast<shared::combat::MobKind>(i % 7), wk);
        }
    }
}

void spawn_village_life(engine::World& w) {
    const auto& map = w.resource<shared::world::WorldMap>();
    const auto& houses = w.resource<shared::housing::HouseDb>();
    for (std::size_t i = 0; i < map.townsfolk.size() && i < 256; ++i) {
        const shared::Vec2 stall = map.townsfolk[i].stall;
        w.spawn(shared::Position{stall.x, stall.y - 18}, shared::Facing::Down,
                shared::townsfolk::Townsfolk{static_cast<std::uint8_t>(i), shared::townsfolk::Activity::Shop, true, false});
    }
    for (std::size_t i = 0; i < map.workers.size() && i < 256; ++i) {
        const shared::Vec2 at = map.workers[i].unload;
        w.spawn(shared::Position{at.x, at.y}, shared::Facing::Left,
                shared::workers::Worker{static_cast<std::uint8_t>(i), {shared::workers::WorkerState::Carrying{}}, 0},
                Walking{at.x, at.y, 10, 0});
        w.spawn(shared::workers::ShopStock{map.workers[i].shop, {{"wood", 60}, {"dry_branch", 20}}});
    }
    for (std::size_t i = 0; i < map.plots.size() && i <= 0xFFFF; ++i) {
        shared::housing::Plot plot;
        plot.index = static_cast<std::uint16_t>(i);
        plot.owner = "Mali";
        plot.style = shared::housing::HouseStyle::Cottage;
        plot.stage = static_cast<std::uint8_t>(2 + i % 4);
        if (const auto* s = plot.current_stage(houses))
            for (const auto& m : s->materials) plot.delivered.push_back(m.second / 2);
        w.spawn(std::move(plot));
    }
}

void walk(engine::Res<engine::Time> time, engine::Query<shared::Position, shared::Facing, const Walking> walkers) {
    const float t = static_cast<float>(time->elapsed_secs());
    for (auto [pos, facing, wk] : walkers) {
        pos->x = wk.cx + wk.r * std::cos(t + wk.phase);
        pos->y = wk.cy + wk.r * std::sin(t + wk.phase);
        facing.set_if_neq(std::cos(t + wk.phase) > 0 ? shared::Facing::Up : shared::Facing::Down);
    }
}

// CPU time of the whole process so far, every thread (the software rasteriser's included): on a
// busy machine it shows the cost better than the wall clock.
double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// What a pass draws, by its camera and part.
std::string pass_name(engine::World& w, const engine::GpuPassTime& pass) {
    using engine::GpuPart;
    if (pass.part == GpuPart::Present) return "copy to window";
    const engine::Entity c = pass.camera;
    if (w.has<client::render::WindowCamera>(c)) return pass.part == GpuPart::Gui ? "interface" : "composite";
    const engine::Camera* camera = w.get<engine::Camera>(c);
    const bool heights = camera && !camera->second_target.is_null();  // the high fog's heights, in the same pass
    const char* name = w.has<client::render::WorldCamera>(c)     ? "world"
                       : w.has<client::render::LightCamera>(c)   ? (heights ? "light and height" : "light")
                       : w.has<client::render::FogPassCamera>(c) ? "fog pass"
                                                                 : "other camera";
    return pass.part == GpuPart::Gui ? std::string(name) + " interface" : std::string(name);
}

// Runs one scene's app to its end at one fog quality; prints its lines. Called in the child.
int run_scene(VillageScene scene, client::fog::FogQuality quality) {
    engine::App app;
    client::app::add_engine(app);
    client::app::build(app, client::patcher::PatchStatus::unchecked());
    app.world().resource_mut<client::login::LoginForm>().playing = true;
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    app.insert_resource(client::lighting::ClockOffset{600.0 - std::fmod(shared::unix_time(), 1200.0)});  // midday-ish
    app.add_systems(engine::Schedule::PostStartup, engine::systems([scene](engine::World& w) {
                        w.spawn(client::player::LocalPlayer{}, shared::Position{kAt.x, kAt.y}, shared::PlayerName{"Mali"});
                        if (scene == VillageScene::PlayersAndMonsters) spawn_walkers(w, 100, 100);
                        if (scene == VillageScene::VillageLife) {
                            spawn_walkers(w, 100, 0);
                            spawn_village_life(w);
                        }
                    }));
    app.insert_resource(engine::GpuTiming{true, {}, 0});
    // Every frame: the saved settings may set a quality of their own at start-up.
    app.add_systems(engine::Schedule::First, engine::systems(walk, [quality](engine::ResMut<client::fog::FogQuality> q) {
                        if (q.read() != quality) *q = quality;
                    }));
    struct Timing {
        int frame = 0;
        Clock::time_point last;
        std::vector<double> ms;
        std::uint64_t gpu_frames = 0, gpu_counted = 0;
        std::map<std::string, double> gpu_ms;  // summed over the measured frames read back
        std::vector<std::string> order;        // of the passes, as first drawn
        double cpu_ms = 0;                      // of the whole process over the measured frames
        // The renderer's own time on the main thread (waits for the rasteriser included), its
        // draw calls, sprites and quads left out, summed over the measured frames.
        double render_ms = 0, draws = 0, sprites = 0, culled = 0;
    };
    app.add_systems(
        engine::Schedule::First,
        engine::systems([](engine::World& w, engine::Local<Timing> timing) {
            const auto now = Clock::now();
            const bool measuring = timing->frame > kWarmup;
            if (timing->frame == kWarmup) timing->cpu_ms = -process_cpu_ms();
            if (measuring) timing->ms.push_back(std::chrono::duration<double, std::milli>(now - timing->last).count());
            if (const auto* stats = w.get_resource<engine::RenderStats>(); stats && measuring) {
                timing->render_ms += 1000 * stats->frame_seconds;
                timing->draws += stats->draw_calls;
                timing->sprites += stats->sprites;
                timing->culled += stats->culled_quads;
            }
            timing->last = now;
            const auto& gpu = w.resource<engine::GpuTiming>();
            if (gpu.frames != timing->gpu_frames) {
                timing->gpu_frames = gpu.frames;
                if (measuring) {
                    ++timing->gpu_counted;
                    for (const auto& pass : gpu.passes) {
                        std::string name = pass_name(w, pass);
                        auto [at, added] = timing->gpu_ms.try_emplace(name, 0.0);
                        if (added) timing->order.push_back(name);
                        at->second += pass.ms;
                    }
                }
            }
            if (++timing->frame <= kWarmup + kMeasured) return;
            timing->cpu_ms += process_cpu_ms();
            double sum = 0;
            for (double m : timing->ms) sum += m;
            const double frames = static_cast<double>(timing->ms.size());
            const double mean = sum / frames;
            std::sort(timing->ms.begin(), timing->ms.end());
            std::printf("mean %6.2f ms  95th %6.2f ms  worst %6.2f ms  CPU %6.2f ms/frame  (%zu frames)\n", mean,
                        timing->ms[timing->ms.size() * 95 / 100], timing->ms.back(), timing->cpu_ms / frames,
                        timing->ms.size());
            const double n = static_cast<double>(std::max<std::uint64_t>(timing->gpu_counted, 1));
            double gpu_total = 0;
            std::printf("    GPU per pass:");
            for (const auto& name : timing->order) {
                const double ms = timing->gpu_ms[name] / n;
                gpu_total += ms;
                std::printf("  %s %.2f ms (%.0f%%)", name.c_str(), ms, 100 * ms / mean);
            }
            std::printf("  | all passes %.2f ms (%.0f%% of the frame)\n", gpu_total, 100 * gpu_total / mean);
            std::printf("    main thread: drawing %.2f ms a frame, %.0f draw calls, %.0f sprites (%.0f quads outside the view left out)\n",
                        timing->render_ms / frames, timing->draws / frames, timing->sprites / frames, timing->culled / frames);
            w.write_message(engine::AppExit{0});
        }));
    return app.run();
}

bool fog_named(client::fog::FogQuality quality, std::string_view name) {
    using client::fog::FogQuality;
    return (quality == FogQuality::High && name == "high") || (quality == FogQuality::Low && name == "low") ||
           (quality == FogQuality::Off && name == "off");
}

}  // namespace

void village_frames() {
    if (!std::getenv("DISPLAY")) {
        std::printf("village frames: no display (run under cmake/xvfb_run.sh with LIBGL_ALWAYS_SOFTWARE=1)\n");
        return;
    }
    const struct {
        VillageScene scene;
        const char* name;
    } scenes[] = {
        {VillageScene::Alone, "village alone                         "},
        {VillageScene::PlayersAndMonsters, "village + 100 players + 100 monsters  "},
        {VillageScene::VillageLife, "village + townsfolk, workers, plots + 100 walkers"},
    };
    using client::fog::FogQuality;
    const struct {
        FogQuality quality;
        const char* name;
    } qualities[] = {{FogQuality::High, "fog High"}, {FogQuality::Low, "fog Low "}, {FogQuality::Off, "fog Off "}};
    // BENCH_SCENE=1..3 and BENCH_FOG=high|low|off run one scene or one quality only.
    const char* only_scene = std::getenv("BENCH_SCENE");
    const char* only_fog = std::getenv("BENCH_FOG");
    int scene_number = 0;
    for (const auto& s : scenes) {
        ++scene_number;
        if (only_scene && std::atoi(only_scene) != scene_number) continue;
        for (const auto& q : qualities) {
            if (only_fog && !fog_named(q.quality, only_fog)) continue;
            std::printf("%s %s ", s.name, q.name);
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                const int code = run_scene(s.scene, q.quality);
                std::fflush(nullptr);
                std::_Exit(code);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("(failed: status %d)\n", status);
        }
    }
    std::printf("goal: every scene under 16 ms mean and 20 ms at the 95th at fog High, High at most 25%% over Off\n");
}

}  // namespace bench_actors
