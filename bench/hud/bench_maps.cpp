// The region picture painted for the sample world's largest region (goal: under 50 ms), and one
// frame of the minimap's and the full map's systems with 200 moving markers (goal: under 0.5 ms
// of CPU each), headless: the systems only, without the interface's layout or drawing. Prints
// mean and worst.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/actors/player.hpp"
#include "client/hud/minimap.hpp"
#include "client/shell/settings.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"
#include "shared/combat.hpp"
#include "shared/data.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Figures {
    double mean = 0, worst = 0;
};

// Calls `f` with a number that runs on from the warm-up into the timed runs: 30 and 600 give 0 to
// 29 untimed, then 30 to 629 timed. Each run adds its share to the mean, so with no runs both
// figures stay 0.
template <class F>
Figures time_runs(int warmup, int runs, F f) {
    for (int i = 0; i < warmup; ++i) f(i);
    Figures out;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        f(warmup + i);
        const double ms = ms_since(t);
        out.mean += ms / runs;
        out.worst = std::max(out.worst, ms);
    }
    return out;
}

}  // namespace

int main() {
    static const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    auto loaded = shared::world::load_world(shared::world::world_source(shared::world::source_reader(source)), {});
    if (!loaded) {
        std::fprintf(stderr, "cannot load the sample world: %s\n", loaded.error().c_str());
        return 1;
    }
    const shared::world::WorldMap world = loaded.value().map;

    // The largest region by area.
    shared::world::Rect largest{};
    // Asks for the region around each section's centre. Sections of one region may give the same
    // bounds again, which changes nothing, since only a strictly larger area replaces the one
    // kept.
    for (const auto& s : world.sections) {
        const auto b = world.region_bounds((s.rect.min.x + s.rect.max.x) / 2, (s.rect.min.y + s.rect.max.y) / 2);
        if ((b.max.x - b.min.x) * (b.max.y - b.min.y) > (largest.max.x - largest.min.x) * (largest.max.y - largest.min.y))
            largest = b;
    }
    std::uint32_t w = 0, h = 0;
    // Each run paints the whole region anew. The size is carried out of the lambda for the line
    // printed below.
    const Figures paint = time_runs(2, 20, [&](int) {
        const auto p = client::minimap::paint_region(world, largest);
        w = p.width;
        h = p.height;
    });
    std::printf("paint_region, largest region (%u x %u pixels): mean %.2f ms, worst %.2f ms (goal 50 ms)\n", w, h,
                paint.mean, paint.worst);

    engine::App app;
    // The app's clock moves one sixtieth of a second per update, however fast the loop really
    // runs.
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    app.init_resource<engine::Assets<engine::Image>>().init_resource<engine::ButtonInput<engine::KeyCode>>();
    app.insert_resource(world);
    app.add_plugins(client::minimap::MinimapPlugin{});
    const shared::Vec2 at = world.spawn;
    const engine::Entity player = app.world().spawn(shared::Position{at.x, at.y}, client::player::LocalPlayer{});
    std::vector<engine::Entity> movers;
    for (int i = 0; i < 200; ++i) {
        // A grid of 20 columns 40 apart and 10 rows 60 apart around the spawn point: mover 45 is
        // in column 5 of row 2, at -200, -180 from it.
        const shared::Position p{at.x - 400 + static_cast<float>(i % 20) * 40, at.y - 300 + static_cast<float>(i / 20) * 60};
        // 150 monsters and 50 players, so both kinds of marker are in the figure.
        movers.push_back(i < 150 ? app.world().spawn(p, shared::combat::MobKind::Wolf, shared::combat::Health{5, 5})
                                 : app.world().spawn(p, shared::PlayerId{}));
    }
    const auto step = [&](int frame) {
        // The player moves 1 to the right each frame, from -20 to 19 around the spawn point, then
        // jumps back; frame 30 puts it at +10.
        const float d = static_cast<float>(frame % 40) - 20;
        app.world().insert(player, shared::Position{at.x + d, at.y});
        for (std::size_t i = 0; i < movers.size(); ++i) {
            const auto* p = app.world().get<shared::Position>(movers[i]);
            // Odd movers drift right and even ones left by 1 a frame, while y only rocks up and
            // down, so every position changes every frame. Both coordinates are read through `p`
            // before insert writes, and `p` is not used afterwards.
            app.world().insert(movers[i], shared::Position{p->x + (i % 2 ? 1.0f : -1.0f), p->y + (frame % 2 ? 1.0f : -1.0f)});
        }
        app.update();
    };
    // The markers a layer shows, to be sure the frames placed them.
    const auto shown = [&]<class Layer>() {
        // Counts the pool's entities that have a visibility other than Hidden; one without the
        // component counts as not shown. The layer is a template argument, hence the explicit
        // operator() in the calls.
        std::size_t n = 0;
        for (const client::minimap::Markers& markers : app.world().query<const client::minimap::Markers, engine::With<Layer>>())
            for (engine::Entity e : markers.pool) {
                const auto* v = app.world().get<engine::ui::Visibility>(e);
                n += v && *v != engine::ui::Visibility::Hidden;
            }
        return n;
    };
    // Must come before the full map is made visible below, so that this figure does not include it
    // being opened here.
    const Figures mini = time_runs(30, 600, step);
    std::printf("minimap markers shown: %zu\n", shown.template operator()<client::minimap::OnMinimap>());
    std::printf("minimap frame, 200 markers: mean %.3f ms, worst %.3f ms (goal 0.5 ms)\n", mini.mean, mini.worst);

    // Opens the full map by writing its visibility directly, with no key press.
    for (engine::Entity e : app.world().query<engine::Entity, engine::With<client::minimap::FullMap>>())
        app.world().insert(e, engine::ui::Visibility::Inherited);
    // The same app goes on: the movers start where the minimap's 630 frames left them, up to 630
    // further out in x, and the minimap has not been removed.
    const Figures full = time_runs(30, 600, step);
    std::printf("full map markers shown: %zu\n", shown.template operator()<client::minimap::OnFullMap>());
    std::printf("full map frame, 200 markers: mean %.3f ms, worst %.3f ms (goal 0.5 ms)\n", full.mean, full.worst);
    return 0;
}
