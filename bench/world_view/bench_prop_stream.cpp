// Prop streaming over the sample world: the camera walks east across the village into the
// forest and back at 120 world units a second (2 units a frame) with a 1280 x 720 view, and each
// frame runs the streaming system headless. Prints the props, the cells and the spawned entities,
// and the mean and worst frame, and the frames that loaded or dropped cells.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "client/world_view/prop_stream.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "shared/data_pack.hpp"
#include "shared/world.hpp"

using namespace client::map_view;

int main() {
    auto loaded = shared::world::load_world();
    if (!loaded) {
        std::fprintf(stderr, "bench_prop_stream: %s\n", loaded.error().c_str());
        return 1;
    }
    engine::App app;
    app.add_plugins(engine::AssetPlugin{shared::assets_dir()}, client::shadow::ShadowPlugin{}, PropStreamPlugin{});
    client::render::PixelView view;
    view.width = 1280;
    view.height = 720;
    app.world().insert_resource(view);
    const std::size_t prop_count = loaded->map.props.size();
    app.world().resource_mut<PropCells>().refill(loaded->map.props);
    app.world().insert_resource(std::move(loaded->map));
    const engine::Entity camera = app.world().spawn(engine::Transform::from_xyz(0, 640, 0), client::render::WorldCamera{});

    using Clock = std::chrono::steady_clock;
    double total = 0, worst = 0, busy_total = 0;
    int frames = 0, busy = 0;
    std::size_t most = 0;
    for (int leg = 0; leg < 2; ++leg)
        for (int step = 0; step <= 1600; ++step) {
            const float x = leg == 0 ? static_cast<float>(step) * 2.0f : 3200.0f - static_cast<float>(step) * 2.0f;
            app.world().get_mut<engine::Transform>(camera)->translation.x = x;
            const std::size_t before = app.world().resource<PropCells>().loaded.size();
            const auto start = Clock::now();
            app.update();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            total += ms, worst = std::max(worst, ms), ++frames;
            std::size_t entities = 0;
            for (auto in : app.world().query<const InCell>()) entities += (static_cast<void>(in), 1);
            most = std::max(most, entities);
            if (app.world().resource<PropCells>().loaded.size() != before || step == 0) busy_total += ms, ++busy;
        }
    std::printf("props in the world: %zu, cells with props: %zu, most streamed entities: %zu\n", prop_count,
                app.world().resource<PropCells>().by_cell.size(), most);
    std::printf("walk of %d frames: mean %.3f ms, worst %.3f ms; %d frames changing cells: mean %.3f ms\n", frames,
                total / frames, worst, busy, busy > 0 ? busy_total / busy : 0.0);
    return 0;
}
