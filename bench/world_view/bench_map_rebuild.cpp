// Time of one map-view rebuild of the sample world (goal: under 50 ms): every marked entity
// despawned, base grounds, areas, shapes, the cave's cliff scan and meshes, walls and the prop
// index built again. Headless: the rebuild's cost is its own, not the drawing's. Prints the mean
// and the worst of the measured rebuilds, and the cliff scan of the cave alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/world_view/cliffs.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/map_view.hpp"
#include "engine/scene/asset_server.hpp"
#include "shared/data_pack.hpp"

namespace {

constexpr int kWarmup = 3;
constexpr int kMeasured = 30;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void print(const char* what, std::vector<double> ms) {
    double sum = 0;
    for (double m : ms) sum += m;
    std::printf("%-28s mean %7.2f ms  worst %7.2f ms  (%zu runs)\n", what, sum / static_cast<double>(ms.size()),
                *std::max_element(ms.begin(), ms.end()), ms.size());
}

}  // namespace

int main() {
    static const shared::DataSource sample(std::string(DM_ASSETS_DIR));
    auto loaded = shared::world::load_world(shared::world::world_source(shared::world::source_reader(sample)), {});
    if (!loaded.ok()) {
        std::fprintf(stderr, "cannot load the sample world: %s\n", loaded.error().c_str());
        return 1;
    }
    const shared::world::WorldMap& world = loaded.value().map;

    engine::App app;
    app.add_plugins(engine::AssetPlugin{.root = DM_ASSETS_DIR}, client::iso::IsoPlugin{}, client::map_view::MapViewPlugin{});
    app.world().insert_resource(world);
    std::vector<double> frames;
    for (int i = 0; i < kWarmup + kMeasured; ++i) {
        app.world().resource_mut<shared::world::WorldMap>();  // counts as a change: the next frame rebuilds
        const auto t = Clock::now();
        app.update();
        if (i >= kWarmup) frames.push_back(ms_since(t));
    }
    std::size_t entities = 0;
    for (auto e : app.world().query<engine::Entity, engine::With<client::map_view::MapEntity>>()) {
        (void)e;
        ++entities;
    }
    std::printf("sample world: %zu sections, %zu areas, %zu shapes, %zu walls, %zu props; %zu map entities\n",
                world.sections.size(), world.ground.size(), world.shapes.size(), world.walls.size(), world.props.size(),
                entities);
    print("rebuild (frame)", frames);

    std::vector<double> scans;
    std::size_t strips = 0;
    for (int i = 0; i < kMeasured; ++i) {
        const auto t = Clock::now();
        strips = 0;
        for (const auto& s : world.sections)
            if (client::cliffs::is_cliff_ground(s.base_ground)) strips += client::cliffs::find_strips(world, s).size();
        scans.push_back(ms_since(t));
    }
    std::printf("cliff strips found: %zu\n", strips);
    print("cliff scan of rock sections", scans);
    return 0;
}
